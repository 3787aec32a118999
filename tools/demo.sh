#!/usr/bin/env bash
# The demo command: installs what is missing, builds both presets and runs the
# setup program once under Wine (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${GLUE_JOBS:-$(nproc)}

bash tools/deps.sh

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"

setup_exe=$PWD/build/windows/startup/setup.exe
source tests/wine/wine_session.sh
wine_session_start
mkdir -p "$DRIVE_C/demo"
cp "$setup_exe" "$DRIVE_C/demo/setup.exe"
rc=0
(cd "$DRIVE_C/demo" && timeout 120 wine setup.exe) || rc=$?
timeout 60 wineserver -w || true
wine_session_stop
echo "setup program: $setup_exe (ran under Wine, exit code $rc)"
exit $rc
