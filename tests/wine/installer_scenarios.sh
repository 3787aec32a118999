#!/usr/bin/env bash
# Installer mode end to end under Wine: a test product packed by gluepack is
# installed, left, cancelled, damaged, started twice, reinstalled over itself and
# drawn, each scenario in its own copy of one booted prefix, driven by
# dialog_driver.exe and checked with cmp, gluepack, wine reg, lnkinfo and ImageMagick.
#
#   installer_scenarios.sh GLUEPACK WINDOWS_BUILD_DIR ARTEFACT_DIR [SCENARIO...]
#
# Scenarios: install leave cancel_no cancel_yes truncated bare damaged late_damage
# unwritable kept running_copy two_setups reinstall_damaged reinstall_busy backdrop
# palette (default: all). Screenshots go to ARTEFACT_DIR.
set -uo pipefail
gluepack=$1
windows_build=$2
artefacts=$3
shift 3
scenarios=("$@")
[[ ${#scenarios[@]} -eq 0 ]] && scenarios=(install leave cancel_no cancel_yes truncated bare
                                           damaged late_damage unwritable kept running_copy
                                           two_setups reinstall_damaged reinstall_busy
                                           backdrop palette)
here=$(cd "$(dirname "$0")" && pwd)
driver_exe=$windows_build/tests/wine/dialog_driver.exe
probe_exe=$windows_build/tests/wine/backdrop_probe.exe
busy_exe=$windows_build/tests/wine/busy_program.exe
source "$here/wine_session.sh"
source "$here/scenario_checks.sh"

# ---- The test product ----
work=$(mktemp -d "${TMPDIR:-/tmp}/glue-installer.XXXXXX")
product=$work/product
python3 "$here/make_test_product.py" "$product" "$windows_build/examples/demo/Dimension.exe" \
  "$windows_build/examples/demo/help/Dimension.hlp" --big-mb 12 || exit 1
"$gluepack" build "$product/manifest.toml" -o "$work/setup.exe" -q || exit 1
mkdir -p "$artefacts"

PRODUCT="Prism Kit"
PF=$(wine_session_program_files)
DIR_WIN="C:\\$PF\\Velmora Prism Kit"
KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall\Prism Kit'
WELCOME_TEXT=$'Welcome to the Prism Kit setup program.\n\nThis setup will install Prism Kit V2.5 on your computer.\n\nWhen you are ready to start installing the program, click Finish.'
FINISH_TEXT=$'Setup is complete and Prism Kit V2.5 is now installed on your computer!\n\nPrism Kit is accessible through the Start Menu, under Velmora.\n\nSome sample shapes can be found in '"$DIR_WIN"$'\\Samples\n\nClick Finish.'
CONFIRM_TEXT='The setup is not finished! Do you really want to abort?'
TRUNCATED_TEXT="This setup program is truncated.  It's most likely that the download wasn't fully completed.  Please get a new copy."

# ---- One booted prefix, copied per scenario ----
wine_session_start || exit 1
template=$WINEPREFIX
wine_session_null_display
session_display=$DISPLAY
extra_xvfb=

scenario_begin() {  # scenario_begin null|x|x8 [setup file]
  export WINEPREFIX=$WINE_SESSION_DIR/$scenario
  cp -a "$template" "$WINEPREFIX"
  export DISPLAY=$session_display
  unset LC_ALL
  if [[ $1 != null ]]; then
    sed -i '/^"Graphics"="null"$/d' "$WINEPREFIX/user.reg"
  fi
  if [[ $1 == x8 ]]; then
    local n
    n=$(wine_session_free_display) || return 1
    Xvfb ":$n" -screen 0 1024x768x8 -nolisten tcp >/dev/null 2>&1 &
    extra_xvfb=$!
    for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    export DISPLAY=":$n"
  fi
  C=$WINEPREFIX/drive_c
  INSTALLED="$C/$PF/Velmora Prism Kit"
  PROGRAMS="$C/users/$(ls "$C/users" | grep -v Public | head -1)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  mkdir -p "$C/dl"
  cp "${2:-$work/setup.exe}" "$C/dl/setup.exe"
  cp "$driver_exe" "$C/dl/dialog_driver.exe"
  rm -f "$C/dl/setup.rc"
}

start_setup() {
  (cd "$C/dl" && wine setup.exe >setup.log 2>&1; echo $? >"$C/dl/setup.rc") &
  setup_pid=$!
}

# The setup's exit code once it has ended (waits up to 60 s).
setup_exit() {
  local i
  for i in $(seq 1 600); do
    [[ -s $C/dl/setup.rc ]] && { cat "$C/dl/setup.rc"; return 0; }
    sleep 0.1
  done
  echo timeout
}

drv() { (cd "$C/dl" && wine dialog_driver.exe "$@" >>driver.log 2>&1); }
drv_run() { (cd "$C/dl" && wine "$@" >>driver.log 2>&1); }
# text CAPTION ID: the control's text (drv read into a file, never a pipe).
text() {
  rm -f "$C/dl/text.out"
  drv --caption "$1" read "$2" 'C:\dl\text.out' && cat "$C/dl/text.out"
}

scenario_end() {
  timeout 20 wineserver -k >/dev/null 2>&1
  timeout 20 wineserver -w >/dev/null 2>&1
  if [[ -n $extra_xvfb ]]; then
    kill "$extra_xvfb" 2>/dev/null
    wait "$extra_xvfb" 2>/dev/null
    extra_xvfb=
  fi
  [[ $failures -eq 0 ]] || cp "$C/dl/driver.log" "$artefacts/$scenario-driver.log" 2>/dev/null
  rm -rf "$WINEPREFIX"
  export WINEPREFIX=$template
}

nothing_installed() {
  check "no install folder" test ! -e "$INSTALLED"
  check "no Programs-menu folder" test ! -e "$PROGRAMS/Velmora Prism Kit"
  check "no Startup shortcut" test ! -e "$PROGRAMS/StartUp/$PRODUCT.lnk"
  check "no uninstall key" bash -c "! (cd '$C' && wine reg query '$KEY' $WINE_REG_VIEW >'$C/dl/reg.out' 2>&1)"
}

pixel_at() {  # pixel_at PNG X Y -> RRGGBB
  convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

lnk_field() {  # lnk_field LINK FIELD
  lnkinfo "$1" 2>/dev/null | sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" | head -1
}

# expect_install_box NAME TEXT: the message box captioned "Install" shows TEXT; OK
# ends the setup with exit code 0.
expect_install_box() {
  rm -f "$C/dl/box.out"
  drv --caption Install --timeout 60 answer 1 'C:\dl\box.out'
  expect_eq "$1" "$(cat "$C/dl/box.out" 2>/dev/null)" "$2"
  expect_eq "exit code" "$(setup_exit)" 0
}

# expect_failure_box PATH: the install stopped at PATH with the failure message.
expect_failure_box() {
  expect_install_box "failure message" "Setup could not install $1.  The setup program may be damaged, or the disk may be full or write-protected.  The files installed so far will be removed."
}

# ---- Scenarios ----

scenario_install() {
  scenario_begin null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  expect_eq "welcome text" "$(text Install 108)" "$WELCOME_TEXT"
  drv --caption Install click 6
  drv --caption Finished --timeout 120 wait || { fail "finish dialog"; return; }
  expect_eq "finish text" "$(text Finished 108)" "$FINISH_TEXT"
  expect_eq "run check box" "$(text Finished 1001)" "Run Prism Kit"
  drv --caption Finished state 1001 'C:\dl\state.out'
  check "run check box set" grep -qx "checked 1" "$C/dl/state.out"

  for f in Prism.exe Prism.hlp ReadMe.txt; do check "$f installed" cmp "$product/$f" "$INSTALLED/$f"; done
  for f in Cube.dim Big.dat; do check "Samples/$f installed" cmp "$product/$f" "$INSTALLED/Samples/$f"; done
  # The uninstaller: the setup's program image and its eight images, nothing else.
  local un=$work/uninst.exe
  cp "$INSTALLED/uninst.exe" "$un"
  "$gluepack" list --json "$un" >"$work/uninst.json" 2>/dev/null
  check "uninstaller holds MAIN at 0 and the eight images" python3 -c "
import json, sys
records = json.load(open('$work/uninst.json'))
names = [r['name'] for r in records]
assert names == ['MAIN', 'BLUE', 'DIMENSION', 'LOGO', 'VELMORA', 'TOPSHADOW', 'ORANGE',
                 'BLUEWHITE', 'WHITEBLUE'], names
assert records[0]['dataOffset'] == 0"
  mkdir -p "$work/from-setup" "$work/from-uninst"
  "$gluepack" extract "$work/setup.exe" -o "$work/from-setup" >/dev/null 2>&1
  "$gluepack" extract "$un" -o "$work/from-uninst" >/dev/null 2>&1
  for e in MAIN BLUE DIMENSION LOGO VELMORA TOPSHADOW ORANGE BLUEWHITE WHITEBLUE; do
    check "uninstaller's $e equals the setup's" cmp "$work/from-setup/$e" "$work/from-uninst/$e"
  done
  "$gluepack" verify "$un" >"$work/uninst-verify.out" 2>&1
  check "gluepack verify finds the uninstaller sound" grep -q "sound, 9 entries (an uninstaller" "$work/uninst-verify.out"
  check "uninstaller's MAIN is the setup's program image" \
    cmp -n "$(stat -c %s "$work/from-setup/MAIN")" "$work/from-uninst/MAIN" "$work/setup.exe"

  local menu="$PROGRAMS/Velmora Prism Kit/Tools"
  expect_eq "program shortcut" "$(lnk_field "$menu/Prism Kit.lnk" 'Local path')" "$DIR_WIN\\Prism.exe"
  expect_eq "help shortcut" "$(lnk_field "$menu/Prism Kit Help.lnk" 'Local path')" "$DIR_WIN\\Prism.hlp"
  expect_eq "uninstaller shortcut" "$(lnk_field "$menu/Uninstall Prism Kit.lnk" 'Local path')" \
    "$DIR_WIN\\uninst.exe"
  expect_eq "uninstaller shortcut's icon" "$(lnk_field "$menu/Uninstall Prism Kit.lnk" 'Icon index')" "1"
  expect_eq "Startup shortcut" "$(lnk_field "$PROGRAMS/StartUp/Prism Kit.lnk" 'Local path')" \
    "$DIR_WIN\\Prism.exe"
  expect_eq "Startup arguments" \
    "$(lnk_field "$PROGRAMS/StartUp/Prism Kit.lnk" 'Command line arguments')" "-quiet"
  (cd "$C" && wine reg query "$KEY" $WINE_REG_VIEW >"$C/dl/reg.out" 2>&1)
  check "uninstall entry names the product" grep -q "DisplayName.*REG_SZ.*Prism Kit" "$C/dl/reg.out"
  check "uninstall entry names the uninstaller" \
    grep -qF "\"$DIR_WIN\\uninst.exe\"" "$C/dl/reg.out"
  if [[ -n $WINE_REG_VIEW ]]; then
    check "no uninstall key in the 64-bit view" \
      bash -c "! (cd '$C' && wine reg query '$KEY' /reg:64 >'$C/dl/reg64.out' 2>&1)"
  fi

  drv --caption Finished click 6
  expect_eq "exit code" "$(setup_exit)" 0
  check "the installed program starts" drv --class DimensionViewerMain --timeout 20 wait
  scenario_end
}

scenario_leave() {
  scenario_begin null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  drv --caption Install click 7
  rm -f "$C/dl/box.out"
  drv --caption Confirm answer 7 'C:\dl\box.out'
  expect_eq "confirmation text" "$(cat "$C/dl/box.out")" "$CONFIRM_TEXT"
  drv --caption Confirm wait-gone
  check "No keeps the welcome dialog" drv --caption Install --timeout 5 wait
  drv --caption Install click 2  # Esc asks as well
  drv --caption Confirm answer 6
  expect_eq "exit code" "$(setup_exit)" 0
  nothing_installed
  scenario_end
}

# Starts the setup and presses Finish at the welcome; true once the progress dialog is there.
start_install() {
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return 1; }
  drv --caption Install click 6
  drv --caption Installing --timeout 30 wait || { fail "progress dialog"; return 1; }
}

# Finish at the welcome, then Cancel as soon as the progress dialog shows (in one
# driver process, so that no program start comes between): the worker asks at the
# first block it writes, and the question is answered with ANSWER.
install_and_cancel() {  # install_and_cancel ANSWER [--then STEP...]
  local answer=$1
  shift
  drv --caption Install click 6 --then --caption Installing --timeout 30 click 2 \
    --then --caption Confirm --timeout 60 answer "$answer" "$@"
}

scenario_cancel_no() {
  scenario_begin null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  # Once the question has gone, Cancel again while the large sample expands.
  check "Cancel asks, No goes on, Cancel again" install_and_cancel 7 \
    --then --caption Confirm wait-gone --then --caption Installing click 2
  if drv --caption Confirm --timeout 30 wait; then
    drv --caption Installing state 1002 'C:\dl\state.out'
    local position
    position=$(sed -n 's/^position //p' "$C/dl/state.out")
    check "progress bar moved ($position)" test "${position:-0}" -gt 0 -a "${position:-0}" -lt 12582912
    drv --caption Confirm answer 7
  else
    fail "second Cancel asked"
  fi
  check "the install finishes" drv --caption Finished --timeout 120 wait
  check "large sample complete" cmp "$product/Big.dat" "$INSTALLED/Samples/Big.dat"
  drv --caption Finished check 1001 0
  drv --caption Finished click 6
  expect_eq "exit code" "$(setup_exit)" 0
  check "an unchecked program is not started" bash -c "! (cd '$C/dl' && wine dialog_driver.exe --class DimensionViewerMain --timeout 3 wait >/dev/null 2>&1)"
  scenario_end
}

scenario_cancel_yes() {
  scenario_begin null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  check "Cancel asks, Yes aborts" install_and_cancel 6
  # A finish dialog would wait for its button: the setup ends only after the rollback.
  expect_eq "exit code" "$(setup_exit)" 0
  nothing_installed
  scenario_end
}

# The message of a program without a usable archive, then an end with exit code 0.
expect_truncated() {  # expect_truncated SETUP
  scenario_begin null "$1"
  start_setup
  expect_install_box "truncated message" "$TRUNCATED_TEXT"
}

scenario_truncated() {
  head -c $(($(stat -c %s "$work/setup.exe") - 100)) "$work/setup.exe" >"$work/truncated.exe"
  expect_truncated "$work/truncated.exe"
  nothing_installed
  scenario_end
}

# The program as built, with no archive and its record still the placeholder.
scenario_bare() {
  expect_truncated "$windows_build/startup/setup.exe"
  scenario_end
}

scenario_damaged() {
  # One flipped byte in the middle of the large sample's compressed data.
  local damaged=$work/damaged.exe
  cp "$work/setup.exe" "$damaged"
  "$gluepack" list --json "$work/setup.exe" >"$work/setup.json"
  python3 -c "
import json
r = [e for e in json.load(open('$work/setup.json')) if e['name'] == 'File5'][0]
assert r['kind'] == 'compressed'
at = r['dataOffset'] + r['storedSize'] // 2
with open('$damaged', 'r+b') as f:
    f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x5A]))"
  scenario_begin null "$damaged"
  # The message box shares the caption "Install": wait for the progress dialog first.
  start_install || return
  expect_failure_box "$DIR_WIN\\Samples\\Big.dat"
  nothing_installed
  scenario_end
}

scenario_late_damage() {
  # One flipped byte in the last block of the last entry: the install stops before
  # it writes anything, and names that entry's file.
  local damaged=$work/late-damage.exe
  cp "$work/setup.exe" "$damaged"
  "$gluepack" list --json "$work/setup.exe" >"$work/setup.json"
  python3 -c "
import json
r = json.load(open('$work/setup.json'))[-1]
assert r['name'] == 'File5' and r['kind'] == 'compressed', r
at = r['dataOffset'] + r['storedSize'] - 1
with open('$damaged', 'r+b') as f:
    f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x01]))"
  scenario_begin null "$damaged"
  start_install || return
  # The message box shares the caption "Install" with the welcome, gone by now.
  drv --caption Install --timeout 60 wait || { fail "failure message"; return; }
  check "nothing written when the message shows" test ! -e "$INSTALLED"
  expect_failure_box "$DIR_WIN\\Samples\\Big.dat"
  nothing_installed
  scenario_end
}

scenario_unwritable() {
  # A folder where a file is to go: the file cannot be created, the install stops
  # with the message and rolls back what it wrote; the folder is not the setup's to remove.
  scenario_begin null
  mkdir -p "$INSTALLED/ReadMe.txt"
  start_install || return
  expect_failure_box "$DIR_WIN\ReadMe.txt"
  for f in uninst.exe Prism.exe Prism.hlp; do check "$f removed" test ! -e "$INSTALLED/$f"; done
  check "the folder in its way stays" test -d "$INSTALLED/ReadMe.txt"
  check "no Samples folder" test ! -e "$INSTALLED/Samples"
  check "no uninstall key" bash -c "! (cd '$C' && wine reg query '$KEY' $WINE_REG_VIEW >'$C/dl/reg.out' 2>&1)"
  check "no Programs-menu folder" test ! -e "$PROGRAMS/Velmora Prism Kit"
  scenario_end
}

scenario_kept() {
  # The program's entry is missing and a file of the user's lies where it is to go:
  # the install stops before it opens that file, and the rollback removes what the
  # install wrote but leaves the user's file as it was.
  local missing=$work/missing.exe
  cp "$work/setup.exe" "$missing"
  python3 "$here/drop_entry.py" "$missing" File2 Gone2 || { fail "entry renamed"; return; }
  scenario_begin null "$missing"
  mkdir -p "$INSTALLED"
  printf 'the user'"'"'s own\n' >"$INSTALLED/Prism.hlp"
  cp "$INSTALLED/Prism.hlp" "$work/own.hlp"
  start_install || return
  expect_failure_box "$DIR_WIN\Prism.hlp"
  for f in uninst.exe Prism.exe; do check "$f removed" test ! -e "$INSTALLED/$f"; done
  check "the user's file stays as it was" cmp "$INSTALLED/Prism.hlp" "$work/own.hlp"
  check "no uninstall key" bash -c "! (cd '$C' && wine reg query '$KEY' $WINE_REG_VIEW >'$C/dl/reg.out' 2>&1)"
  scenario_end
}

scenario_running_copy() {
  # The product runs from where it will be installed: its file can be replaced
  # only once the running copy has been asked to quit.
  scenario_begin null
  mkdir -p "$INSTALLED"
  cp "$product/Prism.exe" "$INSTALLED/Prism.exe"
  (cd "$INSTALLED" && wine Prism.exe >/dev/null 2>&1; echo $? >"$C/dl/copy.rc") &
  drv --class DimensionViewerMain --timeout 30 wait || { fail "running copy"; return; }
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  check "running copy still there at the welcome" drv --class DimensionViewerMain --timeout 0 wait
  drv --caption Install click 6
  check "the install finishes" drv --caption Finished --timeout 120 wait
  check "running copy ended" drv --class DimensionViewerMain --timeout 10 wait-gone
  check "program replaced" cmp "$product/Prism.exe" "$INSTALLED/Prism.exe"
  drv --caption Finished check 1001 0
  drv --caption Finished click 6
  expect_eq "exit code" "$(setup_exit)" 0
  scenario_end
}

# ---- An installation that is there already ----

# Installs the scenario's setup from the welcome to the end, the program unstarted.
install_quietly() {
  rm -f "$C/dl/setup.rc"
  start_setup
  drv --caption Install --timeout 60 click 6 || { fail "welcome dialog"; return 1; }
  drv --caption Finished --timeout 120 check 1001 0 || { fail "finish dialog"; return 1; }
  drv --caption Finished click 6
  expect_eq "first install's exit code" "$(setup_exit)" 0
}

# The product of PRODUCT_DIR is installed whole: every file, a sound uninstaller, the
# uninstall key and the shortcuts, and none of the setup's hidden files left.
complete_installation() {  # complete_installation PRODUCT_DIR
  for f in Prism.exe Prism.hlp ReadMe.txt; do check "$f in place" cmp "$1/$f" "$INSTALLED/$f"; done
  for f in Cube.dim Big.dat; do check "Samples/$f in place" cmp "$1/$f" "$INSTALLED/Samples/$f"; done
  rm -f "$work/check-uninst.exe"
  cp "$INSTALLED/uninst.exe" "$work/check-uninst.exe" 2>/dev/null
  "$gluepack" verify "$work/check-uninst.exe" >"$work/check-verify.out" 2>&1
  check "the uninstaller is sound" grep -q "sound, 9 entries (an uninstaller" "$work/check-verify.out"
  check "uninstall key" bash -c "cd '$C' && wine reg query '$KEY' >'$C/dl/reg.out' 2>&1"
  check "uninstall key names the uninstaller" grep -qF "\"$DIR_WIN\\uninst.exe\"" "$C/dl/reg.out"
  check "uninstaller shortcut" test -f "$PROGRAMS/Velmora Prism Kit/Tools/Uninstall $PRODUCT.lnk"
  check "no set-aside file left" bash -c "! ls -a '$INSTALLED' '$INSTALLED/Samples' | grep -qiE '^~glue[0-9]{2}\.old$'"
}

scenario_two_setups() {
  # A double click too many: the second copy only brings the first one forward and
  # ends, so that the two never write over each other.
  scenario_begin null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  (cd "$C/dl" && wine setup.exe >setup2.log 2>&1; echo $? >"$C/dl/setup2.rc") &
  local i
  for i in $(seq 1 600); do [[ -s $C/dl/setup2.rc ]] && break; sleep 0.1; done
  expect_eq "the second copy ends by itself with 0" "$(cat "$C/dl/setup2.rc" 2>/dev/null)" 0
  drv --caption Install click 6
  if drv --caption Finished --timeout 120 check 1001 0; then
    drv --caption Finished click 6
  else
    fail "finish dialog"
    drv --caption Install answer 1
  fi
  expect_eq "exit code" "$(setup_exit)" 0
  complete_installation "$product"
  scenario_end
}

scenario_reinstall_damaged() {
  # A setup that fails at its last file, run over a complete installation: the
  # rollback puts back every file it had replaced, the uninstaller first of all.
  # The last file's entry is missing (a damaged entry would be found before any
  # file is written), so the failure comes while the files are being replaced.
  local damaged=$work/damaged.exe
  cp "$work/setup.exe" "$damaged"
  python3 "$here/drop_entry.py" "$damaged" File5 Gone5 || { fail "entry renamed"; return; }
  scenario_begin null
  install_quietly || return
  # What an install that never ended would leave, and a file of the user's.
  printf 'left over' >"$INSTALLED/~GLUE02.OLD"
  printf 'left over' >"$INSTALLED/Samples/~glue05.old"
  printf 'the user'"'"'s own' >"$INSTALLED/~GLUE2.OLD"
  cp "$damaged" "$C/dl/setup.exe"
  rm -f "$C/dl/setup.rc"
  start_install || return
  expect_failure_box "$DIR_WIN\\Samples\\Big.dat"
  complete_installation "$product"
  check "the user's file stays" test -f "$INSTALLED/~GLUE2.OLD"
  scenario_end
}

scenario_reinstall_busy() {
  # The installed program is slow to quit (its window goes at once, its process
  # 2 s later): the reinstall waits for its file instead of failing.
  local busy=$work/busy-product
  python3 "$here/make_test_product.py" "$busy" "$busy_exe" \
    "$windows_build/examples/demo/help/Dimension.hlp" --big-mb 1 >/dev/null &&
    "$gluepack" build "$busy/manifest.toml" -o "$work/setup-busy.exe" -q || { fail "busy product"; return; }
  scenario_begin null "$work/setup-busy.exe"
  install_quietly || return
  (cd "$INSTALLED" && wine Prism.exe slow >"$C/dl/busy.log" 2>&1; echo "rc $?" >>"$C/dl/busy.log") &
  drv --class DimensionViewerMain --timeout 30 wait || { fail "the program runs: $(cat "$C/dl/busy.log")"; return; }
  rm -f "$C/dl/setup.rc"
  start_setup
  drv --caption Install --timeout 60 click 6 || { fail "welcome dialog"; return; }
  if drv --caption Finished --timeout 120 check 1001 0; then
    pass "the reinstall finishes"
    drv --caption Finished click 6
  else
    fail "the reinstall finishes"
    drv --caption Install answer 1
  fi
  expect_eq "exit code" "$(setup_exit)" 0
  complete_installation "$busy"
  scenario_end
}

# The welcome dialog's picture: the centre of bitmap 103 or 107, probed in the dialog.
picture_probe() {  # picture_probe CAPTION -> COLORREF hex
  drv --caption "$1" rect 108 'C:\dl\rect.out'
  local left top
  read -r left top _ <"$C/dl/rect.out"
  # The text starts at 110 x 13 dialog units, the picture at 9 x 10, 129 x 190 pixels.
  local x=$(((left * 9 + 55) / 110 + 1 + 64)) y=$(((top * 10 + 6) / 13 + 1 + 95))
  drv --caption "$1" pixel $x $y 'C:\dl\pixel.out'
  cat "$C/dl/pixel.out"
}

near_colour() {  # near_colour COLORREF COLORREF (hex)
  local a=$((16#$1)) b=$((16#$2)) shift d
  for shift in 0 8 16; do
    d=$((((a >> shift) & 255) - ((b >> shift) & 255)))
    [[ ${d#-} -le 48 ]] || return 1
  done
}

# The backdrop painted by backdrop_probe with the test images, read from inside.
probe_backdrop() {  # probe_backdrop "mode256 N" "X Y COLORREF"...
  local name args=()
  for name in blue dimension logo velmora topshadow orange bluewhite whiteblue; do
    cp "$product/$name.bmp" "$C/dl/"
    args+=("C:\\dl\\$name.bmp")
  done
  cp "$probe_exe" "$C/dl/backdrop_probe.exe"
  drv_run backdrop_probe.exe pack 'C:\dl\probe-packed.exe' "${args[@]}" || { fail "probe packed"; return; }
  local points=() line
  for line in "${@:2}"; do points+=("$(cut -d' ' -f1 <<<"$line"),$(cut -d' ' -f2 <<<"$line")"); done
  rm -f "$C/dl/probe.out"
  drv_run probe-packed.exe probe 'C:\dl\probe.out' "${points[@]}"
  expect_eq "probe: palette mode" "$(head -1 "$C/dl/probe.out" 2>/dev/null)" "$1"
  # A palette display may give a colour a neighbouring entry: each channel within 0x30.
  local x y want got
  for line in "${@:2}"; do
    read -r x y want <<<"$line"
    got=$(sed -n "s/^$x $y //p" "$C/dl/probe.out" 2>/dev/null)
    if [[ -n $got ]] && near_colour "$got" "$want"; then
      pass "probe: $x,$y is $got, near $want"
    else
      fail "probe: $x,$y is [$got], expected near $want"
    fi
  done
}

scenario_backdrop() {
  scenario_begin x
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  sleep 0.5
  local shot=$artefacts/welcome.png
  import -window root "$shot"
  # Images at their 1024 x 768 places (a point inside each), bands between them.
  local probes=(
    "DIMENSION 20 20 c00000" "LOGO 900 700 00c000" "VELMORA 20 730 c0c000"
    "TOPSHADOW 700 5 c000c0" "TOPSHADOW-tiled 300 5 c000c0" "ORANGE-over-TOPSHADOW 990 5 00c0c0" "ORANGE 900 50 00c0c0"
    "BLUEWHITE 800 700 804000" "BLUEWHITE-tiled 100 700 804000"
    "WHITEBLUE 1000 100 400080" "WHITEBLUE-tiled 20 100 400080"
    "BLUE-not-drawn-outside-palette-mode 780 600 5680aa"
    "white-top-band 600 50 ffffff" "middle-band 100 300 5680aa" "white-bottom-band 600 745 ffffff")
  local p name x y want
  for p in "${probes[@]}"; do
    read -r name x y want <<<"$p"
    expect_eq "$name at $x,$y" "$(pixel_at "$shot" "$x" "$y" | tr A-F a-f)" "$want"
  done
  expect_eq "welcome picture is bitmap 103" "$(picture_probe Install)" "001D94F7"
  drv --caption Install click 6
  drv --caption Installing --timeout 30 wait
  sleep 0.4
  import -window root "$artefacts/progress.png"
  drv --caption Finished --timeout 120 wait
  import -window root "$artefacts/finish.png"
  drv --caption Finished check 1001 0
  drv --caption Finished click 6
  expect_eq "exit code" "$(setup_exit)" 0
  # Outside palette mode BLUE is not drawn: the band shows where it lies.
  probe_backdrop "mode256 0" "780 600 00AA8056" "20 20 000000C0"
  scenario_end
}

scenario_palette() {
  scenario_begin x8
  export LC_ALL=zh_CN.UTF-8 2>/dev/null
  start_setup
  drv --caption Install --timeout 60 wait || { fail "welcome dialog"; return; }
  expect_eq "welcome text" "$(text Install 108)" "$WELCOME_TEXT"
  drv --caption Install click 6
  # The finish dialog for palette displays: its caption is Chinese (code page 936).
  if drv --caption-hex cdeab3c9 --timeout 120 wait; then
    pass "finish dialog 202"
    expect_eq "finish text" "$(rm -f "$C/dl/text.out"; drv --caption-hex cdeab3c9 read 108 'C:\dl\text.out'; cat "$C/dl/text.out")" "$FINISH_TEXT"
    drv --caption-hex cdeab3c9 check 1001 0
    drv --caption-hex cdeab3c9 click 6
  else
    fail "finish dialog 202"
  fi
  expect_eq "exit code" "$(setup_exit)" 0
  # The slots as the backdrop draws them through its palette; BLUE is drawn here too.
  probe_backdrop "mode256 100" "780 600 00C00000" "20 20 000000C0" "900 700 0000C000" \
    "1000 100 00800040" "600 50 00FFFFFF"
  scenario_end
}

run_scenarios "${scenarios[@]}"
