#!/usr/bin/env bash
# gluepack as vendors get it: installed with `cmake --install` into a scratch
# prefix and run with the source and build trees hidden; its manual page; the
# Debian package (fields, contents, lintian); the Windows zip, whose gluepack.exe
# runs under Wine.
#
#   gluepack_install.sh SOURCE_DIR NATIVE_BUILD WINDOWS_BUILD VERSION
set -uo pipefail
source_dir=$1 native_build=$2 windows_build=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gluepack-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect WHAT ACTUAL EXPECTED
expect() {
  if [[ "$2" != "$3" ]]; then
    fail "$1"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | sed 's/^/    /' >&2
  fi
}

# contains WHAT TEXT NEEDLE...: every needle is in the text, literally.
contains() {
  local what=$1 text=$2 needle
  shift 2
  for needle in "$@"; do
    [[ "$text" == *"$needle"* ]] || fail "$what: no \"$needle\""
  done
}

tree_of() { (cd "$1" && find . \( -type f -o -type l \) | sort); }

# The versions a program file carries: the version resource's four numbers (file
# and product), its FileVersion and ProductVersion texts, and the manifest's
# assembly version, one per line.
version_resource() {
  python3 - "$1" <<'EOF'
import re, struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no version resource")
fms, fls, pms, pls = struct.unpack_from("<4I", data, at + 8)
print("%d,%d,%d,%d" % (fms >> 16, fms & 0xFFFF, fls >> 16, fls & 0xFFFF))
print("%d,%d,%d,%d" % (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
for key in ("FileVersion", "ProductVersion"):
    start = data.find((key + "\0").encode("utf-16-le"))
    if start < 0:
        sys.exit("no " + key)
    start += 2 * (len(key) + 1)
    while data[start:start + 2] == b"\0\0":
        start += 2
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    print(key, data[start:end].decode("utf-16-le"))
identity = re.search(rb'<assemblyIdentity[^>]* version="([^"]*)"', data)
print("assembly", identity.group(1).decode() if identity else "none")
EOF
}

echo "== installed into a prefix" >&2
prefix=$scratch/prefix
if ! cmake --install "$native_build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install"
fi
expect "installed files" "$(tree_of "$prefix")" "./bin/gluepack
./share/doc/gluepack/README.md
./share/doc/gluepack/copyright
./share/man/man1/gluepack.1"
gluepack=$prefix/bin/gluepack
[[ -x "$gluepack" ]] || fail "bin/gluepack is not executable"

expect "--version" "$("$gluepack" --version; echo "exit $?")" "gluepack $version
exit 0"
help=$("$gluepack" --help)
contains "--help" "$help" "gluepack $version" "--version"
expected_resource="${version//./,},0
${version//./,},0
FileVersion $version.0
ProductVersion $version.0
assembly $version.0"
expect "the setup program's version resource" \
  "$(version_resource "$windows_build/startup/setup.exe")" "$expected_resource"

echo "== the installed gluepack with the trees hidden" >&2
cp -rL "$windows_build/examples/demo" "$scratch/demo"
rm -rf "$scratch/demo/CMakeFiles"
mkdir -p "$scratch/out"
# Each tree is covered by an empty file system in a mount namespace of its own,
# deepest first, so nothing there can be read while the installed program runs.
hidden=()
for dir in "$native_build" "$windows_build" "$source_dir"; do
  dir=$(cd "$dir" && pwd -P)
  case "$scratch/" in "$dir"/*) fail "the scratch folder is inside $dir" ;; esac
  hidden+=("$dir")
done
mapfile -t hidden < <(printf '%s\n' "${hidden[@]}" | awk '{ print length($0) " " $0 }' |
                      sort -rn | cut -d' ' -f2-)
hide_and_run='
  for dir in "${@:2}"; do mount -t tmpfs none "$dir" || exit 97; done
  for dir in "${@:2}"; do [[ ! -e "$dir" || -z "$(ls -A "$dir")" ]] || exit 98; done
  cd "$1/out" && gluepack=$1/prefix/bin/gluepack || exit 96
  "$gluepack" build -q ../demo/demo.toml -o setup-demo.exe || exit 1
  "$gluepack" verify setup-demo.exe >verify.txt || exit 2
  "$gluepack" list setup-demo.exe >list.txt || exit 3
'
namespace=(unshare --mount)
unshare --mount true 2>/dev/null || namespace=(unshare --map-root-user --mount)
"${namespace[@]}" bash -c "$hide_and_run" hide "$scratch" "${hidden[@]}"
status=$?
case $status in
  0) ;;
  1 | 2 | 3) fail "the installed gluepack failed in step $status (build, verify, list)" ;;
  *) fail "could not hide the trees (status $status)" ;;
esac
# The same bytes as the build tree's gluepack makes.
"$native_build/tools/gluepack/gluepack" build -q "$scratch/demo/demo.toml" \
  -o "$scratch/reference.exe" || fail "the build tree's gluepack"
cmp -s "$scratch/out/setup-demo.exe" "$scratch/reference.exe" ||
  fail "the installed gluepack wrote other bytes than the build tree's"
contains "list" "$(cat "$scratch/out/list.txt" 2>/dev/null)" MAIN BLUE WHITEBLUE File1 File6

echo "== the manual page" >&2
page=$(cat "$prefix/share/man/man1/gluepack.1")
contains "manual page header" "$(grep '^\.TH' <<<"$page")" "GLUEPACK" "gluepack $version"
commands=$(sed -n '/^Subcommands:/,$p' <<<"$help" | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
contains "subcommands in --help" "$commands" build list config verify extract
for command in $commands; do
  contains "manual page" "$page" ".SS $command"
  # Every option the subcommand takes, as the page spells it.
  for option in $("$gluepack" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    contains "manual page, $command" "$page" "${option//-/\\-}"
  done
done
keys=$(sed -n 's/^\([a-z_]*\) = .*/\1/p' "$scratch/demo/demo.toml" | sort -u)
[[ -n "$keys" ]] || fail "no keys read from demo.toml"
for key in $keys; do
  grep -q -E "^\.BR? (.* )?\"?$key\b" <<<"$page" || fail "manual page: no manifest key $key"
done
contains "manual page" "$page" ".SH MANIFEST" ".SH \"EXIT STATUS\"" "[product]" "[[files]]" "[backdrop]"

echo "== the Debian package" >&2
arch=$(dpkg --print-architecture)
if ! cpack -G DEB --config "$native_build/CPackConfig.cmake" -B "$scratch/deb" \
    >"$scratch/cpack-deb.log" 2>&1; then
  cat "$scratch/cpack-deb.log" >&2
  fail "cpack -G DEB"
fi
deb=$scratch/deb/gluepack_${version}_$arch.deb
if [[ -f "$deb" ]]; then
  field() { dpkg-deb -f "$deb" "$1"; }
  expect "Package" "$(field Package)" gluepack
  expect "Version" "$(field Version)" "$version"
  expect "Architecture" "$(field Architecture)" "$arch"
  expect "Section" "$(field Section)" devel
  [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
  description=$(field Description)
  [[ $(wc -l <<<"$description") -ge 3 ]] || fail "Description has no long part: $description"
  # Depends names the package of every shared library the program links.
  depends=$(field Depends)
  for library in $(objdump -p "$native_build/tools/gluepack/gluepack" | awk '/NEEDED/ { print $2 }'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l { print $NF; exit }')
    owner=
    # With /lib merged into /usr/lib, dpkg knows a library under one of the names.
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1)
      [[ -n "$owner" ]] && break
    done
    [[ -n "$owner" ]] || { fail "no package owns $library ($path)"; continue; }
    case ", $depends," in
      *", $owner "* | *", $owner,"*) ;;
      *) fail "Depends lacks $owner ($library): $depends" ;;
    esac
  done

  dpkg-deb -x "$deb" "$scratch/deb/root"
  expect "files in the package" "$(tree_of "$scratch/deb/root")" "./usr/bin/gluepack
./usr/share/doc/gluepack/README.md
./usr/share/doc/gluepack/changelog.gz
./usr/share/doc/gluepack/copyright
./usr/share/man/man1/gluepack.1.gz"
  expect "modes and owners in the package" \
    "$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort -k3)" \
    "drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/gluepack
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/gluepack/
-rw-r--r-- root/root ./usr/share/doc/gluepack/README.md
-rw-r--r-- root/root ./usr/share/doc/gluepack/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/gluepack/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/gluepack.1.gz"
  expect "the packaged --version" "$("$scratch/deb/root/usr/bin/gluepack" --version)" \
    "gluepack $version"
  expect "the packaged manual page" \
    "$(gzip -dc "$scratch/deb/root/usr/share/man/man1/gluepack.1.gz" 2>&1)" "$page"
  contains "changelog" "$(gzip -dc "$scratch/deb/root/usr/share/doc/gluepack/changelog.gz")" \
    "gluepack ($version)"
  lintian_report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
  lintian_status=$?
  [[ -n "$lintian_report" ]] && sed 's/^/    lintian: /' <<<"$lintian_report" >&2
  [[ $lintian_status -eq 0 ]] || fail "lintian reports errors"
else
  fail "no $deb: $(ls "$scratch/deb")"
fi

echo "== the Windows zip" >&2
if ! cpack -G ZIP --config "$windows_build/CPackConfig.cmake" -B "$scratch/zip" \
    >"$scratch/cpack-zip.log" 2>&1; then
  cat "$scratch/cpack-zip.log" >&2
  fail "cpack -G ZIP"
fi
zip=$scratch/zip/gluepack-$version-win32.zip
top=gluepack-$version-win32
if [[ -f "$zip" ]]; then
  expect "files in the zip" "$(unzip -Z1 "$zip" | sort)" "$top/README.md
$top/copyright.txt
$top/gluepack.exe"
  unzip -q "$zip" -d "$scratch/zip"
  cmp -s "$scratch/zip/$top/gluepack.exe" "$windows_build/tools/gluepack/gluepack.exe" ||
    fail "the zip's gluepack.exe is not the build's"
  wine_output=$(
    source "$here/../wine/wine_session.sh"
    wine_session_start >/dev/null 2>&1 || exit 97
    cp "$scratch/zip/$top/gluepack.exe" "$DRIVE_C/"
    cd "$DRIVE_C" && timeout 300 wine gluepack.exe --version 2>/dev/null
    echo "exit $?"
    wine_session_stop
  )
  expect "gluepack.exe --version under Wine" "${wine_output//$'\r'/}" "gluepack $version
exit 0"
else
  fail "no $zip: $(ls "$scratch/zip")"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "all passed" >&2
