#!/usr/bin/env bash
# The demo command: installs what is missing, builds both presets, packs the demo
# product into a setup program, installs it under Wine on a virtual display and
# uninstalls it again, with a screenshot of each step, and says where the setup
# program and the pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."
export GLUE_JOBS=${GLUE_JOBS:-$(nproc)}

bash tools/deps.sh

setup_exe=$(bash examples/demo/pack-demo.sh | tail -n 1)
build/native/tools/gluepack/gluepack list "$setup_exe"

# Install it for real under Wine on an Xvfb display, driving its dialogs, with a
# screenshot of each step.
rc=0
bash tools/demo_install.sh "$setup_exe" build/demo/screens || rc=$?

echo
echo "The demo setup program installed Dimension under Wine, and its uninstaller removed it (exit code $rc). It is here:"
echo "  $setup_exe"
echo "Screenshots of each step: $(pwd)/build/demo/screens/"
exit $rc
