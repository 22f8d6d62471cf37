#!/usr/bin/env bash
# Times tambrel-packet convert (load + save) of a generated binary packet
# against cp of the same file, and measures the convert's peak memory.
#
#   bench/compare-cp.sh [BUILD_DIR] [RECORDS] [RUNS]
#
# BUILD_DIR is a build tree configured with -DTAMBREL_BENCH=ON (default:
# build-tools beside this script's folder), RECORDS defaults to 1000000 and
# RUNS (best of) to 5. Scratch files go to BUILD_DIR/compare-cp and are
# removed at the end. The convert flushes its output to the device (fsync),
# cp does not, so "cp + sync" is shown as well.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-tools}"
records="${2:-1000000}"
runs="${3:-5}"
bin="$build/bin"
for program in make-packet tambrel-packet; do
  if [ ! -x "$bin/$program" ]; then
    echo "compare-cp: $bin/$program is missing; build with -DTAMBREL_BENCH=ON" >&2
    exit 2
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "compare-cp: /usr/bin/time is missing (Debian package 'time')" >&2
  exit 2
fi

work="$build/compare-cp"
rm -rf "$work"
mkdir -p "$work"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

input="$work/in.cds"
"$bin/make-packet" --records "$records" --form binary "$input" > /dev/null
in_bytes=$(stat -c %s "$input")

now_ns() { date +%s%N; }

# Runs the command given RUNS times, removing $target before each run, and
# appends one line per run to the log file $1: wall ns, user s, system s,
# peak RSS kB.
measure() {
  local log="$1" start end
  shift
  : > "$log"
  for _ in $(seq "$runs"); do
    rm -f "$target"
    start=$(now_ns)
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@"
    end=$(now_ns)
    echo "$((end - start)) $(tail -n 1 "$work/time")" >> "$log"
  done
}

cat "$input" > /dev/null  # the first run should not pay for reading the disk

target="$work/copy.cds"
measure "$work/cp.log" cp "$input" "$target"
measure "$work/cp-sync.log" sh -c 'cp "$1" "$2" && sync "$2"' sh "$input" "$target"
target="$work/out.cds"
measure "$work/convert.log" "$bin/tambrel-packet" convert "$input" "$target"
out_bytes=$(stat -c %s "$target")
if cmp -s "$input" "$target"; then same="identical"; else same="DIFFERENT"; fi

# Best wall time, best CPU time (user + system) and largest peak RSS of a log.
summary() {
  awk '{ cpu = $2 + $3
         if (NR == 1 || $1 < wall) wall = $1
         if (NR == 1 || cpu < best_cpu) best_cpu = cpu
         if ($4 > rss) rss = $4 }
       END { printf "%.0f %.2f %.0f\n", wall, best_cpu, rss }' "$1"
}
read -r cp_ns cp_cpu _ < <(summary "$work/cp.log")
read -r cp_sync_ns cp_sync_cpu _ < <(summary "$work/cp-sync.log")
read -r convert_ns convert_cpu peak_kb < <(summary "$work/convert.log")

awk -v records="$records" -v in_bytes="$in_bytes" -v out_bytes="$out_bytes" \
    -v cp_ns="$cp_ns" -v cp_sync_ns="$cp_sync_ns" -v convert_ns="$convert_ns" \
    -v cp_cpu="$cp_cpu" -v cp_sync_cpu="$cp_sync_cpu" -v convert_cpu="$convert_cpu" \
    -v peak_kb="$peak_kb" -v runs="$runs" -v same="$same" 'BEGIN {
  printf "records                  %d\n", records
  printf "input / output bytes     %d / %d (output %s to input)\n", in_bytes, out_bytes, same
  printf "best of %d runs           wall s    CPU s (user + system)\n", runs
  printf "  cp                     %7.3f   %5.2f\n", cp_ns / 1e9, cp_cpu
  printf "  cp + sync              %7.3f   %5.2f\n", cp_sync_ns / 1e9, cp_sync_cpu
  printf "  tambrel-packet convert %7.3f   %5.2f\n", convert_ns / 1e9, convert_cpu
  printf "convert per record       %.0f ns wall\n", convert_ns / records
  printf "convert / cp             %.1f wall (against cp + sync: %.1f)\n", convert_ns / cp_ns, convert_ns / cp_sync_ns
  printf "convert peak RSS         %.1f MB = %.2f x (input + output)\n", peak_kb * 1024 / 1e6, peak_kb * 1024 / (in_bytes + out_bytes)
}'
