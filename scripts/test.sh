#!/usr/bin/env bash
# Builds everything and runs every test under Wine, each once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZM_BUILD_DIR="$root/build" "$root/scripts/build.sh"
cd "$root/build"
# The tests run in several prefixes side by side (build/test-prefixes.txt, one a line; ctest
# hands each test a free one). The run holds the lock of each until it has ended that prefix's
# wine server, which the tests keep up between their processes: a second run in the same tree
# waits for the first (and says so) instead of ending a server, or starting a prefix's services
# again, under this one. One test more than there are prefixes runs at a time: the release
# builds need no prefix and run beside the others.
mapfile -t prefixes <test-prefixes.txt
# ctest itself runs in no prefix: each test that needs one is given one (tests/in_prefix.sh).
command=(env -u WINEPREFIX ctest --output-on-failure --parallel $((${#prefixes[@]} + 1))
         --resource-spec-file "$root/build/test-prefixes.json" "$@")
# The first prefix's lock is taken first, so that two runs meet at the same lock.
for ((index = ${#prefixes[@]} - 1; index >= 0; index--)); do
  command=(env WINEPREFIX="${prefixes[$index]}" "$root/scripts/wine.sh" --hold "${command[@]}")
done
exec "${command[@]}"
