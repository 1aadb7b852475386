#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project.
#   scripts/build.sh [TARGET...]   everything, or only the targets named
# The build tree is build/ unless ZM_BUILD_DIR names another folder.
# Signed builds: with ZM_SIGN_PKCS12 (a PKCS#12 certificate file) and ZM_SIGN_PASSWORD_FILE
# (a file that holds its password) set, the exe and both driver DLLs are signed; an optional
# ZM_SIGN_TIMESTAMP_URL names the time-stamp server. Without them nothing is signed. The
# setting is part of the tree's configuration, made anew whenever it changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$(realpath -m -- "${ZM_BUILD_DIR:-$root/build}")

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
signing=(-DZM_SIGN_PKCS12="$pkcs12" -DZM_SIGN_PASSWORD_FILE="$password_file"
         -DZM_SIGN_TIMESTAMP_URL="$timestamp_url")

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x64.cmake" "${signing[@]}" >/dev/null
elif [ "$(cached ZM_SIGN_PKCS12)" != "$pkcs12" ] ||
     [ "$(cached ZM_SIGN_PASSWORD_FILE)" != "$password_file" ] ||
     [ "$(cached ZM_SIGN_TIMESTAMP_URL)" != "$timestamp_url" ]; then
  cmake -S "$root" -B "$build" "${signing[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
else
  cmake --build "$build"
fi
