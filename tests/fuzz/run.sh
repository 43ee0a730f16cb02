#!/usr/bin/env bash
# Builds the archive reader's fuzz target with clang (32-bit, address and undefined-behaviour
# sanitizers, libFuzzer) and runs it briefly over the committed seed corpus. Any crash, leak or
# sanitizer report fails the run.
# Usage: run.sh <source folder> <build folder> [seconds]
set -euo pipefail
src=$1
out=$2/fuzz
seconds=${3:-20}
mkdir -p "$out"
# The reader and writer with the parts of the population they check against, and the text helpers.
files=("$src"/plugin/population/archive*.cpp)
for s in world family connections person_grid; do files+=("$src/plugin/population/$s.cpp"); done
files+=("$src/plugin/core/text.cpp" "$src/plugin/platform/utf8.cpp")
clang++ -m32 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$src" "$src/tests/fuzz/archive_fuzz.cpp" "${files[@]}" -o "$out/archive_fuzz"
# New inputs go to a scratch folder in the build tree; the committed seeds are only read.
rm -rf "$out/corpus" "$out/artifacts"
mkdir -p "$out/corpus" "$out/artifacts"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$out/archive_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -dict="$src/tests/fuzz/archive.dict" -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
    "$out/corpus" "$src/tests/fuzz/corpus/archive"
