#!/usr/bin/env bash
# Signs a built Windows image in place with an Authenticode signature (SHA-256).
#   scripts/sign.sh PKCS12 PASSWORD_FILE FILE [TIMESTAMP_URL]
# The build calls it right after linking the exe and each driver DLL. Only the password
# file's path is passed on: the password itself never appears on a command line or in the
# build's output. On failure osslsigncode's message is printed and FILE is deleted, so that
# no unsigned image is left behind looking finished and the next build links it again.
set -uo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 PKCS12 PASSWORD_FILE FILE [TIMESTAMP_URL]" >&2; exit 2; }
pkcs12=$1 password_file=$2 file=$3 timestamp_url=${4:-}
signed="$file.signed"

args=(sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n zephronix_manager)
[ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
rm -f "$signed"
if ! output=$(osslsigncode "${args[@]}" -in "$file" -out "$signed" 2>&1); then
  rm -f "$signed" "$file"
  printf '%s\n' "$output" >&2
  echo "sign.sh: signing failed: $file (removed)" >&2
  exit 1
fi
mv -f "$signed" "$file"
