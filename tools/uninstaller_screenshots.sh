#!/usr/bin/env bash
# The README's pictures of the uninstaller: the backdrop with the confirmation
# dialog (301), and the dialogs 301 and 302 alone, taken under Wine on an Xvfb
# display in code page 936 with the demo product. Needs both presets built.
#   tools/uninstaller_screenshots.sh [OUT_DIR]     (default docs/)
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
gluepack=$root/build/native/tools/gluepack/gluepack
driver_exe=$root/build/windows/tests/wine/dialog_driver.exe
manifest=$root/build/windows/examples/demo/demo.toml
for needed in "$gluepack" "$driver_exe" "$manifest"; do
  [[ -e $needed ]] || { echo "uninstaller_screenshots: $needed is missing: build both presets" >&2; exit 1; }
done

source "$root/tests/wine/wine_session.sh"
source "$root/tools/uninstall_steps.sh"
wine_session_start

# The demo's uninstaller where the installer puts it (the pictures need no files).
folder="$DRIVE_C/Program Files/Velmora Dimension"
mkdir -p "$folder"
"$gluepack" build "$manifest" -o "$folder/uninst.exe" -q
uninstall_with_screenshots "$folder" "$out" "$driver_exe"
wine_session_stop
echo "uninstaller_screenshots: wrote $out/uninstaller-backdrop.png, uninstaller-301.png, uninstaller-302.png"
