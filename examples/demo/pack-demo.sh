#!/usr/bin/env bash
# Builds both presets and packs the demo product into a setup program; prints
# the setup program's path on the last line.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${GLUE_JOBS:-2}

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target gluepack >/dev/null

mkdir -p build/demo
build/native/tools/gluepack/gluepack build build/windows/examples/demo/demo.toml \
  -o build/demo/setup-demo.exe
build/native/tools/gluepack/gluepack verify build/demo/setup-demo.exe >/dev/null
echo "$(pwd)/build/demo/setup-demo.exe"
