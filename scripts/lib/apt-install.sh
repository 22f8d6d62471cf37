# Sourced by the set-up scripts: apt_install LABEL PACKAGE... installs the
# Debian packages of the list that are missing, and only those; it refreshes
# the package lists only when something is to be installed. Prints one line
# either way, prefixed with LABEL.
apt_install() {
  local label=$1
  shift
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "$label: all packages present"
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  local apt=(apt-get -o DPkg::Lock::Timeout=600)
  echo "$label: installing ${missing[*]}"
  $sudo "${apt[@]}" update
  DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y --no-install-recommends \
    "${missing[@]}"
}
