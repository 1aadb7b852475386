#!/usr/bin/env bash
# Builds everything and runs every test under Wine, each once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZM_BUILD_DIR="$root/build" "$root/scripts/build.sh"
cd "$root/build"
export WINEPREFIX="$root/build/wineprefix"
# The run holds the prefix's lock until it has ended the wine server, which the tests keep up
# between their processes: a second run in the same tree waits for it (and says so) instead of
# ending the server, or starting the prefix's services again, under this one.
# Two tests at a time: those that share the prefix run one after the other (they hold its
# resource lock), and the release builds, which need no prefix, run beside them.
exec "$root/scripts/wine.sh" --hold ctest --output-on-failure --parallel 2 "$@"
