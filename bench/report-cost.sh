#!/usr/bin/env bash
# Measures what --report and the progress line add to a clean of a
# 1M-record binary file, and what a dry run of it costs.
#
#   bench/report-cost.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a build tree configured Release with -DTAMBREL_BENCH=ON
# (default: build-bench beside this script's folder); RUNS (default 5) is how
# many times each variant runs, the variants taking turns; medians are
# shown. The progress line needs standard error on a terminal: those runs
# go through script(1), which gives the program a pseudo-terminal, and are
# compared with --quiet runs through the same pseudo-terminal. The cleans
# run from a copy of tambrel-clean whose Data/Tree.kxd has the input's
# fields (format 2). VERBOSE=1 prints every run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-bench}"
runs="${2:-5}"
bin="$build/bin"

MEASURE_NAME=report-cost
# shellcheck source=SCRIPTDIR/lib-measure.sh
source "$here/lib-measure.sh"

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "report-cost: RUNS must be a whole number above 0, not '$runs'" >&2
  exit 2
fi
for program in make-packet tambrel-clean; do
  measure_require "$bin/$program" "configure $build Release with -DTAMBREL_BENCH=ON and build it"
done
measure_require /usr/bin/time "install the Debian package 'time'"
measure_require script "install the Debian package 'bsdutils'"

work="$build/report-cost"
rm -rf "$work"
mkdir -p "$work/logs" "$work/program/Data"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM
MEASURE_WORK="$work"

cp "$bin/tambrel-clean" "$work/program/"
"$bin/make-packet" --records 0 --form binary "$work/program/Data/Tree.kxd" > /dev/null
"$bin/make-packet" --records 1000000 --form binary "$work/in.kxd" > /dev/null
cat "$work/in.kxd" > /dev/null
clean_tool="$work/program/tambrel-clean"

# run VARIANT: one timed clean of a fresh copy of the input.
run() {
  local variant="$1" file="$work/f.kxd"
  rm -f "$file" "$file.bkp"
  cp "$work/in.kxd" "$file"
  sync "$file"
  case "$variant" in
    plain) measure_run "$work/logs/$variant" "$variant" "$clean_tool" --format 2 "$file" ;;
    report) measure_run "$work/logs/$variant" "$variant" "$clean_tool" --report --format 2 "$file" ;;
    dry-run) measure_run "$work/logs/$variant" "$variant" "$clean_tool" --dry-run --format 2 "$file" ;;
    # The pseudo-terminal's own cost is in both of these.
    tty-quiet) measure_run "$work/logs/$variant" "$variant" \
                 script -qec "'$clean_tool' --quiet --format 2 '$file'" /dev/null ;;
    tty-progress) measure_run "$work/logs/$variant" "$variant" \
                    script -qec "'$clean_tool' --format 2 '$file'" /dev/null ;;
  esac
}

variants=(plain report dry-run tty-quiet tty-progress)
for _ in $(seq "$runs"); do
  for variant in "${variants[@]}"; do run "$variant"; done
done
# The last progress run must have drawn the line (and cleared it).
if ! grep -q "copying records: " "$work/run.out"; then
  echo "report-cost: the progress line did not show under script(1)" >&2
  exit 1
fi

median() { measure_median "$work/logs/$1" "$2"; }
printf "%-14s %10s %10s\n" variant "median s" "peak MB"
for variant in "${variants[@]}"; do
  awk -v v="$variant" -v ns="$(median "$variant" 1)" -v kb="$(median "$variant" 2)" \
    'BEGIN { printf "%-14s %10.3f %10.1f\n", v, ns / 1e9, kb * 1024 / 1e6 }'
done
awk -v plain="$(median plain 1)" -v report="$(median report 1)" \
    -v quiet="$(median tty-quiet 1)" -v progress="$(median tty-progress 1)" 'BEGIN {
  printf "--report adds %.1f%% to a clean\n", 100 * (report - plain) / plain
  printf "progress adds %.2f%% to a clean (on a pseudo-terminal)\n", 100 * (progress - quiet) / quiet
}'
