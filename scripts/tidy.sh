#!/usr/bin/env bash
# Runs Debian's clang-tidy with the checks of .clang-tidy over the product's sources (the utility's
# folders and the driver), compiled for the mingw-w64 target as the build compiles them: clang's
# own intrinsic headers, mingw-w64's C++ library and Windows headers. Exits non-zero, naming each
# finding, when there is one.
#   scripts/tidy.sh [FILE...]   every source file of the product, or only the files named
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v clang-tidy >/dev/null || { echo "tidy.sh: clang-tidy is missing (Debian package clang-tidy)" >&2; exit 1; }

triple=x86_64-w64-mingw32
gcc_version=$("$triple-g++-posix" -dumpversion)
cxx=$(ls -d "/usr/lib/gcc/$triple/$gcc_version"*/include/c++ 2>/dev/null | head -n 1)
[ -d "$cxx" ] || { echo "tidy.sh: mingw-w64's C++ headers are missing (g++-mingw-w64-x86-64-posix)" >&2; exit 1; }

# argparse is a header of the Linux package: the tidy run, like the build, sees that one header only.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/argparse"
ln -s /usr/include/argparse/argparse.hpp "$scratch/argparse/argparse.hpp"

flags=(--target=$triple -std=c++20 -fms-extensions
       -nostdinc++ -isystem "$cxx" -isystem "$cxx/$triple" -isystem "$cxx/backward"
       -isystem "/usr/share/mingw-w64/include" -isystem "$scratch"
       -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0602
       -DDIRECTINPUT_VERSION=0x0800 -I "$root" -Wall -Wextra)

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(cd "$root" && ls app/*.cpp app/exe/*.cpp core/*.cpp gate/*.cpp install/*.cpp listed/*.cpp log/*.cpp \
                                          payload/*.cpp record/*.cpp registration/*.cpp removal/*.cpp remove/*.cpp)
fi
cd "$root"
# One clang-tidy per file, as many at once as there are cores; each prints its findings whole.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c '
    out=$(clang-tidy --quiet "$0" -- "$@" 2>&1) && exit 0
    printf "%s\n" "$out" | grep -Ev "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$"
    exit 1' {} "${flags[@]}"
