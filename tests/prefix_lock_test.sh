#!/usr/bin/env bash
# scripts/wine.sh --hold against a prefix of its own that has no Wine in it: the lock, not Wine,
# is under test. Two runs take turns, the second says that it waits; the command that runs under
# the lock has no descriptor of it (nothing it leaves running can keep it); its exit code and the
# messages written to the prefix's log reach the caller.
set -euo pipefail
wine=$(cd "$(dirname "$0")/.." && pwd)/scripts/wine.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/wineprefix"
unset ZM_PREFIX_HELD
mkdir "$WINEPREFIX"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first run holds the lock until the second has been seen waiting for it.
"$wine" --hold sh -c 'touch "$0/first_holds"; while [ ! -e "$0/second_waited" ]; do sleep 0.1; done; touch "$0/first_ended"' "$scratch" \
  2>"$scratch/first.err" &
first=$!
for _ in $(seq 100); do [ -e "$scratch/first_holds" ] && break; sleep 0.1; done
[ -e "$scratch/first_holds" ] || fail "the first run did not start"
"$wine" --hold sh -c '[ -e "$0/first_ended" ] && touch "$0/second_ran"' "$scratch" 2>"$scratch/second.err" &
second=$!
for _ in $(seq 100); do grep -q "waiting for it to end" "$scratch/second.err" && break; sleep 0.1; done
grep -q "another run holds the Wine prefix $WINEPREFIX" "$scratch/second.err" ||
  fail "the second run did not say that it waits: $(cat "$scratch/second.err")"
touch "$scratch/second_waited"
wait "$first" || fail "the first run failed: $(cat "$scratch/first.err")"
wait "$second" || fail "the second run failed or ran before the first had ended: $(cat "$scratch/second.err")"
[ -e "$scratch/second_ran" ] || fail "the second run's command did not run"
[ ! -s "$scratch/first.err" ] || fail "the first run, which waited for nobody, said: $(cat "$scratch/first.err")"

# The command sees who holds the lock, holds no descriptor of it, and its exit code passes.
status=0
"$wine" --hold sh -c '[ "$ZM_PREFIX_HELD" = "$WINEPREFIX" ] || exit 10
                      for fd in /proc/self/fd/*; do
                        [ "$(readlink "$fd")" != "$WINEPREFIX.lock" ] || exit 11
                      done
                      echo "server message" >>"$WINEPREFIX.log"
                      exit 3' 2>"$scratch/third.err" || status=$?
[ "$status" = 3 ] || fail "the command's exit code 3 arrived as $status"
grep -q "^  server message$" "$scratch/third.err" || fail "the log was not shown: $(cat "$scratch/third.err")"
# A run started from inside a held run fails at once instead of waiting for its caller.
status=0
timeout 20 "$wine" --hold "$wine" --hold true 2>"$scratch/nested.err" || status=$?
[ "$status" = 2 ] || fail "a run inside a held run ended with $status: $(cat "$scratch/nested.err")"
# A run may hold several prefixes, one inside the other (a test run holds one for each prefix its
# tests run in): the command sees all of them held, and a run of one of them inside it fails.
second_prefix="$scratch/wineprefix-1"
mkdir "$second_prefix"
status=0
timeout 20 "$wine" --hold env WINEPREFIX="$second_prefix" "$wine" --hold \
  sh -c '[ "$ZM_PREFIX_HELD" = "$0:$WINEPREFIX" ] || exit 12
         WINEPREFIX=$0 "$1" --hold true 2>/dev/null
         [ $? = 2 ] || exit 13' "$WINEPREFIX" "$wine" 2>"$scratch/two.err" || status=$?
[ "$status" = 0 ] || fail "a run holding two prefixes ended with $status: $(cat "$scratch/two.err")"
# Each run shows only its own messages.
"$wine" --hold true 2>"$scratch/fourth.err"
[ ! -s "$scratch/fourth.err" ] || fail "a run showed messages of an earlier one: $(cat "$scratch/fourth.err")"
echo "The prefix's lock is held for the whole run and by the run's shell only."
