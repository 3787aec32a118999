#!/usr/bin/env bash
# The setup program run as administrator from a folder the user can write, under
# Wine: a planted COMCTL32.DLL beside it is never loaded; its file cannot be moved
# aside and replaced while it runs; a setup saved in a folder "Uninstallers"
# installs; a Samples folder made beforehand as a link to the system folder has
# nothing written or deleted through it; "Run <product>" starts the program under
# the desktop shell's process, not under the setup. Each scenario in its own copy of one
# booted prefix, driven by dialog_driver.exe.
#
#   safety_scenarios.sh GLUEPACK WINDOWS_BUILD_DIR [SCENARIO...]
#
# Scenarios: planted swapped uninstallers linked run_as_user (default: all).
set -uo pipefail
gluepack=$1
windows_build=$2
shift 2
scenarios=("$@")
[[ ${#scenarios[@]} -eq 0 ]] && scenarios=(planted swapped uninstallers linked run_as_user)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_session.sh"
source "$here/scenario_checks.sh"

# ---- The test product, and a second setup of it whose ReadMe differs ----
work=$(mktemp -d "${TMPDIR:-/tmp}/glue-safety.XXXXXX")
product=$work/product
python3 "$here/make_test_product.py" "$product" "$windows_build/examples/demo/Dimension.exe" \
  "$windows_build/examples/demo/help/Dimension.hlp" --big-mb 1 || exit 1
"$gluepack" build "$product/manifest.toml" -o "$work/setup.exe" -q || exit 1
cp "$product/ReadMe.txt" "$work/ReadMe.original"
printf 'not the product you chose\r\n' >"$product/ReadMe.txt"
"$gluepack" build "$product/manifest.toml" -o "$work/other.exe" -q || exit 1
cp "$work/ReadMe.original" "$product/ReadMe.txt"

wine_session_start || exit 1
template=$WINEPREFIX
wine_session_null_display

scenario_begin() {  # scenario_begin DOWNLOAD_FOLDER (under C:)
  export WINEPREFIX=$WINE_SESSION_DIR/$scenario
  cp -a "$template" "$WINEPREFIX"
  C=$WINEPREFIX/drive_c
  INSTALLED="$C/Program Files/Velmora Prism Kit"
  DL="$C/$1"
  DL_WIN="C:\\${1//\//\\}"
  mkdir -p "$DL"
  cp "$work/setup.exe" "$DL/setup.exe"
  cp "$windows_build/tests/wine/dialog_driver.exe" "$windows_build/tests/wine/safety_probe.exe" \
    "$windows_build/tests/uninstall/uninstall_probe.exe" "$C/"
}

start_setup() {
  rm -f "$C/setup.rc"
  (cd "$DL" && wine setup.exe >"$work/setup.log" 2>&1; echo $? >"$C/setup.rc") &
}

setup_exit() {
  local i
  for i in $(seq 1 600); do
    [[ -s $C/setup.rc ]] && { cat "$C/setup.rc"; return 0; }
    sleep 0.1
  done
  echo timeout
}

drv() { (cd "$C" && wine dialog_driver.exe "$@" >>"$work/driver.log" 2>&1); }

# Welcome, Finish, the finish dialog with the program left unstarted.
install_through() {
  drv --caption Install --timeout 60 click 6 || { fail "welcome dialog"; return 1; }
  drv --caption Finished --timeout 120 check 1001 0 || { fail "finish dialog"; return 1; }
  drv --caption Finished click 6
  expect_eq "exit code" "$(setup_exit)" 0
}

product_installed() {
  for f in Prism.exe Prism.hlp; do check "$f installed" cmp "$product/$f" "$INSTALLED/$f"; done
  check "ReadMe.txt is the chosen setup's" cmp "$work/ReadMe.original" "$INSTALLED/ReadMe.txt"
  check "Samples/Cube.dim installed" cmp "$product/Cube.dim" "$INSTALLED/Samples/Cube.dim"
}

scenario_end() {
  timeout 20 wineserver -k >/dev/null 2>&1
  timeout 20 wineserver -w >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
  export WINEPREFIX=$template
}

# ---- Scenarios ----

scenario_planted() {
  # With native COMCTL32 preferred, as on Windows, which has no built-in copy: a
  # copy beside the setup would be the one a search by name finds first.
  scenario_begin dl
  cp "$windows_build/tests/wine/COMCTL32.DLL" "$DL/COMCTL32.DLL"
  local overrides=$WINEDLLOVERRIDES
  export WINEDLLOVERRIDES="$overrides;comctl32=n,b"
  start_setup
  install_through
  export WINEDLLOVERRIDES=$overrides
  check "the planted DLL was never loaded" test ! -e "$C/planted.txt"
  [[ -e "$C/planted.txt" ]] && echo "       loaded by: $(cat "$C/planted.txt")"
  product_installed
  scenario_end
}

scenario_swapped() {
  # Another process moves the setup's file aside the moment its window is there and
  # puts another setup in its place.
  scenario_begin dl
  cp "$work/other.exe" "$C/other.exe"
  start_setup
  (cd "$C" && wine safety_probe.exe swap VelmSetupClass "$DL_WIN\\setup.exe" \
    "$DL_WIN\\setup.aside" 'C:\other.exe' 'C:\swap.log' >/dev/null 2>&1)
  expect_eq "moving the running setup's file" "$(cat "$C/swap.log" 2>/dev/null)" refused
  install_through
  product_installed
  check "the uninstaller is the chosen setup's program" \
    cmp -n "$(stat -c %s "$windows_build/startup/setup.exe")" "$INSTALLED/uninst.exe" "$work/setup.exe"
  scenario_end
}

scenario_uninstallers() {
  # A folder's name does not make the setup the uninstaller.
  scenario_begin "Users/Public/Uninstallers"
  start_setup
  install_through
  product_installed
  scenario_end
}

# Starts the setup, presses Finish, and expects the failed-file message naming
# TARGET (a Windows path), answered with OK, then the exit code 0.
install_fails_at() {  # install_fails_at DESCRIPTION TARGET
  start_setup
  drv --caption Install --timeout 60 click 6 || { fail "welcome dialog"; return 1; }
  rm -f "$C/box.out"
  drv --caption Installing --timeout 30 wait
  drv --caption Install --timeout 120 answer 1 'C:\box.out'
  expect_eq "$1" "$(cat "$C/box.out" 2>/dev/null)" \
    "Setup could not install $2.  The setup program may be damaged, or the disk may be full or write-protected.  The files installed so far will be removed."
  expect_eq "exit code" "$(setup_exit)" 0
}

scenario_linked() {
  # Samples made beforehand as a link to the system folder (Wine reports a Unix
  # symbolic link to a folder as a reparse point).
  scenario_begin dl
  local system=$C/windows/system32
  mkdir -p "$INSTALLED"
  ln -s "$system" "$INSTALLED/Samples"
  printf 'system file\r\n' >"$system/Cube.dim"
  cp "$system/Cube.dim" "$work/system-cube"
  install_fails_at "failure message" 'C:\Program Files\Velmora Prism Kit\Samples\Cube.dim' || return
  check "the system file is untouched" cmp "$work/system-cube" "$system/Cube.dim"
  check "no sample written through the link" test ! -e "$system/Big.dat"
  check "the link stays" test -L "$INSTALLED/Samples"
  check "the system folder stays" test -e "$system/kernel32.dll"
  for f in uninst.exe Prism.exe ReadMe.txt; do check "$f rolled back" test ! -e "$INSTALLED/$f"; done

  # The install folder itself made as a link: the first file is refused.
  rm -f "$INSTALLED/Samples"
  rmdir "$INSTALLED"
  ln -s "$system" "$INSTALLED"
  install_fails_at "failure message for a linked install folder" \
    'C:\Program Files\Velmora Prism Kit\uninst.exe' || return
  for f in uninst.exe Prism.exe ReadMe.txt Samples; do
    check "no $f written into the system folder" test ! -e "$system/$f"
  done
  check "the linked install folder stays" test -L "$INSTALLED"
  rm -f "$INSTALLED"

  # The uninstaller deletes nothing through the link either: a file of a sample's
  # name in the system folder stays.
  start_setup
  install_through
  rm -rf "$INSTALLED/Samples"
  ln -s "$system" "$INSTALLED/Samples"
  (cd "$INSTALLED" && wine uninst.exe >"$work/uninst.log" 2>&1; echo $? >"$C/uninst.rc") &
  # The confirmation and completion dialogs, whatever their captions' code page.
  check "the uninstaller's two dialogs answered" bash -c "cd '$C' && wine uninstall_probe.exe answer 1 1"
  timeout 120 wineserver -w
  check "the uninstaller removed the program" test ! -e "$INSTALLED/Prism.exe"
  check "a system file of a sample's name stays" cmp "$work/system-cube" "$system/Cube.dim"
  check "the link stays" test -L "$INSTALLED/Samples"
  scenario_end
}

scenario_run_as_user() {
  # "Run Prism Kit" left checked: the program is the desktop shell's child (it takes
  # the signed-in user's rights from there), not the elevated setup's. Wine runs no
  # shell window of its own: the probe plays it.
  scenario_begin dl
  (cd "$C" && wine safety_probe.exe shell 120 >/dev/null 2>&1) &
  drv --class SafetyProbeShell --timeout 30 wait || { fail "the shell window"; return; }
  start_setup
  drv --caption Install --timeout 60 click 6 || { fail "welcome dialog"; return; }
  drv --caption Finished --timeout 120 click 6 || { fail "finish dialog"; return; }
  expect_eq "exit code" "$(setup_exit)" 0
  check "the installed program starts" drv --class DimensionViewerMain --timeout 20 wait
  rm -f "$C/parent.log"
  (cd "$C" && wine safety_probe.exe parent Prism.exe 'C:\parent.log' >/dev/null 2>&1)
  expect_eq "the program's parent" "$(tr 'A-Z' 'a-z' < "$C/parent.log" 2>/dev/null)" safety_probe.exe
  scenario_end
}

run_scenarios "${scenarios[@]}"
