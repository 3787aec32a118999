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
  for try in 1 2; do
    rc=0
    # Output through a file: a pipe can stay open after the program has ended.
    (cd "$work" && timeout 300 wine "$name" --gtest_brief=1 >"$work/$name.log" 2>&1) || rc=$?
    # Wine's own server can drop its client on a busy machine ("wine client error"):
    # that says nothing of the program, which runs once more in a fresh server.
    if [[ $rc -ne 0 && $try -eq 1 ]] && grep -q '^wine client error' "$work/$name.log"; then
      echo "note: $name: Wine's server dropped it; run again"
      timeout 20 wineserver -k >/dev/null 2>&1 || true
      timeout 20 wineserver -w >/dev/null 2>&1 || true
      continue
    fi
    break
  done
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
