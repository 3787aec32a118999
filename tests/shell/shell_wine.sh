#!/usr/bin/env bash
# Shell integration under Wine: shortcuts (read back with lnkinfo), the uninstall
# key (read back with reg query), the install directory from ProgramFilesDir, and
# the shutdown of running copies against a test window that counts its WM_QUITs.
# One prefix for the run, the null graphics driver, scenarios in sequence.
set -euo pipefail
probe_exe=$1
window_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wine/wine_session.sh"
wine_session_start
wine_session_null_display

failures=0
ok() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then ok "$1"; else fail "$1: expected [$2], got [$3]"; fi
}
check_lines() {  # check_lines WHAT EXPECTED ACTUAL: the same lines in any order
  check "$1" "$(sort <<<"$2")" "$(sort <<<"$3")"
}

work="$DRIVE_C/probe"
mkdir -p "$work"
cp "$probe_exe" "$work/shell_probe.exe"
cp "$window_exe" "$work/quit_window.exe"

# Output goes to files: reading Wine through a pipe can hang.
probe() {
  # Runs in a command substitution: a failure shows as output that no check expects.
  if (cd "$work" && timeout 60 wine shell_probe.exe "$@" >probe.out 2>probe.err); then
    tr -d '\r' <"$work/probe.out"
  else
    echo "shell_probe $* failed: $(cat "$work/probe.err")" | tee /dev/stderr
  fi
}
reg_query() {  # reg_query KEY [reg query options...]: the output, or "missing"
  local key=$1
  shift
  if (cd "$work" && timeout 60 wine reg query "$key" "$@" >reg.out 2>&1); then
    tr -d '\r' <"$work/reg.out"
  else
    echo missing
  fi
}
unix_path() {
  (cd "$work" && timeout 60 winepath -u "$1" >path.out 2>/dev/null)
  tr -d '\r' <"$work/path.out"
}
shell_folder() {  # a Shell Folders value
  reg_query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
    /v "$1" | awk -F'    ' '/REG_SZ/ {print $NF}'
}
# The lines of lnkinfo that a test looks at, "Name: value" with the padding gone.
link_fields() {
  lnkinfo "$1" >"$work/lnk.out" 2>&1 || { echo "lnkinfo failed"; return; }
  sed -n 's/^[[:space:]]*\(Local path\|Description\|Command line arguments\|Icon location\|Icon index\)[[:space:]]*:[[:space:]]*/\1: /p' \
    "$work/lnk.out"
}

programs_value=$(shell_folder Programs)
programs=$(unix_path "$programs_value")
startup=$(unix_path "$(shell_folder Startup)")
[[ -d "$programs" && -d "$startup" ]] || fail "shell folders not found: [$programs] [$startup]"
install='C:\Program Files\Tool Works'
mkdir -p "$DRIVE_C/Program Files/Tool Works"
touch "$DRIVE_C/Program Files/Tool Works/"{uninst.exe,tool.exe,tool.hlp}
config=(product=Tool version=1.2 "folder=Tool Works" subfolder=Extras
        files=uninst.exe,tool.exe,tool.hlp "dir=$install")

echo "== shortcuts"
out=$(probe "${config[@]}" second=1 create 0 'Uninstall %s' "$install\\uninst.exe" \
  create 0 '%s' "$install\\tool.exe" create 0 '%s Help' "$install\\tool.hlp" \
  args=/min create 1 '%s' "$install\\tool.exe")
check "four shortcuts saved, the one-shot icon switch cleared" \
  "$(printf 'create=1 useSecondIcon=0\n%.0s' 1 2 3 4)" "$out"
menu="$programs/Tool Works/Extras"
check_lines "the uninstaller's shortcut: its target, name and second icon" \
  "Local path: C:\\Program Files\\Tool Works\\uninst.exe
Description: Uninstall Tool
Icon location: C:\\Program Files\\Tool Works\\uninst.exe
Icon index: 1" "$(link_fields "$menu/Uninstall Tool.lnk")"
check_lines "the next shortcut carries no icon location" \
  "Local path: C:\\Program Files\\Tool Works\\tool.exe
Description: Tool
Icon index: 0" "$(link_fields "$menu/Tool.lnk")"
check_lines "the help shortcut" \
  "Local path: C:\\Program Files\\Tool Works\\tool.hlp
Description: Tool Help
Icon index: 0" "$(link_fields "$menu/Tool Help.lnk")"
check_lines "the Startup shortcut with its arguments" \
  "Local path: C:\\Program Files\\Tool Works\\tool.exe
Description: Tool
Command line arguments: /min
Icon index: 0" "$(link_fields "$startup/Tool.lnk")"

out=$(probe "${config[@]}" args= create 1 '%s' "$install\\tool.exe")
check "an empty startup argument text: saved" "create=1 useSecondIcon=0" "$out"
check_lines "an empty startup argument text gives a shortcut without arguments" \
  "Local path: C:\\Program Files\\Tool Works\\tool.exe
Description: Tool
Icon index: 0" "$(link_fields "$startup/Tool.lnk")"

echo "== removal"
out=$(probe "${config[@]}" remove 0 '%s Help' remove 0 '%s')
check "removing two of three Programs-menu shortcuts" "$(printf 'remove=1\nremove=1')" "$out"
[[ ! -e "$menu/Tool Help.lnk" && ! -e "$menu/Tool.lnk" ]] && ok "their files are gone" ||
  fail "removed shortcuts still there"
[[ -d "$menu" && -e "$menu/Uninstall Tool.lnk" ]] && ok "the folders stay while a shortcut is left" ||
  fail "the folders went with shortcuts left in them"
out=$(probe "${config[@]}" remove 0 'Uninstall %s' remove 1 '%s')
check "removing the last Programs-menu shortcut and the Startup one" \
  "$(printf 'remove=1\nremove=1')" "$out"
[[ ! -e "$programs/Tool Works" ]] && ok "the emptied subfolder and folder are removed" ||
  fail "the emptied folders stay: $(ls -R "$programs/Tool Works")"
[[ -d "$programs" && -d "$startup" && ! -e "$startup/Tool.lnk" ]] &&
  ok "the Startup shortcut is gone, the shell folders stay" || fail "Startup removal"

# A folder that holds something else stays.
probe "${config[@]}" create 0 '%s' "$install\\tool.exe" >/dev/null
echo keep >"$programs/Tool Works/notes.txt"
probe "${config[@]}" remove 0 '%s' >/dev/null
[[ -f "$programs/Tool Works/notes.txt" && ! -e "$programs/Tool Works/Extras" ]] &&
  ok "the emptied subfolder goes, a folder holding a file stays" || fail "partial removal"
rm -rf "$programs/Tool Works"

echo "== names and folders that are not used cut or missing"
long_product=ThirtyOneCharacterProductNameXY  # "Uninstall %s" needs 41 characters
long="product=$long_product"
mkdir -p "$programs/Tool Works"
cut_name="$programs/Tool Works/Uninstall ${long_product:0:21}.lnk"
echo keep >"$cut_name"
out=$(probe "${config[@]}" "$long" second=1 create 0 'Uninstall %s' "$install\\uninst.exe" \
  remove 0 'Uninstall %s')
check "a name that does not fit: no shortcut, nothing removed" \
  "$(printf 'create=0 useSecondIcon=0\nremove=0')" "$out"
[[ -f "$cut_name" ]] && ok "the file of the cut name is left alone" || fail "a cut name was deleted"
check "nothing else made" "Uninstall ${long_product:0:21}.lnk" "$(ls "$programs/Tool Works")"
rm -rf "$programs/Tool Works"

folders_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
# Without a folder name the shortcut lies in the Programs folder itself, which is
# not the product's to remove even when it empties.
mkdir -p "$DRIVE_C/menu"
(cd "$work" && wine reg add "$folders_key" /v Programs /d 'C:\menu' /f >/dev/null 2>&1)
out=$(probe "${config[@]}" folder= subfolder= create 0 '%s' "$install\\tool.exe")
check "no folder name: saved in the Programs folder" "create=1 useSecondIcon=0" "$out"
check "no folder name: the link's file" "Tool.lnk" "$(ls "$DRIVE_C/menu")"
out=$(probe "${config[@]}" folder= subfolder= remove 0 '%s')
check "no folder name: removed" "remove=1" "$out"
[[ -d "$DRIVE_C/menu" && -z "$(ls "$DRIVE_C/menu")" ]] &&
  ok "the emptied Programs folder stays" || fail "the Programs folder was removed"
(cd "$work" && wine reg add "$folders_key" /v Programs /d "$programs_value" /f >/dev/null 2>&1)
echo keep >"$DRIVE_C/Tool.lnk"
(cd "$work" && wine reg delete "$folders_key" /v Startup /f >/dev/null 2>&1)
out=$(probe "${config[@]}" create 1 '%s' "$install\\tool.exe" remove 1 '%s')
check "no Startup value: no shortcut, nothing removed" "$(printf 'create=0 useSecondIcon=0\nremove=0')" "$out"
(cd "$work" && wine reg add "$folders_key" /v Startup /d '' /f >/dev/null 2>&1)
out=$(probe "${config[@]}" create 1 '%s' "$install\\tool.exe" remove 1 '%s')
check "an empty Startup value: no shortcut, nothing removed" "$(printf 'create=0 useSecondIcon=0\nremove=0')" "$out"
check "nothing written or deleted at the drive's root" "keep" "$(cat "$DRIVE_C/Tool.lnk")"
rm -f "$DRIVE_C/Tool.lnk"

echo "== uninstall entry"
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall\Tool'
entry_values() {
  reg_query "$uninstall_key" | awk -F'    ' 'NF >= 4 {print $2 "|" $3 "|" $4}'
}
probe "${config[@]}" entry >/dev/null
check_lines "the uninstall key's values, types and data" \
  'DisplayName|REG_SZ|Tool
UninstallString|REG_SZ|"C:\Program Files\Tool Works\uninst.exe"
Publisher|REG_SZ|Velmora Digital Media
URLInfoAbout|REG_SZ|http://www.velmora.com/
DisplayVersion|REG_SZ|1.2
DisplayIcon|REG_SZ|C:\Program Files\Tool Works\uninst.exe,1
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1' "$(entry_values)"
probe "${config[@]}" version=2.0b 'dir=D:\Apps\Tool' files=Uninst.exe,tool.exe entry >/dev/null
check_lines "a second install overwrites the values" \
  'DisplayName|REG_SZ|Tool
UninstallString|REG_SZ|"D:\Apps\Tool\Uninst.exe"
Publisher|REG_SZ|Velmora Digital Media
URLInfoAbout|REG_SZ|http://www.velmora.com/
DisplayVersion|REG_SZ|2.0b
DisplayIcon|REG_SZ|D:\Apps\Tool\Uninst.exe,1
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1' "$(entry_values)"
(cd "$work" && wine reg delete "$uninstall_key" /f >/dev/null 2>&1)
long_dir="dir=C:\\$(printf 'd%.0s' $(seq 1 120))"  # the quoted path needs 136 characters
probe "${config[@]}" "$long_dir" entry >/dev/null
check_lines "paths that do not fit are skipped, the rest is written" \
  'DisplayName|REG_SZ|Tool
Publisher|REG_SZ|Velmora Digital Media
URLInfoAbout|REG_SZ|http://www.velmora.com/
DisplayVersion|REG_SZ|1.2
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1' "$(entry_values)"
probe product= files=uninst.exe "dir=$install" entry >/dev/null
check "an empty product name writes nothing" "missing" \
  "$(reg_query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall' /v DisplayName)"

echo "== running copies"
run_windows() {  # run_windows MODE... : one test window per mode, then the probe's close
  local i pids=() n=0
  for mode in "$@"; do
    n=$((n + 1))
    rm -f "$work/count$n.txt" "$work/ready$n.txt"
    (cd "$work" && exec wine quit_window.exe ProbeQuitWindow "$mode" "count$n.txt" "ready$n.txt" \
      >/dev/null 2>&1) &
    pids+=($!)
    for i in $(seq 1 200); do [[ -e "$work/ready$n.txt" ]] && break; sleep 0.05; done
  done
  elapsed=$(probe class=ProbeQuitWindow close | sed -n 's/^elapsed=//p')
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  counts=""
  for n in $(seq 1 $#); do counts+="$(tr -d '\r\n' <"$work/count$n.txt" 2>/dev/null);"; done
}
in_range() { [[ $1 =~ ^[0-9]+$ ]] && ((${1} >= $2 && ${1} <= $3)); }

out=$(probe class=ProbeQuitWindow close | sed -n 's/^elapsed=//p')
in_range "$out" 0 150 && ok "no window: returns at once (${out} ms)" || fail "no window: ${out} ms"
out=$(probe class=ProbeQuitWindow ownwindow close | tr -d '\r' | tr '\n' ' ')
elapsed=${out##*elapsed=}
elapsed=${elapsed%% *}
[[ $out == ownwindow=1* ]] && in_range "$elapsed" 0 150 &&
  ok "the program's own window of the class is passed over (${elapsed} ms)" ||
  fail "own window: $out"
run_windows quit
check "a window that quits is asked once" "count=1 gaps=;" "$counts"
in_range "$elapsed" 180 700 && ok "one request, one wait (${elapsed} ms)" || fail "one window: ${elapsed} ms"
run_windows quit quit
check "two windows that quit are asked once each" "count=1 gaps=;count=1 gaps=;" "$counts"
in_range "$elapsed" 380 1200 && ok "two requests (${elapsed} ms)" || fail "two windows: ${elapsed} ms"
run_windows ignore
gaps=${counts#count=4 gaps=}
gaps=${gaps%;}
if [[ $counts == count=4\ gaps=* ]]; then ok "a window that stays is asked 4 times"; else fail "stays: $counts"; fi
for gap in ${gaps//,/ }; do
  in_range "$gap" 150 500 && ok "asked again after ${gap} ms" || fail "gap of ${gap} ms"
done
in_range "$elapsed" 780 1800 && ok "then left (${elapsed} ms)" || fail "stays: ${elapsed} ms"

echo "== install directory"
version_key='HKLM\Software\Microsoft\Windows\CurrentVersion'
out=$(probe "folder=Tool Works" installdir)
check "from the prefix's ProgramFilesDir" 'installDirectory=C:\Program Files\Tool Works' "$out"
(cd "$work" && wine reg add "$version_key" /v ProgramFilesDir /t REG_EXPAND_SZ \
  /d '%SystemDrive%\Programs' /f >/dev/null 2>&1)
out=$(probe "folder=Tool Works" installdir)
check "a REG_EXPAND_SZ value is expanded" 'installDirectory=C:\Programs\Tool Works' "$out"
[[ -d "$DRIVE_C/Programs" && ! -e "$DRIVE_C/Programs/Tool Works" ]] &&
  ok "the Program Files folder is made, the install directory is not" || fail "folders made"
out=$(probe folder= installdir)
check "an empty folder name" 'installDirectory=C:\Programs' "$out"
(cd "$work" && wine reg delete "$version_key" /v ProgramFilesDir /f >/dev/null 2>&1)
out=$(probe "folder=Tool Works" installdir)
check "no ProgramFilesDir value" 'installDirectory=C:\Program Files\Tool Works' "$out"

timeout 60 wineserver -w || true
wine_session_stop
echo "failures: $failures"
exit $((failures > 0))
