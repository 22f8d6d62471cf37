#!/usr/bin/env bash
# Makes the Windows installer of the 64-bit program with wixl (Debian's
# msitools), from packaging/windows/tambrel.wxs:
#
#   bash scripts/lib/make-msi.sh [--version X.Y.Z] [--programs DIR] BUILD_DIR OUT.msi
#
# BUILD_DIR is a configured 64-bit cross build; the product version is its
# CMake project version, so the version is written down once, in the
# top-level CMakeLists.txt. The programs (Tambrel.exe, tambrel-clean.exe,
# tambrel-packet.exe) and their Data/ come from BUILD_DIR/bin, or from DIR
# with --programs (scripts/build-windows gives its stripped copies).
# --version gives another version instead (the upgrade test makes a newer
# installer of the same files). LEIAME.txt and README.txt come from
# packaging/windows/ with CRLF line ends, as in the zips.
#
# scripts/build-windows and tests/install/run-msi-test.sh both make their
# installers here, so what the test installs is made by the same rule as
# what is shipped. Prints one line with the file's size, version and product
# code; exits non-zero, with the reason, when an input is missing or wrong.
set -euo pipefail

fail() { echo "make-msi: $*" >&2; exit 1; }

root=$(cd "$(dirname "$0")/../.." && pwd)
version=""
programs=""
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=${2:?--version needs X.Y.Z}; shift 2 ;;
    --programs) programs=${2:?--programs needs a folder}; shift 2 ;;
    --*) fail "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || fail "usage: make-msi.sh [--version X.Y.Z] [--programs DIR] BUILD_DIR OUT.msi"
build=$1
out=$(realpath -m "$2")

[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build (no CMakeCache.txt)"
if [ -z "$version" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || fail "$build/CMakeCache.txt holds no CMAKE_PROJECT_VERSION"
fi
# Windows Installer compares the first three fields and caps them at
# 255.255.65535; a fourth field would be ignored by upgrades, so none is taken.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
   [ "${BASH_REMATCH[1]}" -gt 255 ] || [ "${BASH_REMATCH[2]}" -gt 255 ] ||
   [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
  fail "version '$version' is not X.Y.Z within 255.255.65535"
fi

programs=$(realpath "${programs:-$build/bin}")
for p in Tambrel.exe tambrel-clean.exe tambrel-packet.exe; do
  [ -f "$programs/$p" ] || fail "no $programs/$p"
  # The package installs into the 64-bit program files folder only.
  x86_64-w64-mingw32-objdump -f "$programs/$p" | grep -q 'file format pei-x86-64' ||
    fail "$programs/$p is not a 64-bit Windows program"
done
# Exactly the templates of data/Data: one missing would make its format fail
# after installing, a stray file would be installed with them.
want=$(cd "$root/data/Data" && find . -type f | LC_ALL=C sort)
have=$( (cd "$programs/Data" 2>/dev/null && find . -type f) | LC_ALL=C sort)
[ "$want" = "$have" ] ||
  fail "$programs/Data does not hold exactly the templates of data/Data: $(
    diff <(echo "$want") <(echo "$have") | grep '^[<>]' | tr '\n' ' ')"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Windows users read these in Notepad: CRLF line ends.
for t in LEIAME.txt README.txt; do
  sed 's/$/\r/' "$root/packaging/windows/$t" >"$work/$t"
done
(cd "$programs" && find Data -type f | LC_ALL=C sort) |
  wixl-heat --prefix Data/ --directory-ref DataFolder --component-group DataFiles \
    --var var.DataDir | sed 's/Guid="\*"/& Win64="yes"/' >"$work/data.wxs"

# wixl takes no absolute source paths (it looks them up as children of its
# current folder): every input is reached through a link in the work folder.
ln -s "$programs" "$work/programs"
ln -s "$root/src/gui/resources/tambrel.ico" "$work/tambrel.ico"
cp "$root/packaging/windows/tambrel.wxs" "$work/tambrel.wxs"
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$work" && wixl --arch x64 -o "$out" \
  -D Version="$version" -D ProgramDir=programs -D DataDir=programs/Data \
  -D TextDir=. -D IconFile=tambrel.ico tambrel.wxs data.wxs)
[ -s "$out" ] || fail "wixl wrote no $out"

product=$(msiinfo export "$out" Property | awk -F'\t' '$1 == "ProductCode" {print $2}' | tr -d '\r')
echo "make-msi: $out ($(stat -c %s "$out") bytes, version $version, product code $product)"
