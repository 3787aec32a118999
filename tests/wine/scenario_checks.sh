# Sourced by the scenario scripts: one line per check, "ok" or "FAIL", counted.
#   scenario=NAME; check "what it checks" COMMAND...; fail "what went wrong"
# run_scenarios runs them and ends the script's session.
failures=0
fail() { echo "FAIL [$scenario]: $*"; failures=$((failures + 1)); }
pass() { echo "ok   [$scenario]: $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi
}
expect_eq() {  # expect_eq DESCRIPTION ACTUAL EXPECTED
  if [[ "$2" == "$3" ]]; then pass "$1"; else fail "$1: got [$2], expected [$3]"; fi
}

# Runs scenario_NAME for each name given, ending any scenario that returned before
# its end, then the Wine session and the scratch folder $work; its status says
# whether every check passed.
run_scenarios() {
  for scenario in "$@"; do
    echo "== $scenario"
    "scenario_$scenario"
    [[ $WINEPREFIX == "$template" ]] || scenario_end
  done
  wine_session_stop
  rm -rf "$work"
  echo "$failures failure(s)"
  [[ $failures -eq 0 ]]
}
