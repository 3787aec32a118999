# Sourced by the demo and the README's picture script, inside a Wine session with
# an X display (tests/wine/wine_session.sh):
#
#   uninstall_with_screenshots FOLDER SHOT_DIR DRIVER_EXE
#
# switches the session to code page 936 (the uninstaller's dialogs are Chinese;
# this restarts the wineserver, which ends any program still running), runs
# FOLDER/uninst.exe (a Unix path under drive C) from its folder, confirms with
# "卸载", closes the completion dialog, and waits for the batch that removes the
# uninstaller. SHOT_DIR receives uninstaller-backdrop.png (the desktop with the
# confirmation dialog, at 640 x 480), uninstaller-301.png and uninstaller-302.png.
# Returns the uninstaller's exit code, or 1 when a dialog did not come.
uninstall_with_screenshots() {
  local folder=$1 shots=$2 driver_exe=$3
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  source "$root/tests/uninstall/cp936_locale.sh"
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  use_cp936_locale || return 1
  mkdir -p "$shots"

  local scratch="$WINE_SESSION_DIR/uninstall-steps"
  mkdir -p "$scratch"
  cp "$driver_exe" "$scratch/dialog_driver.exe"
  local confirm completion
  confirm=$(printf '%s' 卸载 | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n')
  completion=$(printf '%s' 完成 | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n')

  (cd "$folder" && exec wine uninst.exe > "$scratch/uninst.out" 2>&1) &
  local uninstaller=$! rc=0
  if ! wine "$scratch/dialog_driver.exe" --caption-hex "$confirm" --timeout 60 wait \
       > "$scratch/driver.out" 2>&1; then
    echo "uninstall_steps: the confirmation dialog did not come" >&2
    kill "$uninstaller" 2>/dev/null
    return 1
  fi
  sleep 1  # the backdrop's images are painted
  import -window root -resize 640x480 "$shots/uninstaller-backdrop.png"
  uninstall_shoot_window 卸载 "$shots/uninstaller-301.png" "$scratch"
  wine "$scratch/dialog_driver.exe" --caption-hex "$confirm" click 1 >> "$scratch/driver.out" 2>&1
  if wine "$scratch/dialog_driver.exe" --caption-hex "$completion" --timeout 60 wait \
       >> "$scratch/driver.out" 2>&1; then
    sleep 0.5
    uninstall_shoot_window 完成 "$shots/uninstaller-302.png" "$scratch"
    wine "$scratch/dialog_driver.exe" --caption-hex "$completion" click 1 \
      >> "$scratch/driver.out" 2>&1
  else
    echo "uninstall_steps: the completion dialog did not come" >&2
    rc=1
  fi
  wait "$uninstaller" || rc=$?
  # The batch deletes the uninstaller and its folder once the uninstaller has ended.
  timeout 60 wineserver -w || true
  return "$rc"
}

# The X window whose name is CAPTION (a window of uninst.exe), saved as FILE.
uninstall_shoot_window() {  # CAPTION FILE SCRATCH
  xwininfo -root -tree > "$3/tree.txt"
  local id
  id=$(grep -F "\"$1\": (\"uninst.exe\"" "$3/tree.txt" | awk '{print $1}' | head -n 1)
  [[ -n $id ]] || { echo "uninstall_steps: no window $1" >&2; return 1; }
  import -window "$id" "$2"
}
