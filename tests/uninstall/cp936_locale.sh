# Sourced after wine_session_start by the runs that need code page 936: Wine takes
# the code page from LC_ALL, and maps file names through the Unix locale's
# character set, so the zh_CN.UTF-8 locale is made for this run (from the data of
# the locales package): without it, a name beyond ASCII would not read as code
# page 936 inside Wine.
use_cp936_locale() {
  mkdir -p "$WINE_SESSION_DIR/locale"
  localedef -i zh_CN -f UTF-8 "$WINE_SESSION_DIR/locale/zh_CN.UTF-8" ||
    { echo "cannot make the zh_CN.UTF-8 locale (is the locales package there?)" >&2; return 1; }
  export LOCPATH="$WINE_SESSION_DIR/locale"
  { export LC_ALL=zh_CN.UTF-8; } 2>/dev/null  # bash itself cannot use the new locale
}
