#!/usr/bin/env bash
# Installs a setup program for real under Wine on an Xvfb display of 1024 x 768,
# driving its dialogs with dialog_driver.exe, and takes a screenshot of each step:
#
#   tools/demo_install.sh SETUP.EXE SHOT_DIR
#
# SHOT_DIR receives welcome.png, progress.png, finish.png and program.png (the
# installed program, started by the finish dialog); then the installed uninstaller
# removes it all again, with uninstaller-backdrop.png, uninstaller-301.png and
# uninstaller-302.png (tools/uninstall_steps.sh). Needs the windows preset built.
# Exit code: the setup program's, or 1 when a step did not come.
set -uo pipefail
if [[ $# -ne 2 || $1 == --help || $1 == -h ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -eq 2 ]] && exit 0 || exit 2
fi
[[ -f $1 ]] || { echo "demo_install: $1: no such file" >&2; exit 1; }
setup_exe=$(realpath "$1")
shots=$(mkdir -p "$2" && realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
driver=$root/build/windows/tests/wine/dialog_driver.exe
[[ -f $driver ]] || { echo "demo_install: $driver is missing: build the windows preset" >&2; exit 1; }

source "$root/tests/wine/wine_session.sh"
wine_session_start >/dev/null || exit 1
mkdir -p "$DRIVE_C/demo"
cp "$setup_exe" "$DRIVE_C/demo/setup.exe"
cp "$driver" "$DRIVE_C/demo/dialog_driver.exe"
cd "$DRIVE_C/demo"

drv() { wine dialog_driver.exe "$@" >>driver.log 2>&1; }
shot() { import -window root "$shots/$1.png" && echo "  $shots/$1.png"; }
step() { echo "demo_install: $*" >&2; }

(wine setup.exe >setup.log 2>&1; echo $? >setup.rc) &
rc=1
if drv --caption Install --timeout 60 wait; then
  sleep 0.5
  step "the welcome dialog over the backdrop"
  shot welcome
  drv --caption Install click 6
  if drv --caption Installing --timeout 30 wait; then
    sleep 0.2
    step "installing"
    shot progress
  fi
  if drv --caption Finished --timeout 120 wait; then
    step "finished"
    shot finish
    drv --caption Finished click 6
    for _ in $(seq 1 300); do [[ -s setup.rc ]] && break; sleep 0.1; done
    rc=$(cat setup.rc 2>/dev/null || echo 1)
    if drv --class DimensionViewerMain --timeout 20 wait; then
      sleep 1
      step "the installed program runs"
      shot program
    fi
    step "installed files:"
    (cd "$DRIVE_C/Program Files" && find . -type f | sed 's/^\./  C:\\Program Files/; s|/|\\|g') >&2
    step "uninstalling with the installed uninstaller"
    source "$root/tools/uninstall_steps.sh"
    if uninstall_with_screenshots "$DRIVE_C/Program Files/Velmora Dimension" "$shots" "$driver"; then
      for shot_name in uninstaller-backdrop uninstaller-301 uninstaller-302; do
        echo "  $shots/$shot_name.png"
      done
      if [[ -e "$DRIVE_C/Program Files/Velmora Dimension" ]]; then
        step "C:\\Program Files\\Velmora Dimension is still there"
        rc=1
      else
        step "C:\\Program Files\\Velmora Dimension is gone, uninstaller and all"
      fi
    else
      rc=1
    fi
  else
    step "the finish dialog did not come"
  fi
else
  step "the welcome dialog did not come"
fi
cd /
wine_session_stop
exit "$rc"
