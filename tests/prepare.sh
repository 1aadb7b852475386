#!/usr/bin/env bash
# The tests' fixture: creates or heals the prefix, starts its server, and makes sure that
# 32-bit Windows programs run, since half of what is tested is 32-bit.
set -euo pipefail
wine=$(dirname "$0")/../scripts/wine.sh
"$wine" --prepare
probe="$ZM_BUILD_DIR/x86/tests/helpers/noop_x86.exe"
if ! ZM_WINE_READY=1 timeout 120 "$wine" "$probe" </dev/null >/dev/null 2>&1; then
  echo "32-bit Windows programs cannot run on this host: $probe did not end with exit code 0." >&2
  echo "scripts/install-deps.sh registers an i386 emulator where the kernel runs no i386 code; see its message." >&2
  exit 1
fi
echo "32-bit Windows programs run."
