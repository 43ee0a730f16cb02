#!/usr/bin/env bash
# Builds the benchmarks (the linux32-release preset) and runs each one; arguments go to every
# benchmark program (for example --benchmark_filter=Save). Installs what is missing with apt.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh bench
cmake --preset linux32-release >/dev/null
cmake --build --preset linux32-release -j "$(nproc)"
for program in build/linux32-release/bench/*_bench; do
  echo "== ${program##*/}"
  "$program" "$@"
done
