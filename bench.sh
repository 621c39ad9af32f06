#!/usr/bin/env bash
# Release build of the benchmarks; each program prints its figures beside their references.
# Arguments go to every program (e.g. --benchmark_filter=Crc32).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRASK_TESTS=OFF -DBRASK_BENCH=ON >/dev/null
cmake --build "$build"
shopt -s nullglob
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
  echo
done
