#!/usr/bin/env bash
# The Windows installer, installed the way a user's machine does it: makes
# three installers of BUILD_DIR/bin's programs with scripts/lib/make-msi.sh
# (the build's version, a rebuild of it, which gets a product code of its
# own, and the next patch version), then, under 64-bit Wine in a prefix of
# its own made afresh beside the build folder:
#
#   1. installs the first silently and checks the installed files (the same
#      bytes as the build's), the Start-menu shortcut and the entry in the
#      installed-programs list (name and version);
#   2. runs the installed tambrel-clean.exe: its version, and a clean of a
#      template's copy, which must find the installed Data\ templates;
#   3. installs the rebuild, then the newer version, each over the one
#      before: each must replace it (one entry left, with its version, the
#      entry before it gone);
#   4. tries the first again: an older version must be refused and leave
#      the newer one as it was;
#   5. uninstalls and checks nothing is left.
#
#   bash tests/install/run-msi-test.sh BUILD_DIR
#
# Needs wine, wixl and msitools (scripts/setup-windows). Each failed check
# prints a line; the run stops after the first step with a failed check,
# since each step builds on the one before, and exits non-zero.
set -euo pipefail

build=$(realpath "${1:?usage: run-msi-test.sh BUILD_DIR}")
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$build/bin"
programs=(Tambrel.exe tambrel-clean.exe tambrel-packet.exe)
started=$(date +%s)

failures=0
fail() {
  echo "run-msi-test: FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends a step: stops the run when a check of it failed.
step_done() {
  if [ "$failures" -gt 0 ]; then
    echo "run-msi-test: $failures check(s) failed in: $1" >&2
    exit 1
  fi
  echo "run-msi-test: ok: $1"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
  { echo "run-msi-test: no X.Y.Z project version in $build/CMakeCache.txt" >&2; exit 1; }
newer="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.$((BASH_REMATCH[3] + 1))"

export WINEPREFIX="$build-msi-wine" WINEDEBUG=-all WINEARCH=win64 LC_ALL=C.UTF-8
# Wine's menu builder would copy the Start-menu shortcut into this
# machine's own desktop menus, outside the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
work=$(mktemp -d)
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine wineboot -i </dev/null >/dev/null 2>&1

bash "$root/scripts/lib/make-msi.sh" "$build" "$work/old.msi"
bash "$root/scripts/lib/make-msi.sh" "$build" "$work/rebuilt.msi"
bash "$root/scripts/lib/make-msi.sh" --version "$newer" "$build" "$work/new.msi"
product_code() {
  msiinfo export "$1" Property | awk -F'\t' '$1 == "ProductCode" {print $2}' | tr -d '\r'
}
old_code=$(product_code "$work/old.msi")
rebuilt_code=$(product_code "$work/rebuilt.msi")
new_code=$(product_code "$work/new.msi")
codes=$(printf '%s\n' "$old_code" "$rebuilt_code" "$new_code" | grep -c . || true)
distinct=$(printf '%s\n' "$old_code" "$rebuilt_code" "$new_code" | grep . | sort -u | wc -l)
if [ "$codes" -ne 3 ] || [ "$distinct" -ne 3 ]; then
  fail "each installer needs a product code of its own, got '$old_code', '$rebuilt_code', '$new_code'"
fi
step_done "three installers made: $version $old_code, $version $rebuilt_code, $newer $new_code"

install_dir="$WINEPREFIX/drive_c/Program Files/Tambrel"
install_dir_windows='C:\Program Files\Tambrel'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Where a per-machine shortcut goes on Windows, and where Wine's installer
# puts it (the user's Programs folder, whatever ALLUSERS says).
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
       "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")

# msiexec ARGS...: silent, so it prints nothing; Wine hands back the
# installer's exit code modulo 256 (1603, a failed install, as 67).
msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }

# The value NAME of the registry key KEY, empty when either is missing.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name && $2 ~ /^REG_/ {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}' || true
}
reg_key_exists() { wine reg query "$1" </dev/null >/dev/null 2>&1; }

# The keys of the installed-programs list named Tambrel, one a line.
tambrel_entries() {
  wine reg query "$uninstall_key" /s </dev/null 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ {key = $0} $1 == "DisplayName" && $2 == "REG_SZ" && $3 == "Tambrel" && NF == 3 {print key}'
}

shortcuts() {
  local m
  for m in "${menus[@]}"; do
    [ -f "$m/Tambrel.lnk" ] && echo "$m/Tambrel.lnk"
  done
  return 0
}

# check_installed VERSION PRODUCT_CODE; sets templates to the number of
# templates the build has.
templates=0
check_installed() {
  local v=$1 code=$2 p t f
  if [ ! -d "$install_dir" ]; then
    fail "no install folder $install_dir_windows"
    return
  fi
  for p in "${programs[@]}"; do
    cmp -s "$bin/$p" "$install_dir/$p" || fail "$install_dir_windows\\$p is missing or not the build's"
  done
  for t in LEIAME.txt README.txt; do
    sed 's/$/\r/' "$root/packaging/windows/$t" | cmp -s - "$install_dir/$t" ||
      fail "$install_dir_windows\\$t is missing or not packaging/windows/$t with CRLF line ends"
  done
  templates=0
  while IFS= read -r f; do
    templates=$((templates + 1))
    cmp -s "$bin/Data/$f" "$install_dir/Data/$f" ||
      fail "$install_dir_windows\\Data\\$f is missing or not the build's"
  done < <(cd "$bin/Data" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  [ "$templates" -gt 0 ] || fail "the build has no templates in $bin/Data"
  local want have
  want=$( (printf '%s\n' "${programs[@]}" LEIAME.txt README.txt
           cd "$bin/Data" && find . -type f -printf 'Data/%P\n') | LC_ALL=C sort)
  have=$(cd "$install_dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  [ "$want" = "$have" ] ||
    fail "the install folder holds other files than the installer's: $(
      diff <(echo "$want") <(echo "$have") | grep '^[<>]' | tr '\n' ' ')"

  local links
  mapfile -t links < <(shortcuts)
  if [ "${#links[@]}" -ne 1 ]; then
    fail "expected one Start-menu shortcut Tambrel.lnk, found ${#links[@]}"
  elif ! grep -aqF "$install_dir_windows\\Tambrel.exe" "${links[0]}"; then
    fail "the shortcut ${links[0]} does not lead to $install_dir_windows\\Tambrel.exe"
  fi

  local key="$uninstall_key\\$code" name shown
  if ! reg_key_exists "$key"; then
    fail "no installed-programs entry $key"
  else
    name=$(reg_value "$key" DisplayName)
    shown=$(reg_value "$key" DisplayVersion)
    [ "$name" = Tambrel ] || fail "$key has DisplayName '$name', not 'Tambrel'"
    [ "$shown" = "$v" ] || fail "$key has DisplayVersion '$shown', not '$v'"
  fi
  local entries
  entries=$(tambrel_entries | wc -l)
  [ "$entries" -eq 1 ] || fail "expected one installed-programs entry named Tambrel, found $entries"
}

echo "== install $version [$(( $(date +%s) - started ))s]"
code=0
msiexec /i "$(winepath -w "$work/old.msi")" /qn || code=$?
[ "$code" -eq 0 ] || fail "msiexec /i of the $version installer exited with $code"
check_installed "$version" "$old_code"
step_done "installed $version: ${#programs[@]} programs, $templates templates, readmes, shortcut, entry"

echo "== the installed tambrel-clean.exe [$(( $(date +%s) - started ))s]"
out=$(cd "$work" && wine "$install_dir_windows\\tambrel-clean.exe" --version </dev/null 2>&1 | tr -d '\r') ||
  fail "the installed tambrel-clean.exe --version failed: $out"
[ "$out" = "tambrel-clean $version" ] ||
  fail "the installed tambrel-clean.exe says it is '$out', not 'tambrel-clean $version'"
# A file of the Skybox format: a copy of the installed template. The clean
# reads the template from the Data folder beside the installed program.
mkdir -p "$work/sample"
cp "$install_dir/Data/Skybox.kxd" "$work/sample/ceu.kxd"
code=0
out=$(cd "$work/sample" &&
      wine "$install_dir_windows\\tambrel-clean.exe" --format Skybox ceu.kxd </dev/null 2>&1 |
      tr -d '\r') || code=$?
[ "$code" -eq 0 ] || fail "the installed tambrel-clean.exe exited with $code: $out"
[ "$out" = "ceu.kxd: Limpeza concluida!" ] ||
  fail "the installed tambrel-clean.exe printed '$out', not 'ceu.kxd: Limpeza concluida!'"
cmp -s "$install_dir/Data/Skybox.kxd" "$work/sample/ceu.kxd.bkp" ||
  fail "the clean did not keep the original as ceu.kxd.bkp"
[ -f "$work/sample/ceu.kxd" ] || fail "the clean left no ceu.kxd"
step_done "the installed tambrel-clean.exe $version cleaned a Skybox file"

# upgrade MSI VERSION PRODUCT_CODE REPLACED_CODE WHAT
upgrade() {
  local code=0
  echo "== $5 [$(( $(date +%s) - started ))s]"
  msiexec /i "$(winepath -w "$1")" /qn || code=$?
  [ "$code" -eq 0 ] || fail "msiexec /i of $(basename "$1") ($2) exited with $code"
  check_installed "$2" "$3"
  ! reg_key_exists "$uninstall_key\\$4" ||
    fail "the entry $uninstall_key\\$4 it should replace is still there"
  step_done "$5"
}
upgrade "$work/rebuilt.msi" "$version" "$rebuilt_code" "$old_code" "a rebuild of $version replaces it"
upgrade "$work/new.msi" "$newer" "$new_code" "$rebuilt_code" "$newer replaces $version"

echo "== $version over $newer [$(( $(date +%s) - started ))s]"
code=0
msiexec /i "$(winepath -w "$work/old.msi")" /qn || code=$?
[ "$code" -ne 0 ] || fail "msiexec /i of the older $version installer succeeded over $newer"
check_installed "$newer" "$new_code"
! reg_key_exists "$uninstall_key\\$old_code" ||
  fail "the refused $version installer left an entry $uninstall_key\\$old_code"
step_done "the older $version installer was refused (exit $code), $newer stays"

echo "== uninstall [$(( $(date +%s) - started ))s]"
code=0
msiexec /x "$(winepath -w "$work/new.msi")" /qn || code=$?
[ "$code" -eq 0 ] || fail "msiexec /x exited with $code"
[ ! -e "$install_dir" ] ||
  fail "$install_dir_windows is still there: $(cd "$install_dir" && find . | tr '\n' ' ')"
left=$(shortcuts)
[ -z "$left" ] || fail "the shortcut is still there: $left"
! reg_key_exists "$uninstall_key\\$new_code" ||
  fail "the entry $uninstall_key\\$new_code is still there"
entries=$(tambrel_entries | wc -l)
[ "$entries" -eq 0 ] || fail "$entries installed-programs entries named Tambrel are left"
step_done "uninstalled: no folder, shortcut or entry left"

echo "run-msi-test: passed in $(( $(date +%s) - started )) s"
