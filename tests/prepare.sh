#!/usr/bin/env bash
# The tests' fixture: creates or heals each prefix the tests run in (ZM_TEST_PREFIXES, separated
# by ":"), side by side, starts their servers, and makes sure that 32-bit Windows programs run in
# each, since half of what is tested is 32-bit.
set -euo pipefail
wine=$(dirname "$0")/../scripts/wine.sh
IFS=: read -r -a prefixes <<<"$ZM_TEST_PREFIXES"
pids=()
for prefix in "${prefixes[@]}"; do
  WINEPREFIX=$prefix "$wine" --prepare &
  pids+=($!)
done
failed=0
for index in "${!pids[@]}"; do
  wait "${pids[$index]}" || { echo "Preparing the prefix ${prefixes[$index]} failed." >&2; failed=1; }
done
[ $failed -eq 0 ] || exit 1
probe="$ZM_BUILD_DIR/x86/tests/helpers/noop_x86.exe"
for prefix in "${prefixes[@]}"; do
  if ! WINEPREFIX=$prefix ZM_WINE_READY=1 timeout 120 "$wine" "$probe" </dev/null >/dev/null 2>&1; then
    echo "32-bit Windows programs cannot run in $prefix: $probe did not end with exit code 0." >&2
    echo "scripts/install-deps.sh registers an i386 emulator where the kernel runs no i386 code; see its message." >&2
    exit 1
  fi
done
echo "32-bit Windows programs run in ${#prefixes[@]} prefixes."
