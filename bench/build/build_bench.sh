#!/usr/bin/env bash
# Builder benchmark against makensis, run by hand after both presets are built:
#
#   bash bench/build/build_bench.sh [ROUNDS]
#
# Packs the install benchmark's product (about 28 MB of files Debian installed
# here) with `gluepack build` and, taking turns with it in the same run, has
# makensis (default settings: zlib) build an installer of the same files. Prints
# the best and median wall time, CPU time (worker processes included) and peak
# memory of each, and the ratios gluepack / makensis. A scaling run then builds
# the same kinds of files grown to 20 MB and to 200 MB (SCALE=0 leaves it out).
#
#   GLUEPACK=path   another build of gluepack
#   JOBS=N          passes -j N to gluepack build
#   BEST=1          also builds with --best, at the same -j, in the same rounds,
#                   and prints its ratios to the default build (time and size)
set -euo pipefail
rounds=${1:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
gluepack=${GLUEPACK:-$root/build/native/tools/gluepack/gluepack}
program=$root/build/windows/examples/demo/Dimension.exe
for f in "$gluepack" "$program"; do
  [[ -f $f ]] || { echo "build_bench: $f is missing: build both presets" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "build_bench: makensis is missing: apt-get install -y nsis" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "build_bench: GNU time is missing: apt-get install -y time" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/glue-build-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/install/make_bench_product.py" "$work/product" "$program"
python3 "$(dirname "$0")/build_bench.py" "$work" "$gluepack" "$rounds" "${JOBS:-}" "${SCALE:-1}" "${BEST:-0}"
