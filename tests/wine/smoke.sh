#!/usr/bin/env bash
# The setup program starts and ends by itself under Wine under an installer's
# name. Under an uninstaller's name it waits for its confirmation dialog: those
# runs are tests/uninstall/uninstall_wine.sh.
set -euo pipefail
setup_exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_session.sh"
wine_session_start

failures=0
run_as() {
  local name=$1
  mkdir -p "$DRIVE_C/smoke"
  cp "$setup_exe" "$DRIVE_C/smoke/$name"
  local rc=0
  (cd "$DRIVE_C/smoke" && timeout 60 wine "$name") || rc=$?
  if [[ $rc -eq 0 ]]; then
    echo "ok: $name ran and ended with exit code 0"
  else
    echo "FAIL: $name ended with exit code $rc"
    failures=$((failures + 1))
  fi
}
run_as setup.exe
timeout 60 wineserver -w || true
wine_session_stop
exit $failures
