#!/usr/bin/env bash
# Builds everything and runs every test under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZM_BUILD_DIR="$root/build" "$root/scripts/build.sh"
cd "$root/build"
# The tests keep the prefix's wine server up between their processes; stop it afterwards so
# that nothing of the run is left behind.
trap 'WINEPREFIX="$root/build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
# Two tests at a time: those that share the prefix run one after the other (they hold its
# resource lock), and the release builds, which need no prefix, run beside them.
# A test that fails is run once more, its failure printed all the same: now and then a program
# started under Wine ends at once having done nothing (a few times in a few dozen runs of the
# whole suite, never reproduced alone), and one such start should not fail the run.
ctest --output-on-failure --parallel 2 --repeat until-pass:2 "$@"
