#!/usr/bin/env bash
# Runs the Windows build's unit test programs (listed one per line in the file
# given) under Wine, in a fresh 32-bit prefix; fails when any of them fails.
set -euo pipefail
list=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -s "$list" ]]; then
  echo "no unit test list at $list: build the windows preset first" >&2
  exit 1
fi
source "$here/wine_session.sh"
wine_session_start
# No window is made: the null driver spares the display.
wine_session_null_display

work="$DRIVE_C/unit"
mkdir -p "$work"
failures=0
while IFS= read -r program; do
  [[ -n "$program" ]] || continue
  name=$(basename "$program")
  cp "$program" "$work/$name"
  rc=0
  # Output through a file: a pipe can stay open after the program has ended.
  (cd "$work" && timeout 300 wine "$name" --gtest_brief=1 >"$work/$name.log" 2>&1) || rc=$?
  tail -n 40 "$work/$name.log"
  if [[ $rc -eq 0 ]]; then
    echo "ok: $name"
  else
    echo "FAIL: $name (exit code $rc)"
    failures=$((failures + 1))
  fi
done <"$list"
wine_session_stop
exit $((failures > 0))
