#!/usr/bin/env bash
# Installs the Debian packages that the scripts of bench/ call: sqlite3 and
# libxml2-utils (xmllint), the peers speed-table.sh measures against; time
# (/usr/bin/time), which times every run; bsdutils (script), which gives
# report-cost.sh its pseudo-terminal. Building the bench tree needs what
# scripts/setup and scripts/setup-tests install. Safe to run again: it
# installs only what is missing.
set -euo pipefail
# shellcheck source=SCRIPTDIR/../scripts/lib/apt-install.sh
. "$(dirname "$0")/../scripts/lib/apt-install.sh"

apt_install bench-setup sqlite3 libxml2-utils time bsdutils
