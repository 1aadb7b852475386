#!/usr/bin/env bash
# Builds the utility and runs it under Wine with the arguments given, e.g. --console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZM_BUILD_DIR="$root/build" "$root/scripts/build.sh" >/dev/null
export WINEPREFIX="$root/build/wineprefix"
exec "$root/scripts/wine.sh" "$root/build/app/zephronix_manager.exe" "$@"
