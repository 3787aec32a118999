#!/usr/bin/env bash
# The test command: installs what is missing, builds both presets, runs every test
# (native unit tests, program-file checks, end-to-end runs under Wine), then the
# fuzz targets under libFuzzer with AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${GLUE_JOBS:-$(nproc)}

bash tools/deps.sh

echo "== windows build" >&2
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

echo "== native build" >&2
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"

echo "== fuzz build (clang, libFuzzer, sanitizers)" >&2
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DGLUE_FUZZ=ON -DGLUE_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs"

echo "== fuzzing" >&2
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$jobs"

echo "== tests" >&2
ctest --preset native -j "$jobs"
