#!/usr/bin/env bash
# Runs a test's command in the Wine prefix that ctest gave the test: ctest names a free one of
# the resource "prefixes" (see tests/CMakeLists.txt) in CTEST_RESOURCE_GROUP_0_PREFIXES, as
# "id:N,slots:1"; prefix N is the Nth line of ZM_TEST_PREFIXES (separated by ":").
set -euo pipefail
given=${CTEST_RESOURCE_GROUP_0_PREFIXES:-}
if [ -z "$given" ]; then
  echo "in_prefix.sh: ctest gave this test no Wine prefix; run the tests with scripts/test.sh," \
    "which gives ctest the prefixes (--resource-spec-file build/test-prefixes.json)" >&2
  exit 2
fi
index=${given#id:}
index=${index%%,*}
IFS=: read -r -a prefixes <<<"$ZM_TEST_PREFIXES"
[ -n "${prefixes[$index]:-}" ] || { echo "in_prefix.sh: no prefix $index in $ZM_TEST_PREFIXES" >&2; exit 2; }
export WINEPREFIX=${prefixes[$index]}
export ZM_GIVEN_PREFIX=$WINEPREFIX  # the tests clean up only in a prefix that was given to them
exec "$@"
