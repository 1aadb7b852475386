#!/usr/bin/env bash
# Builds, then runs the benchmark: bench/run.sh [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
exec python3 "$root/bench/bench.py" "$@"
