#!/usr/bin/env bash
# Builds the fuzz targets and runs them over their committed seed corpora. Any crash, hang, leak or
# sanitizer report fails the run; the input that caused it is left in <build>/artifacts/<target>/.
#
# The targets are built by CMake in a tree of their own, configured with clang (32-bit, libFuzzer,
# address and undefined-behaviour sanitizers) from the same CMakeLists as the plug-in: each target
# links the layer libraries, so a source file added to or split in a layer needs no edit here.
#
# Usage: run.sh [--build DIR] [--seconds N | --long] [--build-only | --no-build] [TARGET...]
#   --build DIR   the fuzz tree (default: build/linux32/fuzz in the source folder)
#   --seconds N   how long each target runs (default 5: the short run of the test suite)
#   --long        ten minutes each, to look for new findings
#   --build-only  configure (the first time) and build the targets, run nothing
#   --no-build    run what is built (the test suite: its build has already made the targets)
#   TARGET        archive, bindings, catalog, ... (the names of tests/fuzz/*_fuzz.cpp without
#                 "_fuzz.cpp"); every target when none is named
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=$src/build/linux32/fuzz
seconds=5
build=1
run=1
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) out=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --long) seconds=600; shift ;;
    --build-only) run=0; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do
    name=${f##*/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

if [ $build = 1 ]; then
  # Configured the first time and whenever this script (with the options below) has changed; after
  # that the tree's own build notices changed CMakeLists and new or removed source files.
  if [ ! -f "$out/CMakeCache.txt" ] || [ "$0" -nt "$out/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_BUILD_TYPE=Debug -DVELMARRA_FUZZ=ON -DVELMARRA_SANITIZE=ON -DVELMARRA_TESTS=OFF >/dev/null
  fi
  cmake --build "$out" --target velmarra_fuzzers
fi
[ $run = 1 ] || exit 0

# The settings and bindings targets write a scratch settings.ini for every input: in memory where
# the machine has such a folder.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  program=$out/tests/fuzz/${target}_fuzz
  seeds=$here/corpus/$target
  if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
    echo "run.sh: no fuzz target '$target' (want $program and $seeds)" >&2
    failed+=("$target")
    continue
  fi
  # New inputs go to a scratch folder in the build tree; the committed seeds are only read.
  scratch=$out/corpus/$target
  artifacts=$out/artifacts/$target
  rm -rf "$scratch" "$artifacts"
  mkdir -p "$scratch" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  [ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
  # The archive's seeds are long; its mutations stay near their size. Others take the size of their
  # largest seed, which libFuzzer picks itself.
  [ "$target" = archive ] && options+=(-max_len=8192)
  echo "== $target: $seconds s"
  if ! "$program" "${options[@]}" "$scratch" "$seeds"; then
    echo "run.sh: $target failed; the input is in $artifacts" >&2
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run.sh: failed: ${failed[*]}" >&2
  exit 1
fi
