#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
         binutils-mingw-w64-i686 cmake ninja-build googletest wine wine64 wine32:i386 \
         python3 tmux; do
  have_pkg "$p" || need+=("$p")
done
argparse_missing=0
[ -f /usr/include/argparse/argparse.hpp ] || argparse_missing=1

if [ ${#need[@]} -eq 0 ] && [ $argparse_missing -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# 32-bit Wine needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

# argparse 3.x is packaged only in the next Debian release. Add that suite with a low
# pin so nothing else is taken from it, using the mirror this machine already uses.
if [ $argparse_missing -eq 1 ] && [ ! -f /etc/apt/sources.list.d/zephronix-trixie.sources ]; then
  uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/ {print $2; exit}' "$f")
    [ -n "$uri" ] && case "$uri" in *security*) uri="";; *) break;; esac
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '/^deb / && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "install-deps: no Debian mirror found in apt's sources" >&2; exit 1; }
  printf 'Types: deb\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
    | $SUDO tee /etc/apt/sources.list.d/zephronix-trixie.sources >/dev/null
  printf 'Package: *\nPin: release n=trixie\nPin-Priority: 50\n' \
    | $SUDO tee /etc/apt/preferences.d/zephronix-trixie >/dev/null
fi

$SUDO apt-get update -qq
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if [ $argparse_missing -eq 1 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends -t trixie libargparse-dev
fi
