#!/usr/bin/env bash
# Install benchmark under Wine against makensis installers, run by hand after both
# presets are built (it needs makensis: apt-get install -y nsis):
#
#   bash bench/install/install_bench.sh [ROUNDS]
#
# Two products of about 30 MB from files Debian installed here (make_bench_product.py):
# "bench", large files of mixed kinds, and "mixed", a text tar, a PE tar and a tar
# of files compressed already. For each, round by round in one Wine session (the
# null display driver, a fresh copy of the prefix each round), in an order that
# turns each round, run_timed.exe times
#   ours:      a full install with the setup program, from the welcome dialog's
#              Finish to the finish dialog, with its phases;
#   baseline:  the same with another gluepack's setup (BASELINE_GLUEPACK=path, and
#              BASELINE_OPTIONS for its build; left out when not set);
#   nsis-zlib, nsis-lzma: makensis installers of the same files (the default zlib,
#              and SetCompressor /SOLID lzma) run silently (/S /D=...), from process
#              start to exit;
#   expand:    stream_tool expanding the entries our setup compresses, in one process;
#   copy:      CopyFile of the product's files, the floor;
#   check:     the integrity check our install runs before its first file (every
#              entry's blocks read through, nothing expanded), alone, timed by
#              check_timer.exe: its ratio to ours is its share of the install.
# Then, once a round, stream_tool and CopyFile on each entry alone of a setup that
# compresses every file that shrinks: what compressing each kind costs in install
# time against what it saves in download (ENTRIES=0 leaves this out). Prints
# medians, best rounds and, for each contender, the median of its per-round ratios
# to ours, and the phases of ours file by file. PRODUCTS="mixed" runs one product,
# POLL_MS sets how often run_timed looks at the windows (default 2), GLUEPACK=path
# measures another build of gluepack as ours.
set -euo pipefail
rounds=${1:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
gluepack=${GLUEPACK:-$root/build/native/tools/gluepack/gluepack}
timer=$root/build/windows/bench/install/run_timed.exe
stream_tool=$root/build/windows/tests/interop/stream_tool.exe
check_timer=$root/build/windows/bench/install/check_timer.exe
program=$root/build/windows/examples/demo/Dimension.exe
for f in "$gluepack" "$timer" "$stream_tool" "$check_timer" "$program"; do
  [[ -f $f ]] || { echo "install_bench: $f is missing: build both presets" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "install_bench: makensis is missing: apt-get install -y nsis" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/glue-install-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
products=${PRODUCTS:-bench mixed}

# Cuts the compressed File entries' streams out of a setup program, as the stream
# tool reads them: DIR/FileN.rc, and DIR/sizes (name original stored kind).
cut_streams() {
  local setup=$1 dir=$2
  mkdir -p "$dir"
  "$gluepack" list --json "$setup" >"$dir/list.json"
  python3 - "$setup" "$dir" <<'PY'
import json, sys
setup, out = sys.argv[1:]
data = open(setup, 'rb').read()
with open(out + '/sizes', 'w') as sizes:
    for r in json.load(open(out + '/list.json')):
        if not r['name'].startswith('File'):
            continue
        print(r['name'], r['originalSize'], r['storedSize'], r['kind'], file=sizes)
        if r['kind'] == 'compressed':
            with open('%s/%s.rc' % (out, r['name']), 'wb') as f:
                f.write(data[r['dataOffset']:r['dataOffset'] + r['storedSize']])
PY
}

for p in $products; do
  d=$work/$p
  python3 "$root/bench/install/make_bench_product.py" "$d/product" "$program" \
    $([[ $p == mixed ]] && echo --mixed)
  "$gluepack" build "$d/product/manifest.toml" -o "$d/ours.exe" >"$d/summary.txt" 2>/dev/null
  "$gluepack" build "$d/product/manifest.toml" -o "$d/all.exe" --min-saving 0 -q 2>/dev/null
  if [[ -n ${BASELINE_GLUEPACK:-} ]]; then
    "$BASELINE_GLUEPACK" build "$d/product/manifest.toml" -o "$d/baseline.exe" -q \
      ${BASELINE_OPTIONS:-} 2>/dev/null
  fi
  (cd "$d/product" && makensis -V1 zlib.nsi && makensis -V1 lzma.nsi) >/dev/null
  mv "$d/product/nsis-zlib.exe" "$d/product/nsis-lzma.exe" "$d/"
  cut_streams "$d/ours.exe" "$d/streams"
  cut_streams "$d/all.exe" "$d/entries"
  # The product's files in the setup program's order, for the copy floor.
  python3 -c "
import tomllib, sys
m = tomllib.load(open('$d/product/manifest.toml', 'rb'))
print('\n'.join(f['source'] for f in m['files'][1:]))" >"$d/files"
done

source "$root/tests/wine/wine_session.sh"
wine_session_start >/dev/null
trap 'wine_session_stop; rm -rf "$work"' EXIT
wine_session_null_display
template=$WINEPREFIX
contenders="ours nsis-zlib nsis-lzma expand copy check"
[[ -n ${BASELINE_GLUEPACK:-} ]] && contenders="ours baseline nsis-zlib nsis-lzma expand copy check"

# One contender of one product, in the round's prefix; appends to $work/times.
run_one() {
  local p=$1 who=$2 round=$3 c=$DRIVE_C/bench/$1
  local out="C:\\out\\$p-$who"
  cd "$c"
  case $who in
    ours | baseline) wine run_timed.exe setup t.txt "$who.exe" "${POLL_MS:-2}" ;;
    nsis-*) wine run_timed.exe run t.txt "$who.exe" /S "/D=$out" ;;
    expand)
      local pairs=() s
      for s in streams/*.rc; do pairs+=("$s" "out-expand/$(basename "${s%.rc}")"); done
      mkdir -p out-expand
      wine "$DRIVE_C/bench/stream_tool.exe" expand "${pairs[@]}" --seconds t.txt >/dev/null ;;
    copy)
      local sources=() f
      while read -r f; do sources+=("product\\$f"); done <"$work/$p/files"
      wine run_timed.exe copy t.txt "$out" "${sources[@]}" ;;
    check) wine "$DRIVE_C/bench/check_timer.exe" ours.exe t.txt ;;
  esac
  echo "$p $who $round $(tr -d "\r" <t.txt)" >>"$work/times"
  [[ -f t.txt.files ]] && sed "s/^/$p $who $round /" t.txt.files | tr -d '\r' >>"$work/files"
  rm -f t.txt t.txt.files
}

# Each entry of the setup that compresses all it can, expanded alone and copied alone.
run_entries() {
  local p=$1 round=$2 c=$DRIVE_C/bench/$1 name original stored kind t1 t2
  cd "$c"
  mkdir -p out-entries
  while read -r name original stored kind; do
    [[ $kind == compressed ]] || continue
    wine "$DRIVE_C/bench/stream_tool.exe" expand "entries/$name.rc" "out-entries/$name" \
      --seconds t.txt >/dev/null
    t1=$(tr -d "\r" <t.txt)
    wine run_timed.exe copy t.txt "C:\\out\\$p-entries" "out-entries\\$name"
    t2=$(tr -d "\r" <t.txt)
    echo "$p $name $round $original $stored $t1 $t2" >>"$work/entries"
  done <entries/sizes
  rm -f t.txt
}

for round in $(seq 1 "$rounds"); do
  export WINEPREFIX=$work/prefix-$round
  cp -a "$template" "$WINEPREFIX"
  DRIVE_C=$WINEPREFIX/drive_c
  for p in $products; do
    c=$DRIVE_C/bench/$p
    mkdir -p "$c"
    cp "$timer" "$work/$p"/*.exe "$c/"
    cp -r "$work/$p/product" "$work/$p/streams" "$work/$p/entries" "$c/"
  done
  cp "$stream_tool" "$check_timer" "$DRIVE_C/bench/"
  mkdir -p "$DRIVE_C/out"
  (cd "$DRIVE_C/bench" && wine stream_tool.exe --help >/dev/null 2>&1 || true)  # starts the services
  # The order turns by one each round, so that no contender always runs first.
  list=($contenders)
  k=$(( (round - 1) % ${#list[@]} ))
  order="${list[*]:k} ${list[*]:0:k}"
  for p in $products; do
    for who in $order; do run_one "$p" "$who" "$round"; done
    [[ ${ENTRIES:-1} == 0 ]] || run_entries "$p" "$round"
  done
  cd /
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  echo "round $round of $rounds done ($(cut -d' ' -f1-3 /proc/loadavg) load)" >&2
done
export WINEPREFIX=$template
wine_session_stop
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/install/bench_report.py" "$work" $products
