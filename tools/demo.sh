#!/usr/bin/env bash
# The demo command: installs what is missing, builds both presets, packs the demo
# product into a setup program, runs it once under Wine (headless) and says where
# it is.
set -euo pipefail
cd "$(dirname "$0")/.."
export GLUE_JOBS=${GLUE_JOBS:-$(nproc)}

bash tools/deps.sh

setup_exe=$(bash examples/demo/pack-demo.sh | tail -n 1)
build/native/tools/gluepack/gluepack list "$setup_exe"

source tests/wine/wine_session.sh
wine_session_start
mkdir -p "$DRIVE_C/demo"
cp "$setup_exe" "$DRIVE_C/demo/setup-demo.exe"
rc=0
(cd "$DRIVE_C/demo" && timeout 120 wine setup-demo.exe) || rc=$?
timeout 60 wineserver -w || true
wine_session_stop

echo
echo "The demo setup program ran under Wine (exit code $rc). It is here:"
echo "  $setup_exe"
exit $rc
