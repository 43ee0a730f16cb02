#!/usr/bin/env bash
# Installs, with apt, the packages of the named groups that this machine lacks.
# Usage: install-deps.sh GROUP...
#   build   the Windows deliverables (./build.sh): CMake, Ninja, mingw-w64 i686, Python
#   test    everything ./test.sh needs besides build: the native 32-bit compilers, GoogleTest, Wine
#           and a virtual display for the Windows tests, xdotool to drive the installer's dialogs,
#           stb_image_write for the Direct3D test's pictures, clang with its runtime for the fuzz run
#   bench   the benchmarks (bench/run.sh): the native 32-bit compilers and Google Benchmark
#   assets  the generators of the shipped data (tools/assets): espeak-ng, sox, lame, ImageMagick
# Runs as root, or through sudo otherwise.
set -euo pipefail

native=(cmake ninja-build g++ gcc-multilib g++-multilib)
declare -A groups=(
  [build]="cmake ninja-build g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686 python3"
  [test]="${native[*]} googletest wine wine32:i386 xvfb xdotool python3 clang libstb-dev"
  [bench]="${native[*]} libbenchmark-dev:i386"
  [assets]="python3 espeak-ng sox lame imagemagick"
)

if [ $# -eq 0 ]; then
  echo "usage: $0 GROUP... (groups: build test bench assets)" >&2
  exit 2
fi
wanted=()
clang_runtime=0
for group in "$@"; do
  if [ -z "${groups[$group]+set}" ]; then
    echo "$0: unknown package group '$group' (groups: build test bench assets)" >&2
    exit 2
  fi
  read -ra list <<<"${groups[$group]}"
  wanted+=("${list[@]}")
  [ "$group" = test ] && clang_runtime=1
done

if [ "$(id -u)" != 0 ]; then SUDO=sudo; else SUDO=; fi
updated=0

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Sorted and without repeats: groups share packages.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    updated=0
  fi
  if [ $updated = 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  # Through env: sudo drops the caller's environment.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

install_missing "${wanted[@]}"

# The sanitizer and libFuzzer runtimes come in a package per clang version: the one of the clang
# that is installed now.
if [ $clang_runtime = 1 ]; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  if ! [[ $major =~ ^[0-9]+$ ]]; then
    echo "$0: cannot tell the version of the installed clang++ ($(clang++ -dumpversion))" >&2
    exit 1
  fi
  install_missing "libclang-rt-$major-dev"
fi
