#!/usr/bin/env bash
# The 32-bit Windows build and the 64-bit native build of the codec write the same
# compressed bytes, with either encoder, and each expands what the other wrote.
set -euo pipefail
native_tool=$1
windows_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wine/wine_session.sh"
wine_session_start

work="$DRIVE_C/interop"
mkdir -p "$work"
cp "$windows_tool" "$work/stream_tool.exe"

# Inputs: empty, a run, text, a program, random bytes, and skewed data whose rare
# symbols get Huffman codes longer than 16 bits.
: > "$work/empty.bin"
head -c 10000 /dev/zero | tr '\0' 'x' > "$work/run.bin"
cat "$here"/../../*/*.cpp "$here"/../../*/*.h > "$work/text.bin"
cp "$windows_tool" "$work/program.bin"
head -c 200000 /dev/urandom > "$work/random.bin"
python3 - "$work/skewed.bin" <<'PY'
import random, sys
r = random.Random(7)
out = bytearray()
for i in range(400000):
    out.append(r.choice(b"ab") if r.random() < 0.9995 else r.randrange(256))
open(sys.argv[1], "wb").write(bytes(out))
PY

failures=0
check() {
  if "$@"; then :; else
    echo "FAIL: $*"
    failures=$((failures + 1))
  fi
}
for encoder in compress compress-best; do
  for input in empty run text program random skewed; do
    src="$work/$input.bin"
    "$native_tool" $encoder "$src" "$work/$input.native.rc"
    (cd "$work" && wine stream_tool.exe $encoder "$input.bin" "$input.windows.rc")
    check cmp -s "$work/$input.native.rc" "$work/$input.windows.rc"
    (cd "$work" && wine stream_tool.exe expand "$input.native.rc" "$input.from-native")
    "$native_tool" expand "$work/$input.windows.rc" "$work/$input.from-windows"
    check cmp -s "$src" "$work/$input.from-native"
    check cmp -s "$src" "$work/$input.from-windows"
    echo "$encoder $input: $(stat -c %s "$src") -> $(stat -c %s "$work/$input.native.rc") bytes"
  done
done
wine_session_stop
[[ $failures -eq 0 ]] && echo "native and Windows builds agree"
exit $failures
