#!/usr/bin/env bash
# Install benchmark under Wine, run by hand after both presets are built:
#
#   bash bench/install/install_bench.sh [ROUNDS]
#
# Packs a product of about 30 MB taken from files Debian installed here, then, in
# one Wine session with the null display driver, takes turns between
#   install: a full install, timed from the welcome dialog's Finish to the finish
#            dialog (each round in a fresh copy of the prefix);
#   peer:    the Windows build of stream_tool expanding the same compressed entries
#            (their RcBlock streams cut from the setup program) to files;
#   check:   the integrity check the install runs before its first file (every
#            entry's blocks read through), alone, timed by check_timer.
# Both clocks run inside Wine and leave out the start of a Wine process, which
# costs from a few hundredths of a second to more than one on a busy machine: the
# dialog driver posts the click and waits for the finish dialog in one process,
# timing itself and looking every 10 ms; the stream tool expands all entries in
# one process and times its files. Each side keeps its best round; the spread of
# the rounds is shown beside it, the ratio install / peer of the best rounds, and
# the check's share of the install.
set -euo pipefail
rounds=${1:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
gluepack=$root/build/native/tools/gluepack/gluepack
driver=$root/build/windows/tests/wine/dialog_driver.exe
stream_tool=$root/build/windows/tests/interop/stream_tool.exe
check_timer=$root/build/windows/bench/install/check_timer.exe
for f in "$gluepack" "$driver" "$stream_tool" "$check_timer"; do
  [[ -f $f ]] || { echo "install_bench: $f is missing: build both presets" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/glue-install-bench.XXXXXX")
python3 "$root/bench/install/make_bench_product.py" "$work/product" \
  "$root/build/windows/examples/demo/Dimension.exe"
"$gluepack" build "$work/product/manifest.toml" -o "$work/setup.exe" -q 2>/dev/null
"$gluepack" list --json "$work/setup.exe" >"$work/list.json"
mkdir -p "$work/streams"
# The compressed File entries' streams, as the stream tool reads them.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
data = open(work + '/setup.exe', 'rb').read()
for r in json.load(open(work + '/list.json')):
    if r['name'].startswith('File') and r['kind'] == 'compressed':
        with open('%s/streams/%s.rc' % (work, r['name']), 'wb') as f:
            f.write(data[r['dataOffset']:r['dataOffset'] + r['storedSize']])
PY
bytes=$(python3 -c "
import json; print(sum(r['originalSize'] for r in json.load(open('$work/list.json')) if r['name'].startswith('File')))")

source "$root/tests/wine/wine_session.sh"
wine_session_start >/dev/null
wine_session_null_display
template=$WINEPREFIX

install_times=() peer_times=() check_times=()
entries=$(ls "$work/streams" | wc -l)
for round in $(seq 1 "$rounds"); do
  export WINEPREFIX=$work/prefix-$round
  cp -a "$template" "$WINEPREFIX"
  c=$WINEPREFIX/drive_c/bench
  mkdir -p "$c/out"
  cp "$work/setup.exe" "$driver" "$stream_tool" "$check_timer" "$c/"
  cp "$work"/streams/*.rc "$c/"
  cd "$c"
  wine dialog_driver.exe --help >/dev/null 2>&1  # the session's first process starts its services

  (wine setup.exe >/dev/null 2>&1 &)
  wine dialog_driver.exe --caption Install --timeout 60 wait
  wine dialog_driver.exe --caption Install click 6 \
    --then --caption Finished --timeout 300 --poll 10 wait install.txt
  install_times+=("$(cat install.txt)")
  wine dialog_driver.exe --caption Finished check 1001 0 --then --caption Finished click 6

  pairs=()
  for s in *.rc; do pairs+=("$s" "out/${s%.rc}"); done
  wine stream_tool.exe expand "${pairs[@]}" --seconds peer.txt >/dev/null 2>&1
  peer_times+=("$(cat peer.txt)")
  wine check_timer.exe setup.exe check.txt
  check_times+=("$(cat check.txt)")
  cd /
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  echo "round $round: install ${install_times[-1]} s, peer ${peer_times[-1]} s," \
    "check ${check_times[-1]} s" >&2
done
export WINEPREFIX=$template
wine_session_stop

python3 - "$entries" "$bytes" "${install_times[*]}" "${peer_times[*]}" "${check_times[*]}" <<'PY'
import statistics, sys
entries, size = int(sys.argv[1]), float(sys.argv[2])
install = sorted(map(float, sys.argv[3].split()))
peer = sorted(map(float, sys.argv[4].split()))
check = sorted(map(float, sys.argv[5].split()))
def spread(times):
    return 'best %.3f s, median %.3f s, worst %.3f s' % (
        times[0], statistics.median(times), times[-1])
print('product: %.1f MB in File entries, %d compressed; %d rounds' % (size / 1e6, entries, len(install)))
print('install (Finish to finish dialog): %s (%.1f MB/s at best)' % (spread(install), size / 1e6 / install[0]))
print('stream_tool expanding the same entries: %s' % spread(peer))
print('ratio install / peer of the best rounds: %.2f; target at most 1.25' % (install[0] / peer[0]))
print('integrity check before the first file, alone: %s' % spread(check))
print('check / install: %.2f %% of the best rounds, %.2f %% of the medians; target under 3 %%'
      % (100 * check[0] / install[0], 100 * statistics.median(check) / statistics.median(install)))
PY
rm -rf "$work"
