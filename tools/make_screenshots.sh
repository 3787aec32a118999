#!/usr/bin/env bash
# Makes the README's pictures of the installer: docs/installer-welcome.png (the
# welcome dialog over the backdrop) and docs/installer-progress.png (the progress
# dialog). The demo product is packed with one large extra sample, so that the
# progress dialog is caught with its bar part-way; everything else is the demo's.
# Builds both presets first; the screenshots of every step stay in build/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi

bash examples/demo/pack-demo.sh >/dev/null
out=build/screenshots
rm -rf "$out"
mkdir -p "$out"
demo=$(pwd)/build/windows/examples/demo
python3 tests/wine/make_test_product.py "$out/extra" "$demo/Dimension.exe" \
  "$demo/help/Dimension.hlp" --big-mb 24 >/dev/null
# The demo's manifest with its paths made absolute, plus the large sample.
sed -E "s#^(source|blue|dimension|logo|velmora|topshadow|orange|bluewhite|whiteblue) = \"#\1 = \"$demo/#" \
  "$demo/demo.toml" >"$out/demo-large.toml"
printf '\n[[files]]\nname = "Gallery.dim"\nsource = "%s"\n' "$(pwd)/$out/extra/Big.dat" \
  >>"$out/demo-large.toml"
build/native/tools/gluepack/gluepack build "$out/demo-large.toml" -o "$out/setup-demo-large.exe" -q

bash tools/demo_install.sh "$out/setup-demo-large.exe" "$out"
mkdir -p docs
convert "$out/welcome.png" docs/installer-welcome.png
convert "$out/progress.png" docs/installer-progress.png
echo "docs/installer-welcome.png docs/installer-progress.png"
