# shellcheck shell=bash
# Timed runs for the scripts of bench/, to be sourced. Each run of a command
# gives its wall time, to the nanosecond, and its peak memory as
# /usr/bin/time reports it (maximum resident set size, in kB of 1024 bytes).
#
# The sourcing script sets MEASURE_NAME (the name its messages start with)
# and MEASURE_WORK (a folder for the commands' output) first.
# With VERBOSE=1 every run prints a line on standard error.

measure_now_ns() { date +%s%N; }

# measure_require PATH HINT: fails, naming PATH and saying HINT, unless PATH
# is an executable file or the name of a command on the PATH.
measure_require() {
  local program="$1" hint="$2"
  if [[ "$program" == */* ]]; then
    [ -x "$program" ] && [ -f "$program" ] && return 0
  else
    command -v "$program" > /dev/null 2>&1 && return 0
  fi
  echo "$MEASURE_NAME: $program is missing; $hint" >&2
  exit 2
}

# measure_run LOG LABEL COMMAND...: runs COMMAND once and appends one line
# "WALL_NS PEAK_KB" to LOG. COMMAND's standard output and error go to
# MEASURE_WORK/run.out and run.err. When COMMAND fails, prints LABEL, its exit
# status and the last lines of its error output, and exits 1 (LOG then lacks
# that run).
measure_run() {
  local log="$1" label="$2" start end status=0 usage
  shift 2
  start=$(measure_now_ns)
  /usr/bin/time -f "%M" -o "$MEASURE_WORK/run.time" "$@" \
    > "$MEASURE_WORK/run.out" 2> "$MEASURE_WORK/run.err" || status=$?
  end=$(measure_now_ns)
  if [ "$status" -ne 0 ]; then
    echo "$MEASURE_NAME: $label failed (exit $status): $*" >&2
    tail -n 5 "$MEASURE_WORK/run.err" >&2
    exit 1
  fi
  usage=$(tail -n 1 "$MEASURE_WORK/run.time")
  echo "$((end - start)) $usage" >> "$log"
  if [ "${VERBOSE:-0}" = 1 ]; then
    awk -v label="$label" -v ns="$((end - start))" -v kb="$usage" \
      'BEGIN { printf "  %-40s %8.3f s %9.1f MB\n", label, ns / 1e9, kb * 1024 / 1e6 }' >&2
  fi
}

# measure_median LOG COLUMN: the median of column COLUMN (1 wall ns, 2 peak
# kB) over the lines of LOG; with an even count, the mean of the middle two.
measure_median() {
  cut -d ' ' -f "$2" "$1" | sort -n | awk '
    { value[NR] = $1 }
    END {
      if (NR == 0) exit 1
      if (NR % 2) printf "%.0f\n", value[(NR + 1) / 2]
      else printf "%.0f\n", (value[NR / 2] + value[NR / 2 + 1]) / 2
    }'
}
