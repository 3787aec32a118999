#!/usr/bin/env bash
# The uninstaller under Wine, in code page 936: confirmation and completion texts,
# what "卸载" removes and what "取消", Escape and Enter leave, an uninstaller run
# from another folder, a product without a Startup shortcut, a running copy, a
# folder name whose double-byte character ends in the byte 0x5C, and the batch
# that removes the uninstaller and its folder after the process has ended.
#   uninstall_wine.sh GLUEPACK SETUP_EXE PROBE_EXE DRIVER_EXE
set -euo pipefail
gluepack=$1 setup_exe=$2 probe_exe=$3 driver_exe=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wine/wine_session.sh"
source "$here/cp936_locale.sh"
wine_session_start

work="$WINE_SESSION_DIR/work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if "$@"; then :; else fail "$*"; fi; }
gone() { [[ ! -e "$1" ]] || fail "still there: $1"; }
there() { [[ -e "$1" ]] || fail "missing: $1"; }

product=GlueTool
folder="Glue Test Tool"
subfolder=Tools
window_class=GlueToolMain
inst="$DRIVE_C/Program Files/$folder"

# Two test products from the same files: with a Startup shortcut, and without ("|").
make_setup() {  # OUT STARTUP_ARGS
  mkdir -p "$work/product"
  cp "$probe_exe" "$work/product/Tool.exe"
  local name
  for name in Tool.hlp ReadMe.txt One.dat Two.dat; do
    for _ in $(seq 40); do printf '%s of the test product\r\n' "$name"; done > "$work/product/$name"
  done
  cat > "$work/product/tool.toml" <<TOML
[product]
name = "$product"
version = "2.5"
folder = "$folder"
subfolder = "$subfolder"
close_window_class = "$window_class"
startup_args = "$2"
uninstall_link_format = "Uninstall %s"
installing_format = "Installing %s"
top_color = "#5680AA"

[[files]]
name = "uninst.exe"
[[files]]
name = "Tool.exe"
source = "Tool.exe"
[[files]]
name = "Tool.hlp"
source = "Tool.hlp"
[[files]]
name = "ReadMe.txt"
source = "ReadMe.txt"
[[files]]
name = "One.dat"
source = "One.dat"
[[files]]
name = "Two.dat"
source = "Two.dat"
TOML
  "$gluepack" build "$work/product/tool.toml" -o "$1" -q
}
make_setup "$work/tool-setup.exe" ""
make_setup "$work/tool-setup-nostartup.exe" "|"

# Functional runs need no X: the null graphics driver. Code page 936 for the texts.
use_cp936_locale || { echo "FAIL: no code page 936"; exit 1; }
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
template="$WINE_SESSION_DIR/template"
cp -a "$WINEPREFIX" "$template"

fresh_prefix() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  cp -a "$template" "$WINEPREFIX"
}

shell_folder() {  # NAME: the Unix path of a Shell Folders value
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
    /v "$1" > "$work/reg.txt" 2>&1
  local value
  value=$(tr -d '\r' < "$work/reg.txt" | sed -n "s/^ *$1 *REG_SZ *//p")
  winepath -u "$value" > "$work/path.txt" 2>/dev/null
  cat "$work/path.txt"
}

key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall\'$product
key_exists() { wine reg query "$key" > "$work/key.txt" 2>&1; }

# An installed product as the installer leaves it: the uninstaller (the setup
# program under its name), the files, the help file's companions that WinHelp
# makes beside it, the shortcuts and the uninstall key.
install_at() {  # WINDOWS_DIR_UNDER_C SETUP
  local dir="$DRIVE_C/$1"
  mkdir -p "$dir/Samples"
  cp "$2" "$dir/uninst.exe"
  cp "$work/product/Tool.exe" "$work/product/Tool.hlp" "$work/product/ReadMe.txt" "$dir/"
  cp "$work/product/One.dat" "$work/product/Two.dat" "$dir/Samples/"
  : > "$dir/Tool.gid"
  : > "$dir/Tool.fts"
  programs=$(shell_folder Programs)
  startup=$(shell_folder Startup)
  menu="$programs/$folder/$subfolder"
  mkdir -p "$menu" "$startup"
  for link in "Uninstall $product" "$product" "$product Help"; do : > "$menu/$link.lnk"; done
  : > "$startup/$product.lnk"
  wine reg add "$key" /v DisplayName /d "$product" /f >/dev/null 2>&1
  wine reg add "$key" /v UninstallString /d "C:\\${1//\//\\}\\uninst.exe" /f >/dev/null 2>&1
}

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
hex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n'; }
confirm_caption=$(hex 卸载)
done_caption=$(hex 完成)
driver() { wine "$work/dialog_driver.exe" "$@" > "$work/driver.out" 2>&1; }
cp "$driver_exe" "$work/dialog_driver.exe"
cp "$probe_exe" "$work/uninstall_probe.exe"

confirm_text=$(gbk "你正在运行的是 $product 卸载程序。

此程序将删除所有由安装程序创建到你电脑中的文件、组件和快捷方式。

如果你不想删除程序，请点击【取消】按钮。"; echo x)
confirm_text=${confirm_text%x}
done_text=$(gbk "卸载程序已成功地从你的电脑中删除了 $product 2.5 软件。

如果你想再次使用此软件，你必须运行安装程序重新安装一次。

点击【确定】按钮以结束。"; echo x)
done_text=${done_text%x}

# Starts the uninstaller at WINDOWS_DIR_UNDER_C in the background (current
# directory on C:); uninstaller_exit waits for it and gives its exit code.
start_name=uninst.exe
start_uninstaller() {
  (cd "$DRIVE_C/$1" && exec wine "$start_name" > "$work/uninst.out" 2>&1) &
  uninstaller_pid=$!
}
uninstaller_exit() {  # sets rc
  rc=0
  wait "$uninstaller_pid" || rc=$?
}

# Confirms, checks both texts, and waits until the batch has done its work.
uninstall_confirmed() {  # WINDOWS_DIR_UNDER_C
  start_uninstaller "$1"
  check driver --caption-hex "$confirm_caption" read 108 'C:\confirm.txt'
  [[ "$(cat "$DRIVE_C/confirm.txt"; echo x)" == "${confirm_text}x" ]] ||
    fail "dialog 301 text: $(od -c "$DRIVE_C/confirm.txt" | head -3)"
  check driver --caption-hex "$confirm_caption" click 1
  check driver --caption-hex "$done_caption" read 108 'C:\done.txt'
  [[ "$(cat "$DRIVE_C/done.txt"; echo x)" == "${done_text}x" ]] ||
    fail "dialog 302 text: $(od -c "$DRIVE_C/done.txt" | head -3)"
  check driver --caption-hex "$done_caption" click 1
  uninstaller_exit
  [[ $rc == 0 ]] || fail "exit code $rc after uninstalling"
  # The batch runs on after the uninstaller has ended.
  timeout 60 wineserver -w || fail "the batch did not end"
}

check_batch() {  # PROGRAM_PATH FOLDER (Windows paths)
  local expected
  expected=$(printf ':Repeat\r\ndel "%s"\r\nif exist "%s" goto Repeat\r\nrmdir "%s"\r\ndelxyw "\\DelUS.bat"\r\n' \
    "$1" "$1" "$2" | iconv -f UTF-8 -t GBK | od -An -tx1)
  [[ -f "$DRIVE_C/DelUS.bat" ]] || { fail "no C:\\DelUS.bat"; return; }
  [[ "$(od -An -tx1 < "$DRIVE_C/DelUS.bat")" == "$expected" ]] ||
    fail "DelUS.bat: $(od -c "$DRIVE_C/DelUS.bat")"
}

# UNINSTALL_SCENARIOS picks scenarios by number (all by default).
wanted() { [[ ${UNINSTALL_SCENARIOS:-123456} == *$1* ]]; }

if wanted 1; then
  echo "== 1: uninstall from the installed folder"
  fresh_prefix
  install_at "Program Files/$folder" "$work/tool-setup.exe"
  uninstall_confirmed "Program Files/$folder"
  for f in uninst.exe Tool.exe Tool.hlp Tool.gid Tool.fts ReadMe.txt Samples/One.dat Samples/Two.dat Samples; do
    gone "$inst/$f"
  done
  gone "$inst"
  gone "$menu"
  gone "$programs/$folder"
  gone "$startup/$product.lnk"
  key_exists && fail "the uninstall key is still there"
  check_batch "C:\\Program Files\\$folder\\uninst.exe" "C:\\Program Files\\$folder"
fi

if wanted 2; then
  echo "== 2: 取消, Escape and Enter leave everything"
  fresh_prefix
  install_at "Program Files/$folder" "$work/tool-setup.exe"
  for way in click key-27 key-13; do
    start_uninstaller "Program Files/$folder"
    if [[ $way == click ]]; then
      check driver --caption-hex "$confirm_caption" click 2
    else
      check wine "$work/uninstall_probe.exe" key "$confirm_caption" "${way#key-}"
    fi
    uninstaller_exit
    [[ $rc == 0 ]] || fail "$way: exit code $rc"
    for f in uninst.exe Tool.exe Tool.hlp Tool.gid ReadMe.txt Samples/One.dat; do there "$inst/$f"; done
    for link in "Uninstall $product" "$product" "$product Help"; do there "$menu/$link.lnk"; done
    there "$startup/$product.lnk"
    key_exists || fail "$way: the uninstall key is gone"
    [[ ! -e "$DRIVE_C/DelUS.bat" ]] || fail "$way: a batch was written"
  done
fi

if wanted 3; then
  echo "== 3: an uninstaller copied to another folder, on a Windows 9x platform"
  fresh_prefix
  # Platform 1: the batch is started through the command interpreter of COMSPEC.
  wine reg add 'HKCU\Software\Wine\AppDefaults\uninst.exe' /v Version /d win98 /f >/dev/null 2>&1
  install_at "Program Files/$folder" "$work/tool-setup.exe"
  other="$DRIVE_C/Other"
  mkdir -p "$other/Samples"
  cp "$work/tool-setup.exe" "$other/uninst.exe"
  printf 'x' > "$other/ReadMe.txt"
  printf 'x' > "$other/Samples/Two.dat"
  printf 'x' > "$other/keep.txt"
  uninstall_confirmed Other
  gone "$other/ReadMe.txt"
  gone "$other/Samples"
  gone "$other/uninst.exe"
  there "$other/keep.txt"
  for f in uninst.exe Tool.exe Tool.hlp ReadMe.txt Samples/One.dat Samples/Two.dat; do there "$inst/$f"; done
  check_batch 'C:\Other\uninst.exe' 'C:\Other'
fi

if wanted 4; then
  echo "== 4: no Startup shortcut; another shortcut keeps the Programs-menu folder"
  fresh_prefix
  install_at "Program Files/$folder" "$work/tool-setup-nostartup.exe"
  : > "$programs/$folder/Other.lnk"
  uninstall_confirmed "Program Files/$folder"
  gone "$inst"
  gone "$menu"
  there "$programs/$folder/Other.lnk"
  there "$startup/$product.lnk"
fi

if wanted 5; then
  echo "== 5: a running copy is asked to quit before files are deleted"
  fresh_prefix
  install_at "Program Files/$folder" "$work/tool-setup.exe"
  (cd "$inst" && exec wine Tool.exe copy "$window_class" 'C:\copy.log' \
    "C:\\Program Files\\$folder\\ReadMe.txt" > "$work/copy.out" 2>&1) &
  copy_pid=$!
  check driver --class "$window_class" wait
  uninstall_confirmed "Program Files/$folder"
  wait "$copy_pid" || fail "the running copy failed"
  [[ "$(cat "$DRIVE_C/copy.log" 2>/dev/null)" == "quit, watched file present: 1" ]] ||
    fail "the running copy: $(cat "$DRIVE_C/copy.log" 2>/dev/null || echo no log)"
  gone "$inst/Tool.exe"
  gone "$inst"
fi

if wanted 6; then
  echo "== 6: double-byte characters ending in 0x5C in the folder's and the uninstaller's names"
  # In code page 936 "淺" is 9C 5C: a search for the last 0x5C that ignores
  # double-byte characters would take the uninstaller's folder to be
  # "...\淺\uninst" + 9C, and nothing would be found there.
  fresh_prefix
  dbcs_folder=淺
  install_at "Program Files/$dbcs_folder" "$work/tool-setup.exe"
  mv "$DRIVE_C/Program Files/$dbcs_folder/uninst.exe" "$DRIVE_C/Program Files/$dbcs_folder/uninst淺.exe"
  start_name="uninst淺.exe"
  uninstall_confirmed "Program Files/$dbcs_folder"
  start_name=uninst.exe
  gone "$DRIVE_C/Program Files/$dbcs_folder/Tool.exe"
  gone "$DRIVE_C/Program Files/$dbcs_folder"
  check_batch "C:\\Program Files\\$dbcs_folder\\uninst淺.exe" "C:\\Program Files\\$dbcs_folder"
fi

wine_session_stop
if [[ $failures -eq 0 ]]; then echo "uninstaller: all scenarios passed"; fi
exit $((failures > 0))
