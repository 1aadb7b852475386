#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine in the project's own prefix.
#   scripts/wine.sh PROGRAM [ARGS...]    run it
#   scripts/wine.sh --prepare            only create the prefix and start its server and services
#   scripts/wine.sh --hold COMMAND [ARGS...]
#                                        run a Unix command (a test run, the utility, the
#                                        benchmark) as the prefix's only user: hold the prefix's
#                                        lock, run it, end the server, give the lock back
# WINEPREFIX must name the prefix (the build tree's wineprefix folder). With ZM_WINE_READY=1
# the caller vouches that --prepare has run, and the program starts at once.
#
# One prefix has one wine server. Ending it, or starting the prefix's services again, while
# programs of the prefix start makes those programs end at once having done nothing. So whatever
# prepares the prefix or ends its server holds the lock $WINEPREFIX.lock: --prepare for as long
# as it prepares, --hold for the whole command and the end of the server. Under --hold,
# ZM_PREFIX_HELD names the prefixes whose locks the command's callers hold (separated by ":"; a
# test run holds one for each prefix its tests run in), and a --prepare inside the command
# prepares such a prefix without taking its lock again (it would wait for its own caller).
# The messages of the server and of the prefix's services go to $WINEPREFIX.log; --hold prints
# them on standard error when the server has ended.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the project-local Wine prefix}"
export WINEPREFIX
# A caller may ask for debug channels (the tests of the events read "+eventlog"); quiet otherwise.
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine stores Windows file names in the Unix locale's character set: without a UTF-8 locale,
# names outside ASCII cannot exist on disc.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
# Debian's Wine has no preloader, which would reserve the addresses Windows programs need before
# anything else is mapped. With the kernel's address-space randomization the loader's heap starts
# anywhere in the gigabyte above the loader, and now and then it covers the page where Wine maps
# the shared user data (0x7ffe0000): the program ends at once with exit code 1, having done
# nothing ("failed to map the shared user data: c0000018", hidden by WINEDEBUG=-all), about one
# start in 1,500. Without randomization the heap starts right after the loader, far below it.
# Every Wine program is started this way, and the programs it starts inherit it.
WINE64=(setarch "$(uname -m)" -R /usr/lib/wine/wine64)
lock="$WINEPREFIX.lock"
log="$WINEPREFIX.log"

# Whether a caller of this script holds the lock of WINEPREFIX.
held() { case ":${ZM_PREFIX_HELD:-}:" in *":$WINEPREFIX:"*) return 0 ;; *) return 1 ;; esac; }

# Everything started here that may outlive the script (the server, the prefix's services) gets
# neither the lock's descriptor (9) nor a pipe: a reader of a pipe that the server inherited
# would never see end-of-file. Their messages go to the log file.
detached() { "$@" </dev/null >>"$log" 2>&1 9>&-; }

# Creates or heals the prefix and makes sure that its server and services run. The caller holds
# the lock.
prepare_locked() {
  # A prefix made while this host could not run 32-bit programs has an empty syswow64 and
  # never runs them, even after the host can: it is made again.
  if [ -f "$WINEPREFIX/system.reg" ] &&
     [ -z "$(ls -A "$WINEPREFIX/drive_c/windows/syswow64" 2>/dev/null)" ]; then
    detached wineserver -k || true
    rm -rf "$WINEPREFIX"
  fi
  # A new prefix is made by wineboot with a server and services of its own, started while
  # the prefix is still being filled in. Kept on, that service manager never starts RpcSs,
  # and every program that uses COM (regsvr32, the utility) waits 10 s for it, twice. So
  # they end with the making, which also writes the registry to disc, and the prefix is
  # then started afresh like an existing one. No mono or gecko installers: nothing here
  # needs them.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" detached "${WINE64[@]}" wineboot -i
    detached wineserver -w
  fi
  # A server that stays up (-p) between the programs: without it every program would start
  # a server and the prefix's services again. It exits with 2 when the prefix's server already
  # runs; that one has had its first program, and with it its services.
  local status=0
  detached wineserver -p600 || status=$?
  [ "$status" = 2 ] && return 0
  [ "$status" = 0 ] || { echo "wine.sh: wineserver -p600 failed with $status; see $log" >&2; return 1; }
  # The first program of a new server makes Wine run wineboot --init, which starts the
  # services: one service manager, which starts RpcSs when a program first needs COM. A trivial
  # program does that here, before any program whose output is read; a wineboot of our own
  # would start a second service manager beside Wine's.
  detached "${WINE64[@]}" cmd.exe /c exit
  # Wine closes the default desktop a second after its last program has ended and makes it anew
  # for the next, and a program that starts while it closes can end at once having done nothing.
  # A held run keeps it for the server's lifetime, as Windows keeps it for the session: the
  # server's end (--hold ends it) ends the holder too. Started with its own descriptors only, so
  # that no pipe of the caller stays open behind it.
  local holder
  holder="$(dirname "$WINEPREFIX")/tests/helpers/hold_desktop.exe"
  if held && [ -f "$holder" ]; then
    "${WINE64[@]}" "$holder" </dev/null >>"$log" 2>&1 9>&- &
  fi
}

prepare() {
  if held; then
    prepare_locked
    return
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    prepare_locked
  ) 9>"$lock"
}

# Runs COMMAND holding the lock from before its first Wine start until its server has ended.
# The command and everything it starts get no descriptor of the lock: only this shell holds it,
# so nothing that stays running keeps it.
hold() {
  [ $# -gt 0 ] || { echo "wine.sh: --hold needs a command" >&2; exit 2; }
  # A run started by a run that holds the lock would wait for its own caller forever.
  if held; then
    echo "wine.sh: this runs inside a run that holds the Wine prefix $WINEPREFIX; start it beside that run" >&2
    exit 2
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$lock"
  if ! flock -n 9; then
    echo "wine.sh: another run holds the Wine prefix $WINEPREFIX ($lock); waiting for it to end" >&2
    flock 9
    echo "wine.sh: the other run has ended; this one starts" >&2
  fi
  export ZM_PREFIX_HELD="${ZM_PREFIX_HELD:+$ZM_PREFIX_HELD:}$WINEPREFIX"
  : >"$log"
  # A server left from before (a program started by hand, a run that was killed) may run with
  # a state of its own: the command starts on a server that its own prepare starts.
  detached wineserver -k || true
  trap end_held EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  "$@" 9>&-
}

end_held() {
  local status=$?
  # -k returns once the server has ended, its programs with it.
  detached wineserver -k || true
  if [ -s "$log" ]; then
    echo "wine.sh: messages of the Wine server and the prefix's services:" >&2
    sed 's/^/  /' "$log" >&2
  fi
  exit "$status"
}

case "${1:-}" in
  --hold) shift; hold "$@" ;;
  --prepare) prepare ;;
  *)
    [ "${ZM_WINE_READY:-}" = 1 ] || prepare
    exec "${WINE64[@]}" "$@"
    ;;
esac
