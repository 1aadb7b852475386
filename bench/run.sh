#!/usr/bin/env bash
# Builds, then runs the benchmark: bench/run.sh [N]. The run holds the prefix's lock and ends its
# wine server afterwards, as a test run does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
export WINEPREFIX="$root/build/wineprefix"
exec "$root/scripts/wine.sh" --hold python3 "$root/bench/bench.py" "$@"
