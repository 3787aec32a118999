# Sourced by the tests that run Windows programs: a throw-away Wine prefix and an
# Xvfb display of our own for one test run, both ended by wine_session_stop.
#
#   source wine_session.sh
#   wine_session_start            # sets WINEPREFIX, DISPLAY, WINE_SESSION_DIR, DRIVE_C
#   (cd "$DRIVE_C/x" && wine prog.exe)
#   wine_session_stop             # also run on exit
#
# wine_session_program_files: "Program Files", or "Program Files (x86)" where a
# 32-bit program installs on a 64-bit prefix; WINE_REG_VIEW: the reg option that
# shows the 32-bit program's registry view.

wine_session_program_files() {
  if [[ ${GLUE_WINEARCH:-win32} == win64 ]]; then echo "Program Files (x86)"; else echo "Program Files"; fi
}
if [[ ${GLUE_WINEARCH:-win32} == win64 ]]; then WINE_REG_VIEW=/reg:32; else WINE_REG_VIEW=; fi

wine_session_free_display() {
  local n
  for n in $(seq 91 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

wine_session_start() {
  WINE_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/glue-wine.XXXXXX")
  export WINEPREFIX="$WINE_SESSION_DIR/prefix"
  # A 32-bit prefix; GLUE_WINEARCH=win64 for a 64-bit one, where 32-bit programs
  # install under "Program Files (x86)" and see the 32-bit registry view.
  export WINEARCH=${GLUE_WINEARCH:-win32}
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME="$WINE_SESSION_DIR/home"
  mkdir -p "$HOME"
  trap wine_session_stop EXIT

  local n
  n=$(wine_session_free_display) || { echo "no free X display" >&2; return 1; }
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  WINE_SESSION_XVFB=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done

  wineboot -i >/dev/null 2>&1
  wineserver -w
  # No window manager: let Wine manage its windows, or closing one stalls.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w

  DRIVE_C="$WINEPREFIX/drive_c"
  # The user's shell folders are links into $HOME; make them real folders of the prefix.
  local link
  for link in "$DRIVE_C"/users/*/*; do
    if [[ -L "$link" ]]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
  export DRIVE_C
}

# Windows, dialogs, timers and messages with no X at all: the null graphics driver,
# for functional runs. Applies to the programs started after it.
wine_session_null_display() {
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  timeout 30 wineserver -w
}

wine_session_stop() {
  trap - EXIT
  if [[ -n "${WINEPREFIX:-}" ]]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  if [[ -n "${WINE_SESSION_XVFB:-}" ]]; then
    kill "$WINE_SESSION_XVFB" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB" 2>/dev/null || true
    WINE_SESSION_XVFB=
  fi
  if [[ -n "${WINE_SESSION_DIR:-}" && -d "$WINE_SESSION_DIR" ]]; then
    rm -rf "$WINE_SESSION_DIR"
  fi
  WINE_SESSION_DIR=
}
