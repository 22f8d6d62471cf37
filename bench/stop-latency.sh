#!/usr/bin/env bash
# Measures how soon tambrel-clean ends after SIGINT in the middle of a large
# clean, and checks that the file came back byte for byte each time.
#
#   bench/stop-latency.sh [BUILD_DIR] [RECORDS] [DELAYS...]
#
# BUILD_DIR is a build tree configured with -DTAMBREL_BENCH=ON (default:
# build-tools beside this script's folder); RECORDS defaults to 1000000;
# DELAYS (seconds after the start, default 0.3 1 2 4 6 8) are when the signal
# is sent. The clean runs from a copy of tambrel-clean whose Data/Tree.kxd is
# the generated packet with no records, so the generated file cleans as the
# Tree format. Prints one line per delay: the exit status, the time from the
# signal to the exit, and whether the file is as it was.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-tools}"
records="${2:-1000000}"
shift $(( $# >= 2 ? 2 : $# ))
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0.3 1 2 4 6 8)
bin="$build/bin"
for program in make-packet tambrel-clean; do
  if [ ! -x "$bin/$program" ]; then
    echo "stop-latency: $bin/$program is missing; build with -DTAMBREL_BENCH=ON" >&2
    exit 2
  fi
done

work="$build/stop-latency"
rm -rf "$work"
mkdir -p "$work/program/Data"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cp "$bin/tambrel-clean" "$work/program/"
"$bin/make-packet" --records 0 --form binary "$work/program/Data/Tree.kxd" > /dev/null
"$bin/make-packet" --records "$records" --form binary "$work/original.kxd" > /dev/null
echo "records: $records, file: $(stat -c %s "$work/original.kxd") bytes"

now_ns() { date +%s%N; }

for delay in "${delays[@]}"; do
  rm -f "$work/file.kxd" "$work/file.kxd.bkp"
  cp "$work/original.kxd" "$work/file.kxd"
  "$work/program/tambrel-clean" --format 2 "$work/file.kxd" > "$work/out" 2> "$work/err" &
  pid=$!
  sleep "$delay"
  sent=$(now_ns)
  kill -INT "$pid" 2> /dev/null || true
  status=0
  wait "$pid" || status=$?
  ended=$(now_ns)
  if [ -e "$work/file.kxd.bkp" ]; then
    state="cleaned (the signal came after the last point of return)"
  elif cmp -s "$work/original.kxd" "$work/file.kxd"; then
    state="as it was"
  else
    state="CHANGED"
  fi
  printf 'signal at %4ss: exit %3d, ended %5d ms after the signal, file %s\n' \
    "$delay" "$status" $(( (ended - sent) / 1000000 )) "$state"
done
