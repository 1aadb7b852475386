#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine in the project's own prefix.
#   scripts/wine.sh PROGRAM [ARGS...]   run it
#   scripts/wine.sh --prepare           only create the prefix and start its server and services
# WINEPREFIX must name the prefix (the build tree's wineprefix folder). With ZM_WINE_READY=1
# the caller vouches that --prepare has run, and the program starts at once.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the project-local Wine prefix}"
export WINEPREFIX
export WINEDEBUG=-all
# Wine stores Windows file names in the Unix locale's character set: without a UTF-8 locale,
# names outside ASCII cannot exist on disc.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
WINE64=/usr/lib/wine/wine64

# The server and the prefix's services must be started here, with nothing of ours open:
# started by a program whose output is read through a pipe, they would inherit the pipe and
# the reader would never see end-of-file. They must not keep the lock either.
prepare() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    # A prefix made while this host could not run 32-bit programs has an empty syswow64 and
    # never runs them, even after the host can: it is made again.
    if [ -f "$WINEPREFIX/system.reg" ] &&
       [ -z "$(ls -A "$WINEPREFIX/drive_c/windows/syswow64" 2>/dev/null)" ]; then
      wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
      rm -rf "$WINEPREFIX"
    fi
    # A new prefix is made by wineboot with a server and services of its own, started while
    # the prefix is still being filled in. Kept on, that service manager never starts RpcSs,
    # and every program that uses COM (regsvr32, the utility) waits 10 s for it, twice. So
    # they end with the making, which also writes the registry to disc, and the prefix is
    # then started afresh like an existing one.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1 9>&-
      wineserver -w </dev/null >/dev/null 2>&1 9>&-
    fi
    # A server that stays up (-p) between the programs: without it every program would start
    # a server and the prefix's services again, and a service started by a program whose
    # output is read through a pipe would keep that pipe open after the program has ended.
    wineserver -p600 </dev/null >/dev/null 2>&1 9>&- || true
    # Starts the prefix's services. No mono or gecko installers: nothing here needs them.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1 9>&-
  ) 9>"$WINEPREFIX.lock"
}

[ "${ZM_WINE_READY:-}" = 1 ] || prepare
[ "${1:-}" = "--prepare" ] && exit 0
exec "$WINE64" "$@"
