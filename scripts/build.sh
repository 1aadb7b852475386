#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project's two trees:
#   the test tree (build/, or ZM_BUILD_DIR): the utility, the driver, the tests and their helpers,
#     compiled with run-time checks of undefined behaviour and of the standard library;
#   the release tree (build/release, or ZM_RELEASE_DIR): what ships, the exe and the two driver
#     DLLs without those checks, stripped and, when asked, signed.
#   scripts/build.sh                       both trees
#   scripts/build.sh TARGET...             only the targets named, in the test tree
#   scripts/build.sh --release [TARGET...] only the release tree, or the targets named in it
# Signed builds: with ZM_SIGN_PKCS12 (a PKCS#12 certificate file) and ZM_SIGN_PASSWORD_FILE
# (a file that holds its password) set, the release tree's exe and both driver DLLs are signed;
# an optional ZM_SIGN_TIMESTAMP_URL names the time-stamp server. Without them nothing is signed.
# The setting is part of the release tree's configuration, made anew whenever it changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$(realpath -m -- "${ZM_BUILD_DIR:-$root/build}")
release=$(realpath -m -- "${ZM_RELEASE_DIR:-$build/release}")
trees=(test release)
if [ "${1:-}" = "--release" ]; then
  shift
  trees=(release)
elif [ $# -gt 0 ]; then
  trees=(test)
fi

pkcs12=${ZM_SIGN_PKCS12:-}
password_file=${ZM_SIGN_PASSWORD_FILE:-}
timestamp_url=${ZM_SIGN_TIMESTAMP_URL:-}
if [ -n "$pkcs12" ] || [ -n "$password_file" ]; then
  if [ -z "$pkcs12" ] || [ -z "$password_file" ]; then
    echo "build.sh: a signed build needs both ZM_SIGN_PKCS12 and ZM_SIGN_PASSWORD_FILE" >&2
    exit 1
  fi
  pkcs12=$(realpath -m -- "$pkcs12")
  password_file=$(realpath -m -- "$password_file")
else
  timestamp_url=""
fi

cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null; }

# configure TREE NAME=VALUE...: makes TREE's configuration with these settings, or makes it anew
# when one of them has changed (signing switched on or off, say).
configure() {
  local tree=$1 setting changed=0
  shift
  local options=()
  for setting in "$@"; do
    options+=("-D$setting")
    [ "$(cached "$tree" "${setting%%=*}")" = "${setting#*=}" ] || changed=1
  done
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x64.cmake" "${options[@]}" >/dev/null
  elif [ $changed -eq 1 ]; then
    cmake -S "$root" -B "$tree" "${options[@]}" >/dev/null
  fi
}

for tree in "${trees[@]}"; do
  if [ "$tree" = test ]; then
    # Never signed: nothing of it ships.
    configure "$build" ZM_SIGN_PKCS12= ZM_SIGN_PASSWORD_FILE= ZM_SIGN_TIMESTAMP_URL= ZM_CHECKED=ON ZM_TESTS=ON
    dir=$build
  else
    configure "$release" ZM_SIGN_PKCS12="$pkcs12" ZM_SIGN_PASSWORD_FILE="$password_file" \
      ZM_SIGN_TIMESTAMP_URL="$timestamp_url" ZM_CHECKED=OFF ZM_TESTS=OFF
    dir=$release
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$dir" --target "$@"
  else
    cmake --build "$dir"
  fi
done
