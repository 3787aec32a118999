#!/usr/bin/env bash
# The uninstaller under Wine, in code page 936, on the installer's test product
# installed by the installer itself: the confirmation and completion texts, what
# "卸载" removes and what "取消", Escape and Enter leave, an uninstaller run from
# another folder (as on Windows 9x), a product without a Startup shortcut, running
# copies, double-byte names whose second byte is 0x5C, and the batch that removes
# the uninstaller and its folder after the process has ended, also for accented
# folder names in a Western code page and for a read-only uninstaller; a signed
# setup's install and its unsigned uninstaller. Also a program that is still
# running (waited for, or deleted at the next restart), an upgrade that drops a
# file, and an uninstaller held open by another process (due at the next restart).
#   uninstall_wine.sh GLUEPACK WINDOWS_BUILD_DIR [SCENARIO_NUMBERS]   (default 123456789ABC)
set -euo pipefail
gluepack=$1 windows_build=$2 wanted_scenarios=${3:-123456789ABC}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wine/wine_session.sh"
source "$here/cp936_locale.sh"
wine_session_start

work="$WINE_SESSION_DIR/work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL [$scenario]: $*"; failures=$((failures + 1)); }
check() { if "$@"; then :; else fail "$*"; fi; }
gone() { [[ ! -e "$1" ]] || fail "still there: $1"; }
there() { [[ -e "$1" ]] || fail "missing: $1"; }
scenario=setup

# The installer's test product, and the same product without a Startup shortcut.
product_dir="$work/product"
python3 "$here/../wine/make_test_product.py" "$product_dir" \
  "$windows_build/examples/demo/Dimension.exe" "$windows_build/examples/demo/help/Dimension.hlp" \
  --big-mb 1
sed 's/^startup_args = .*/startup_args = "|"/' "$product_dir/manifest.toml" \
  > "$product_dir/manifest-nostartup.toml"
"$gluepack" build "$product_dir/manifest.toml" -o "$work/setup.exe" -q
"$gluepack" build "$product_dir/manifest-nostartup.toml" -o "$work/setup-nostartup.exe" -q
# Version 2.6 without the help file: ReadMe.txt and Cube.dim move up one place, so
# Cube.dim moves from Samples into the folder.
python3 - "$product_dir/manifest.toml" "$product_dir/manifest-2.6.toml" <<'PY'
import sys
text = open(sys.argv[1]).read()
help_entry = '[[files]]\nname = "Prism.hlp"\nsource = "Prism.hlp"\n\n'
assert help_entry in text
open(sys.argv[2], 'w').write(text.replace(help_entry, '').replace('version = "2.5"', 'version = "2.6"'))
PY
"$gluepack" build "$product_dir/manifest-2.6.toml" -o "$work/setup-2.6.exe" -q
# The product whose program is slow to let go of its file, or keeps it.
busy_dir="$work/busy-product"
python3 "$here/../wine/make_test_product.py" "$busy_dir" \
  "$windows_build/tests/wine/busy_program.exe" "$windows_build/examples/demo/help/Dimension.hlp" \
  --big-mb 1
"$gluepack" build "$busy_dir/manifest.toml" -o "$work/setup-busy.exe" -q
cp "$windows_build/tests/wine/dialog_driver.exe" "$windows_build/tests/uninstall/uninstall_probe.exe" \
  "$windows_build/tests/wine/safety_probe.exe" "$work/"

product="Prism Kit"
pf=$(wine_session_program_files)
folder="Velmora Prism Kit"
window_class=DimensionViewerMain
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall\'$product

# Functional runs need no X: the null graphics driver. Code page 936 for the texts.
use_cp936_locale || { echo "FAIL: no code page 936"; exit 1; }
wine_session_null_display

driver() { wine "$work/dialog_driver.exe" "$@" > "$work/driver.out" 2>&1; }
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
hex() { gbk "$1" | od -An -tx1 | tr -d ' \n'; }
confirm_caption=$(hex 卸载)
done_caption=$(hex 完成)

shell_folder() {  # NAME: the Unix path of a Shell Folders value
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
    /v "$1" > "$work/reg.txt" 2>&1
  local value
  value=$(tr -d '\r' < "$work/reg.txt" | sed -n "s/^ *$1 *REG_SZ *//p")
  winepath -u "$value" > "$work/path.txt" 2>/dev/null
  cat "$work/path.txt"
}
key_exists() { wine reg query "$key" $WINE_REG_VIEW > "$work/key.txt" 2>&1; }

# Installs SETUP with the installer, leaving the program unstarted.
install_product() {  # SETUP
  install_in_session "$1"
  timeout 60 wineserver -w
  rm -rf "$DRIVE_C/dl"
}

# The same, while other programs of the prefix may go on running.
install_in_session() {  # SETUP
  mkdir -p "$DRIVE_C/dl"
  cp "$1" "$DRIVE_C/dl/setup.exe"
  (cd "$DRIVE_C/dl" && exec wine setup.exe > "$work/setup.out" 2>&1) &
  local setup_pid=$! rc=0
  check driver --caption Install --timeout 60 click 6
  check driver --caption Finished --timeout 120 check 1001 0
  check driver --caption Finished click 6
  wait "$setup_pid" || rc=$?
  [[ $rc == 0 ]] || fail "the installer ended with exit code $rc"
}

# Two prefixes to copy from: booted, and with the product installed.
booted="$WINE_SESSION_DIR/booted"
installed="$WINE_SESSION_DIR/installed"
cp -a "$WINEPREFIX" "$booted"
install_product "$work/setup.exe"
cp -a "$WINEPREFIX" "$installed"
programs=$(shell_folder Programs)
startup=$(shell_folder Startup)
inst="$DRIVE_C/$pf/$folder"
menu="$programs/$folder/Tools"
[[ -f "$inst/uninst.exe" && -f "$menu/Uninstall $product.lnk" ]] || fail "the product is not installed"

fresh_prefix() {  # booted|installed
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  cp -a "$WINE_SESSION_DIR/$1" "$WINEPREFIX"
  rm -f "$DRIVE_C/DelUS.bat"
}

expected_text() {  # UTF-8 text -> code page 936 bytes, trailing newlines kept
  local text
  text=$(gbk "$1"; echo x)
  printf '%s' "${text%x}"
}
confirm_text=$(expected_text "你正在运行的是 $product 卸载程序。

此程序将删除所有由安装程序创建到你电脑中的文件、组件和快捷方式。

如果你不想删除程序，请点击【取消】按钮。")
done_text=$(expected_text "卸载程序已成功地从你的电脑中删除了 $product 2.5 软件。

如果你想再次使用此软件，你必须运行安装程序重新安装一次。

点击【确定】按钮以结束。")

# Starts the uninstaller DIR_UNDER_C\NAME in the background, its current
# directory on C:; uninstaller_exit waits for it and sets rc.
start_uninstaller() {  # DIR_UNDER_C [NAME]
  (cd "$DRIVE_C/$1" && exec wine "${2:-uninst.exe}" > "$work/uninst.out" 2>&1) &
  uninstaller_pid=$!
}
uninstaller_exit() {
  rc=0
  wait "$uninstaller_pid" || rc=$?
}

# Confirms, checks both texts and the exit code, and waits for the batch. Dialog
# 302 is closed with "确定", or with Escape when done_by is "escape".
done_by=click
uninstall_confirmed() {  # DIR_UNDER_C [NAME]
  start_uninstaller "$@"
  check driver --caption-hex "$confirm_caption" read 108 'C:\confirm.txt'
  [[ "$(cat "$DRIVE_C/confirm.txt"; echo x)" == "${confirm_text}x" ]] ||
    fail "dialog 301 text: $(od -c "$DRIVE_C/confirm.txt" | head -3)"
  check driver --caption-hex "$confirm_caption" click 1
  check driver --caption-hex "$done_caption" read 108 'C:\done.txt'
  [[ "$(cat "$DRIVE_C/done.txt"; echo x)" == "${done_text}x" ]] ||
    fail "dialog 302 text: $(od -c "$DRIVE_C/done.txt" | head -3)"
  if [[ $done_by == escape ]]; then
    check wine "$work/uninstall_probe.exe" key "$done_caption" 27
    if ! driver --caption-hex "$done_caption" --timeout 10 wait-gone; then
      fail "Escape left dialog 302 open"
      driver --caption-hex "$done_caption" click 1 || true
    fi
  else
    check driver --caption-hex "$done_caption" click 1
  fi
  uninstaller_exit
  [[ $rc == 0 ]] || fail "exit code $rc after uninstalling"
  # The batch runs on after the uninstaller has ended.
  timeout 60 wineserver -w || fail "the batch did not end"
}

# "\DelUS.bat" stays at the drive's root: exactly five CRLF lines, in the code
# page the command interpreter reads it in (936 here, or CHARSET).
check_batch() {  # PROGRAM_PATH FOLDER [CHARSET] (Windows paths, UTF-8 here)
  local expected
  expected=$(printf ':Repeat\r\ndel "%s"\r\nif exist "%s" goto Repeat\r\nrmdir "%s"\r\ndelxyw "\\DelUS.bat"\r\n' \
    "$1" "$1" "$2" | iconv -f UTF-8 -t "${3:-GBK}" | od -An -tx1)
  [[ -f "$DRIVE_C/DelUS.bat" ]] || { fail "no C:\\DelUS.bat"; return; }
  [[ "$(od -An -tx1 < "$DRIVE_C/DelUS.bat")" == "$expected" ]] ||
    fail "DelUS.bat: $(od -c "$DRIVE_C/DelUS.bat")"
}

# On Windows NT the batch lies in a new folder under the Windows folder's Temp and
# removes itself and that folder last: no batch is left anywhere on the drive.
no_batch_left() {
  local left
  left=$(find "$DRIVE_C" -iname 'DelUS.bat' 2>/dev/null; find "$DRIVE_C/windows/temp" -maxdepth 1 -iname 'GlueRemoval-*' 2>/dev/null)
  [[ -z $left ]] || fail "left behind: $left"
}
pending_removals() {  # the paths due for deletion at the next restart, one a line
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations > "$work/pending.txt" 2>&1 || true
  tr -d '\r' < "$work/pending.txt" | sed -n 's/.*REG_MULTI_SZ *//p' | sed 's/\\0/\n/g'
}

installed_files=(uninst.exe Prism.exe Prism.hlp ReadMe.txt Samples/Cube.dim Samples/Big.dat)
# WinHelp leaves these beside a help file it has shown.
help_companions() { : > "$1/Prism.gid"; : > "$1/Prism.fts"; }

wanted() { [[ $wanted_scenarios == *$1* ]]; }

if wanted 1; then
  scenario=1
  echo "== 1: uninstall from the installed folder"
  fresh_prefix installed
  help_companions "$inst"
  uninstall_confirmed "$pf/$folder"
  for f in "${installed_files[@]}" Prism.gid Prism.fts Samples; do gone "$inst/$f"; done
  gone "$inst"
  for link in "Uninstall $product" "$product" "$product Help"; do gone "$menu/$link.lnk"; done
  gone "$menu"
  gone "$programs/$folder"
  there "$programs"
  gone "$startup/$product.lnk"
  key_exists && fail "the uninstall key is still there"
  no_batch_left
  [[ -z "$(pending_removals)" ]] || fail "removals at restart: $(pending_removals)"
fi

if wanted 2; then
  scenario=2
  echo "== 2: 取消, Escape and Enter (the default button) leave everything"
  fresh_prefix installed
  for way in click key-27 key-13; do
    start_uninstaller "$pf/$folder"
    if [[ $way == click ]]; then
      # While it runs, its file cannot be moved aside (and another put in its place).
      check driver --caption-hex "$confirm_caption" wait
      rm -f "$DRIVE_C/move.log"
      (cd "$DRIVE_C" && wine "$work/safety_probe.exe" move "C:\\$pf\\$folder\\uninst.exe" \
        "C:\\$pf\\$folder\\aside.exe" 'C:\move.log' > /dev/null 2>&1)
      [[ "$(cat "$DRIVE_C/move.log" 2>/dev/null)" == refused ]] ||
        fail "moving the running uninstaller's file: $(cat "$DRIVE_C/move.log" 2>/dev/null)"
      [[ -e "$inst/aside.exe" ]] && mv "$inst/aside.exe" "$inst/uninst.exe"
      check driver --caption-hex "$confirm_caption" click 2
    else
      check wine "$work/uninstall_probe.exe" key "$confirm_caption" "${way#key-}"
    fi
    uninstaller_exit
    [[ $rc == 0 ]] || fail "$way: exit code $rc"
    for f in "${installed_files[@]}"; do there "$inst/$f"; done
    for link in "Uninstall $product" "$product" "$product Help"; do there "$menu/$link.lnk"; done
    there "$startup/$product.lnk"
    key_exists || fail "$way: the uninstall key is gone"
    [[ ! -e "$DRIVE_C/DelUS.bat" ]] || fail "$way: a batch was written"
  done
fi

if wanted 3; then
  scenario=3
  echo "== 3: an uninstaller copied to another folder, on a Windows 9x platform"
  fresh_prefix installed
  # Platform 1: the batch is started through the command interpreter of COMSPEC.
  wine reg add 'HKCU\Software\Wine\AppDefaults\uninst.exe' /v Version /d win98 /f >/dev/null 2>&1
  # A folder whose name the command interpreter would expand: the batch must not
  # take it for C:\Other and delete the program there.
  other="$DRIVE_C/Other%x%"
  mkdir -p "$other/Samples" "$DRIVE_C/Other"
  cp "$inst/uninst.exe" "$other/uninst.exe"
  printf 'x' > "$DRIVE_C/Other/uninst.exe"
  printf 'x' > "$other/ReadMe.txt"
  printf 'x' > "$other/Samples/Big.dat"
  printf 'x' > "$other/keep.txt"
  uninstall_confirmed 'Other%x%'
  gone "$other/ReadMe.txt"
  gone "$other/Samples"
  gone "$other/uninst.exe"
  there "$other/keep.txt"
  there "$DRIVE_C/Other/uninst.exe"
  for f in "${installed_files[@]}"; do there "$inst/$f"; done
  check_batch 'C:\Other%%x%%\uninst.exe' 'C:\Other%%x%%'
fi

if wanted 4; then
  scenario=4
  echo "== 4: no Startup shortcut; another shortcut keeps the Programs-menu folder; Escape closes 302"
  fresh_prefix booted
  install_product "$work/setup-nostartup.exe"
  [[ ! -e "$startup/$product.lnk" ]] || fail "the installer made a Startup shortcut"
  mkdir -p "$startup"
  printf 'made by hand' > "$startup/$product.lnk"
  printf 'another product' > "$programs/$folder/Other.lnk"
  done_by=escape
  uninstall_confirmed "$pf/$folder"
  done_by=click
  gone "$inst"
  gone "$menu"
  there "$programs/$folder/Other.lnk"
  there "$startup/$product.lnk"
  key_exists && fail "the uninstall key is still there"
fi

if wanted 5; then
  scenario=5
  echo "== 5: running copies are asked to quit before files are deleted"
  fresh_prefix installed
  # The installed program itself, whose file cannot go while it runs, and a probe
  # of the same window class that notes whether the files were still there.
  (cd "$inst" && exec wine Prism.exe > "$work/prism.out" 2>&1) &
  prism_pid=$!
  (cd "$DRIVE_C" && exec wine "$work/uninstall_probe.exe" copy "$window_class" 'C:\copy.log' \
    "C:\\$pf\\$folder\\ReadMe.txt" > "$work/copy.out" 2>&1) &
  copy_pid=$!
  check driver --class "$window_class" wait
  sleep 0.5  # both windows are up
  uninstall_confirmed "$pf/$folder"
  wait "$prism_pid" || fail "the running program failed"
  wait "$copy_pid" || fail "the running probe failed"
  [[ "$(cat "$DRIVE_C/copy.log" 2>/dev/null)" == "quit, watched file present: 1" ]] ||
    fail "the running probe: $(cat "$DRIVE_C/copy.log" 2>/dev/null || echo no log)"
  gone "$inst/Prism.exe"
  gone "$inst"
fi

if wanted 6; then
  scenario=6
  echo "== 6: double-byte names whose second byte is 0x5C, in the folder and the uninstaller"
  # In code page 936 "淺" is 9C 5C: a search for the last 0x5C that ignores
  # double-byte characters would take the folder of "...\淺\uninst淺.exe" to be
  # "...\淺\uninst" + 9C, and nothing would be found there.
  fresh_prefix installed
  dbcs="Program Files/淺"
  mv "$inst" "$DRIVE_C/$dbcs"
  mv "$DRIVE_C/$dbcs/uninst.exe" "$DRIVE_C/$dbcs/uninst淺.exe"
  help_companions "$DRIVE_C/$dbcs"
  uninstall_confirmed "$dbcs" uninst淺.exe
  gone "$DRIVE_C/$dbcs/Prism.exe"
  gone "$DRIVE_C/$dbcs/Prism.gid"
  gone "$DRIVE_C/$dbcs"
  no_batch_left
fi

if wanted 7; then
  scenario=7
  echo "== 7: accented folder names in a Western code page (ANSI 1252, OEM 437)"
  # The command interpreter reads a batch in the OEM code page: "é" is E9 in the
  # ANSI code page but 82 in the OEM one, and "€" (ANSI 80) has no OEM character, so
  # the batch names that path's short form.
  fresh_prefix installed
  localedef -i en_US -f UTF-8 "$LOCPATH/en_US.UTF-8" || fail "cannot make the en_US.UTF-8 locale"
  { export LC_ALL=en_US.UTF-8; } 2>/dev/null
  # Windows 9x: the batch at the drive's root, whose lines are checked; Windows NT:
  # the batch in a folder of its own, which it removes with itself.
  for platform in win98 nt; do
    if [[ $platform == win98 ]]; then
      wine reg add 'HKCU\Software\Wine\AppDefaults\uninst.exe' /v Version /d win98 /f >/dev/null 2>&1
    else
      wine reg delete 'HKCU\Software\Wine\AppDefaults\uninst.exe' /f >/dev/null 2>&1
    fi
    for dir in "Prism Café" "Prism €uro"; do
      cp -a "$inst" "$DRIVE_C/Program Files/$dir"
      rm -f "$DRIVE_C/DelUS.bat"
      # Code page 1252 shows the dialogs' Chinese captions as "??": they are answered
      # in turn, 301 and then 302.
      start_uninstaller "Program Files/$dir"
      check wine "$work/uninstall_probe.exe" answer 1 1
      uninstaller_exit
      [[ $rc == 0 ]] || fail "$platform, $dir: exit code $rc after uninstalling"
      timeout 60 wineserver -w || fail "$platform, $dir: the batch did not end"
      gone "$DRIVE_C/Program Files/$dir"
      if [[ $platform == nt ]]; then
        no_batch_left
      elif [[ $dir == "Prism Café" ]]; then
        check_batch "C:\\Program Files\\$dir\\uninst.exe" "C:\\Program Files\\$dir" CP437
      fi
    done
    [[ $platform == win98 ]] || continue
    # Lines 2 to 4 name the short forms: plain ASCII, never a '?'.
    lines=()
    [[ -f "$DRIVE_C/DelUS.bat" ]] && mapfile -t lines < <(tr -d '\r' < "$DRIVE_C/DelUS.bat")
    short=${lines[1]:-}
    short=${short#del \"}
    short=${short%\"}
    [[ ${#lines[@]} == 5 && $short =~ ^C:(\\[A-Za-z0-9_~.]+)+$ && ${lines[2]} == "if exist \"$short\" goto Repeat" &&
       ${lines[3]} == "rmdir \"${short%\\*}\"" ]] || fail "short forms: ${lines[*]}"
  done
  { export LC_ALL=zh_CN.UTF-8; } 2>/dev/null
fi

if wanted 8; then
  scenario=8
  echo "== 8: a read-only uninstaller"
  # del cannot delete a read-only file: the batch would loop for ever.
  fresh_prefix installed
  (cd "$DRIVE_C" && exec wine cmd /c attrib +r "C:\\$pf\\$folder\\uninst.exe" \
    > "$work/attrib.out" 2>&1)
  [[ $(stat -c %A "$inst/uninst.exe") != *w* ]] || fail "attrib +r left the file writable"
  # uninstall_confirmed fails when a process of the prefix (the batch) is still running.
  uninstall_confirmed "$pf/$folder"
  gone "$inst"
fi

if wanted 9; then
  scenario=9
  echo "== 9: a program still running: waited for a few seconds, else deleted at the restart"
  pending_key='HKLM\System\CurrentControlSet\Control\Session Manager'
  # The paths under Program Files in the restart's list, one a line, in its order.
  pending_paths() {
    wine reg query "$pending_key" /v PendingFileRenameOperations > "$work/pending.txt" 2>&1 || true
    tr -d '\r' < "$work/pending.txt" | sed -n 's/.*REG_MULTI_SZ *//p' | sed 's/\\0/\n/g' |
      sed -n 's/^\\??\\C:\\Program Files\\//p'
  }
  for mode in slow stay; do
    fresh_prefix booted
    install_product "$work/setup-busy.exe"
    (cd "$inst" && exec wine Prism.exe "$mode" > "$work/busy.out" 2>&1) &
    busy_pid=$!
    check driver --class "$window_class" wait
    start_uninstaller "Program Files/$folder"
    check driver --caption-hex "$confirm_caption" click 1
    check driver --caption-hex "$done_caption" --timeout 60 click 1
    uninstaller_exit
    [[ $rc == 0 ]] || fail "$mode: exit code $rc after uninstalling"
    key_exists && fail "$mode: the uninstall key is still there"
    pending_paths > "$work/pending-paths.txt"
    if [[ $mode == slow ]]; then
      # Its window went at once and its process 2 s later: the file is gone now.
      gone "$inst/Prism.exe"
      [[ -s "$work/pending-paths.txt" ]] && fail "slow: left for the restart: $(cat "$work/pending.txt")"
      wait "$busy_pid" || true
    else
      there "$inst/Prism.exe"
      # The file, then its folder (which goes only once it is empty).
      [[ "$(tr '\n' '|' < "$work/pending-paths.txt")" == "Velmora Prism Kit\\Prism.exe|Velmora Prism Kit|" ]] ||
        fail "stay: pending deletions: $(cat "$work/pending.txt")"
      for _ in $(seq 1 300); do [[ -e "$inst/uninst.exe" ]] || break; sleep 0.1; done
      gone "$inst/uninst.exe"
      # Installed again before the restart (Wine restarts with its next session:
      # the program keeps this one): the restart must not delete the new files.
      install_in_session "$work/setup-busy.exe"
      # (The program's old file, set aside while it runs, may wait for the restart.)
      ! pending_paths | grep -qxF -e "Velmora Prism Kit\\Prism.exe" -e "Velmora Prism Kit" ||
        fail "stay: deletions of the reinstalled product still pending: $(cat "$work/pending.txt")"
      there "$inst/Prism.exe"
      kill "$busy_pid" 2>/dev/null
      wait "$busy_pid" 2>/dev/null || true
      timeout 60 wineserver -w || fail "stay: the reinstall's programs did not end"
      rm -rf "$DRIVE_C/dl"
      continue
    fi
    timeout 60 wineserver -w || fail "$mode: the batch did not end"
    for f in uninst.exe Prism.hlp ReadMe.txt Samples; do gone "$inst/$f"; done
  done
fi

if wanted A; then
  scenario=A
  echo "== A: an upgrade that drops a file and moves another leaves no trace of them"
  fresh_prefix booted
  install_product "$work/setup.exe"
  help_companions "$inst"
  printf 'the user'"'"'s own' > "$inst/Notes.txt"
  install_product "$work/setup-2.6.exe"
  for f in Prism.hlp Prism.gid Prism.fts Samples/Cube.dim; do gone "$inst/$f"; done
  for f in uninst.exe Prism.exe ReadMe.txt Cube.dim Samples/Big.dat Notes.txt; do there "$inst/$f"; done
  cmp -s "$product_dir/Cube.dim" "$inst/Cube.dim" || fail "Cube.dim is not the product's"
  gone "$menu/$product Help.lnk"
  for link in "Uninstall $product" "$product"; do there "$menu/$link.lnk"; done
  rm "$inst/Notes.txt"
  # The uninstaller now is version 2.6's.
  saved_done_text=$done_text
  done_text=${done_text/2.5/2.6}
  uninstall_confirmed "Program Files/$folder"
  done_text=$saved_done_text
  gone "$inst"
  gone "$programs/$folder"
fi


if wanted B; then
  scenario=B
  echo "== B: a signed setup installs, and its uninstaller is unsigned and removes everything"
  openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 30 \
    -nodes -subj "/CN=Test Vendor" > "$work/openssl.out" 2>&1 || fail "no certificate"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "$product" \
    -in "$work/setup.exe" -out "$work/signed.exe" > "$work/sign.out" 2>&1 || fail "not signed"
  check osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" > "$work/sign.out" 2>&1
  fresh_prefix booted
  install_product "$work/signed.exe"
  for f in Prism.exe Prism.hlp ReadMe.txt; do check cmp "$product_dir/$f" "$inst/$f"; done
  for f in Cube.dim Big.dat; do check cmp "$product_dir/$f" "$inst/Samples/$f"; done
  # The uninstaller's image is the signed one with the checksum and the security
  # entry cleared, and nothing else changed.
  "$gluepack" list --json "$work/signed.exe" > "$work/signed.json" || fail "signed setup not listed"
  check python3 - "$work/signed.exe" "$inst/uninst.exe" "$work/signed.json" <<'PY'
import json, sys
signed, uninstaller = (open(p, "rb").read() for p in sys.argv[1:3])
main = json.load(open(sys.argv[3]))[0]
assert main["name"] == "MAIN" and main["dataOffset"] == 0, main
size = main["storedSize"]
optional = int.from_bytes(signed[0x3C:0x40], "little") + 24
checksum, security = optional + 64, optional + 128
assert signed[security:security + 8] != bytes(8), "the setup is not signed"
assert uninstaller[checksum:checksum + 4] == bytes(4), "checksum kept"
assert uninstaller[security:security + 8] == bytes(8), "security entry kept"
rest = lambda image: (image[:checksum] + image[checksum + 4:security] + image[security + 8:size])
assert rest(uninstaller) == rest(signed), "the image differs elsewhere"
PY
  "$gluepack" verify "$inst/uninst.exe" > "$work/verify.out" 2>&1 || true
  check grep -q "sound, 9 entries (an uninstaller" "$work/verify.out"
  grep -q signed "$work/verify.out" && fail "the uninstaller is taken for signed"
  uninstall_confirmed "Program Files/$folder"
  for f in "${installed_files[@]}"; do gone "$inst/$f"; done
  gone "$inst"
  gone "$programs/$folder"
  gone "$startup/$product.lnk"
  key_exists && fail "the uninstall key is still there"
fi

if wanted C; then
  scenario=C
  echo "== C: an uninstaller held open by another process goes at the next restart"
  fresh_prefix installed
  wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
  rm -f "$DRIVE_C/hold.log"
  (cd "$DRIVE_C" && exec wine "$work/safety_probe.exe" hold "C:\\$pf\\$folder\\uninst.exe" \
    120 'C:\hold.log' > "$work/hold.out" 2>&1) &
  holder_pid=$!
  for _ in $(seq 1 300); do [[ -s "$DRIVE_C/hold.log" ]] && break; sleep 0.1; done
  [[ "$(cat "$DRIVE_C/hold.log" 2>/dev/null)" == held ]] || fail "the uninstaller is not held open"
  start_uninstaller "$pf/$folder"
  check driver --caption-hex "$confirm_caption" click 1
  check driver --caption-hex "$done_caption" click 1
  uninstaller_exit
  [[ $rc == 0 ]] || fail "exit code $rc after uninstalling"
  # While it tries: one batch, in a new folder under the Windows folder's Temp (its
  # rights, SYSTEM and Administrators only, Wine does not keep).
  mapfile -t batches < <(find "$DRIVE_C" -iname 'DelUS.bat' 2>/dev/null)
  [[ ${#batches[@]} == 1 && ${batches[0]} == "$DRIVE_C/windows/temp/GlueRemoval-"*/DelUS.bat ]] ||
    fail "batches: ${batches[*]}"
  if [[ ${#batches[@]} == 1 ]]; then
    batch_folder=$(dirname "${batches[0]}")
    # The tries end after about a minute, and the batch removes its folder.
    for _ in $(seq 1 180); do [[ -e "$batch_folder" ]] || break; sleep 1; done
    gone "$batch_folder"
  fi
  there "$inst/uninst.exe"
  # Paths due at restart as the system keeps them, with or without the "\??\" prefix.
  pending_removals | sed 's/^\\??\\//' > "$work/pending.lines"
  for path in "C:\\$pf\\$folder\\uninst.exe" "C:\\$pf\\$folder"; do
    grep -qxF "$path" "$work/pending.lines" || fail "not due at restart: $path ($(tr '\n' '|' < "$work/pending.lines"))"
  done
  gone "$inst/Prism.exe"
  wait "$holder_pid" || true
  no_batch_left
fi

wine_session_stop
if [[ $failures -eq 0 ]]; then echo "uninstaller: all scenarios passed"; fi
exit $((failures > 0))
