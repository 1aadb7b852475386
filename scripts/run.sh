#!/usr/bin/env bash
# Builds the utility and runs it under Wine with the arguments given, e.g. --console. The run
# holds the prefix's lock and ends its wine server afterwards, as a test run does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZM_BUILD_DIR="$root/build" "$root/scripts/build.sh" >/dev/null
export WINEPREFIX="$root/build/wineprefix"
wine="$root/scripts/wine.sh"
exec "$wine" --hold "$wine" "$root/build/app/zephronix_manager.exe" "$@"
