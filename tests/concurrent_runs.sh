#!/usr/bin/env bash
# Two test runs in one tree take turns. Starts a run (the whole suite, or the ctest arguments
# given), waits until it has prepared the prefix, then starts a second run of one test; checks
# that the second said that it waits, ran nothing while the first went on, and that both passed.
#   tests/concurrent_runs.sh [CTEST ARGS OF THE FIRST RUN...]
# Not part of the suite: a run inside the suite would wait for the run that runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lock="$root/build/wineprefix.lock"
second_test='^unit$'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in first second; do echo "--- $f run" >&2; cat "$out/$f.out" >&2; done
  exit 1
}

"$root/scripts/test.sh" "$@" >"$out/first.out" 2>&1 &
first=$!
# Its fixture has prepared the prefix: it holds the lock and its tests start programs.
until grep -q "wine_prefix .*Passed" "$out/first.out"; do
  kill -0 "$first" 2>/dev/null || fail "the first run ended before it prepared the prefix"
  sleep 1
done
flock -n "$lock" true && fail "the first run does not hold $lock"
"$root/scripts/test.sh" -R "$second_test" >"$out/second.out" 2>&1 &
second=$!
while kill -0 "$first" 2>/dev/null; do
  # Nothing of the second run's tests may start while the first goes on.
  grep -q "Start " "$out/second.out" && fail "the second run started a test while the first went on"
  sleep 1
done
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the first run failed ($status)"
grep -q "another run holds the Wine prefix" "$out/second.out" || fail "the second run did not say that it waits"
status=0
wait "$second" || status=$?
[ "$status" = 0 ] || fail "the second run failed ($status)"
grep -q "wine_prefix .*Passed" "$out/second.out" || fail "the second run did not prepare the prefix"
grep -q "100% tests passed" "$out/second.out" || fail "the second run did not pass all its tests"
echo "--- first run"; tail -n 4 "$out/first.out"
echo "--- second run"; cat "$out/second.out"
echo "Both runs passed; the second waited for the first."
