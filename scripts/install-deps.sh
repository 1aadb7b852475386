#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and makes 32-bit
# Windows programs runnable on hosts whose kernel runs 64-bit user code only.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The next Debian release, added with a low pin so that nothing is taken from it unless asked
# for by name, using the mirror this machine already uses. It has argparse 3.x and a qemu that
# emulates 32-bit Wine fast enough.
add_trixie() {
  [ -f /etc/apt/sources.list.d/zephronix-trixie.sources ] && return 0
  local uri="" f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/ {print $2; exit}' "$f")
    [ -n "$uri" ] && case "$uri" in *security*) uri="";; *debian*) break;; *) uri="";; esac
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '/^deb / && $2 ~ /debian/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "install-deps: no Debian mirror found in apt's sources" >&2; exit 1; }
  # Only amd64: what comes from it (argparse, qemu) is for the build machine itself, and the lists
  # of a second architecture would only lengthen every update.
  printf 'Types: deb\nURIs: %s\nSuites: trixie\nComponents: main\nArchitectures: amd64\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
    | $SUDO tee /etc/apt/sources.list.d/zephronix-trixie.sources >/dev/null
  printf 'Package: *\nPin: release n=trixie\nPin-Priority: 50\n' \
    | $SUDO tee /etc/apt/preferences.d/zephronix-trixie >/dev/null
}

updated=0
apt_update() {
  [ $updated -eq 1 ] && return 0
  # No translated package descriptions: nothing here reads them.
  $SUDO apt-get update -qq -o Acquire::Languages=none
  updated=1
}

# --- 32-bit programs: can this kernel run them? ----------------------------------------------
# Half of the product is 32-bit. Some hosts boot with IA-32 emulation off: every i386 ELF
# program, the 32-bit Wine loader included, fails there with "Exec format error". On such a
# host qemu's i386 user-mode emulator is registered with binfmt_misc (F: the kernel keeps the
# emulator open, so it works inside any mount namespace). A host that runs i386 code natively
# is left alone. Whether the emulator is needed is known before anything is installed, so that
# everything comes in one apt-get call: a static i386 program of 93 bytes that only exits with 0.
I386_PROBE=/lib/ld-linux.so.2
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=qemu-i386
runs_i386() { "$I386_PROBE" --version >/dev/null 2>&1; }
kernel_runs_i386() {
  local probe status=0
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\x31\xdb\xb8\x01\x00\x00\x00\xcd\x80' >"$probe"
  chmod 700 "$probe"
  "$probe" 2>/dev/null || status=1
  rm -f "$probe"
  return $status
}

# Bookworm's qemu 7.2 takes about 50 s for each 32-bit Wine process; trixie's 10.x about 1 s.
need_qemu=0
if ! kernel_runs_i386; then
  case "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)" in
    1:1[0-9]* | 1:[2-9][0-9]*) ;;
    *) need_qemu=1 ;;
  esac
fi

# --- packages ----------------------------------------------------------------------------
# One apt-get call for all that is missing; apt's lists are fetched only when something is.
need=()
for p in g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
         binutils-mingw-w64-i686 cmake ninja-build googletest wine wine64 wine32:i386 \
         python3 tmux osslsigncode openssl; do
  have_pkg "$p" || need+=("$p")
done
from_trixie=()
[ -f /usr/include/argparse/argparse.hpp ] || from_trixie+=(libargparse-dev/trixie)
[ $need_qemu -eq 0 ] || from_trixie+=(qemu-user/trixie)

if [ ${#need[@]} -gt 0 ] || [ ${#from_trixie[@]} -gt 0 ]; then
  # 32-bit Wine needs the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  [ ${#from_trixie[@]} -eq 0 ] || add_trixie
  apt_update
  # dpkg without a sync after each file it unpacks (the packages hold tens of thousands): a machine
  # that loses power meanwhile installs them again.
  $SUDO apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io \
    "${need[@]}" "${from_trixie[@]}"
fi

# --- the i386 emulator --------------------------------------------------------------------
[ -x "$I386_PROBE" ] || { echo "install-deps: $I386_PROBE is missing: the i386 C library did not install" >&2; exit 1; }
runs_i386 && exit 0

[ -x /usr/bin/qemu-i386 ] || { echo "install-deps: /usr/bin/qemu-i386 is missing after installing qemu-user" >&2; exit 1; }

if [ ! -e "$BINFMT/register" ]; then
  grep -qw binfmt_misc /proc/filesystems ||
    { echo "install-deps: 32-bit programs cannot run: this kernel runs no i386 code and offers no binfmt_misc" >&2; exit 1; }
  $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT"
fi
# An entry of ours that no longer works (its emulator replaced, say) is taken out first.
if [ -e "$BINFMT/$ENTRY" ]; then
  echo -1 | $SUDO tee "$BINFMT/$ENTRY" >/dev/null
fi
printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
  | $SUDO tee "$BINFMT/register" >/dev/null

if ! runs_i386; then
  echo "install-deps: 32-bit programs still cannot run: $I386_PROBE fails under the registered emulator /usr/bin/qemu-i386" >&2
  exit 1
fi
echo "install-deps: this kernel runs no i386 code; registered /usr/bin/qemu-i386 ($(dpkg-query -W -f='${Version}' qemu-user)) for i386 programs in binfmt_misc"
