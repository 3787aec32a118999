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
#            (their RcBlock streams cut from the setup program) to files, one
#            process per entry.
# Each side keeps its best round. Both are also shown less the start-up time of
# the Wine processes they need (measured in the same session), and the ratio
# install / peer is printed for both.
set -euo pipefail
rounds=${1:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
gluepack=$root/build/native/tools/gluepack/gluepack
driver=$root/build/windows/tests/wine/dialog_driver.exe
stream_tool=$root/build/windows/tests/interop/stream_tool.exe
for f in "$gluepack" "$driver" "$stream_tool"; do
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
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 30 wineserver -w
template=$WINEPREFIX

now() { date +%s.%N; }
best() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

install_times=() peer_times=() start_times=()
entries=$(ls "$work/streams" | wc -l)
for round in $(seq 1 "$rounds"); do
  export WINEPREFIX=$work/prefix-$round
  cp -a "$template" "$WINEPREFIX"
  c=$WINEPREFIX/drive_c/bench
  mkdir -p "$c/out"
  cp "$work/setup.exe" "$driver" "$stream_tool" "$c/"
  cp "$work"/streams/*.rc "$c/"
  cd "$c"
  wine dialog_driver.exe --help >/dev/null 2>&1  # the session's first process starts its services

  # Wine's start-up of one small process, as the peer and the driver pay it.
  t0=$(now)
  for _ in 1 2 3; do wine stream_tool.exe >/dev/null 2>&1 || true; done
  start_times+=("$(python3 -c "print(($(now) - $t0) / 3)")")

  (wine setup.exe >/dev/null 2>&1 &)
  wine dialog_driver.exe --caption Install --timeout 60 wait
  t0=$(now)
  wine dialog_driver.exe --caption Install click 6
  wine dialog_driver.exe --caption Finished --timeout 300 wait
  install_times+=("$(python3 -c "print($(now) - $t0)")")
  wine dialog_driver.exe --caption Finished check 1001 0
  wine dialog_driver.exe --caption Finished click 6

  t0=$(now)
  for s in *.rc; do wine stream_tool.exe expand "$s" "out/${s%.rc}" >/dev/null 2>&1; done
  peer_times+=("$(python3 -c "print($(now) - $t0)")")
  cd /
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  echo "round $round: install ${install_times[-1]} s, peer ${peer_times[-1]} s" >&2
done
export WINEPREFIX=$template
wine_session_stop

install=$(best "${install_times[@]}")
peer=$(best "${peer_times[@]}")
start=$(best "${start_times[@]}")
python3 - "$install" "$peer" "$start" "$entries" "$bytes" <<'PY'
import sys
install, peer, start, entries, size = map(float, sys.argv[1:])
# The install's clock runs across two driver processes (the click and the wait).
install_net = install - 2 * start
peer_net = peer - entries * start
print('product: %.1f MB in File entries, %d compressed' % (size / 1e6, entries))
print('Wine process start-up: %.3f s' % start)
print('install (Finish to finish dialog): %.3f s, less start-ups %.3f s (%.1f MB/s)'
      % (install, install_net, size / 1e6 / install_net))
print('stream_tool expanding the same entries: %.3f s, less start-ups %.3f s' % (peer, peer_net))
print('ratio install / peer: %.2f (less start-ups %.2f); target at most 1.25'
      % (install / peer, install_net / peer_net))
PY
rm -rf "$work"
