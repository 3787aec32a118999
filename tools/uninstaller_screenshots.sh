#!/usr/bin/env bash
# Screenshots of the uninstaller for the README: the backdrop with the
# confirmation dialog (301), and the dialogs 301 and 302 alone, taken under Wine
# on an Xvfb display in code page 936. Needs both presets built.
#   tools/uninstaller_screenshots.sh [OUT_DIR]     (default docs/)
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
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
source "$root/tests/uninstall/cp936_locale.sh"
wine_session_start
use_cp936_locale
work="$WINE_SESSION_DIR/work"
mkdir -p "$work"

"$gluepack" build "$manifest" -o "$work/setup-demo.exe" -q
folder="$DRIVE_C/Program Files/Velmora Dimension"
mkdir -p "$folder"
cp "$work/setup-demo.exe" "$folder/uninst.exe"
cp "$driver_exe" "$work/dialog_driver.exe"
caption_hex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n'; }
confirm=$(caption_hex 卸载)
completion=$(caption_hex 完成)
driver() { wine "$work/dialog_driver.exe" "$@" > "$work/driver.out" 2>&1; }

# The X window whose name is the dialog's caption.
shoot_dialog() {  # CAPTION FILE
  xwininfo -root -tree > "$work/tree.txt"
  local id
  id=$(grep -F "\"$1\": (\"uninst.exe\"" "$work/tree.txt" | awk '{print $1}' | head -n 1)
  [[ -n $id ]] || { echo "uninstaller_screenshots: no window $1" >&2; return 1; }
  import -window "$id" "$2"
}

(cd "$folder" && exec wine uninst.exe > "$work/uninst.out" 2>&1) &
uninstaller=$!
driver --caption-hex "$confirm" wait
sleep 1                                       # the images are painted
import -window root -resize 640x480 "$out/uninstaller-backdrop.png"
shoot_dialog 卸载 "$out/uninstaller-301.png"
driver --caption-hex "$confirm" click 1
driver --caption-hex "$completion" wait
sleep 0.5
shoot_dialog 完成 "$out/uninstaller-302.png"
driver --caption-hex "$completion" click 1
wait "$uninstaller"
timeout 60 wineserver -w || true
wine_session_stop
echo "uninstaller_screenshots: wrote $out/uninstaller-backdrop.png, uninstaller-301.png, uninstaller-302.png"
