#!/usr/bin/env bash
# Measures the speed and memory of a clean and of a convert against plain
# tools, side by side in one run, and prints the raw medians and a Markdown
# table of ratios against their goals.
#
#   bench/speed-table.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a build tree configured Release with -DTAMBREL_BENCH=ON
# (default: build-bench beside this script's folder); RUNS (default 5) is how
# many times each command of a pair runs, the two taking turns (A B A B ...);
# medians are shown. Inputs are generated in BUILD_DIR/speed-table, removed
# at the end unless KEEP_WORK is set. VERBOSE=1 prints every run.
#
# What is measured:
#   - tambrel-clean of a 1M-record binary file against cp + sync of the same
#     file, wall time and the clean's peak memory against input + output;
#   - tambrel-packet convert XML to XML of 300k records against xmllint;
#   - peak memory of convert (to binary) and of a clean loading each input (the
#     1M binary file, the 300k XML file, a fieldless 2M-record binary file),
#     against 2 x file size + 16 bytes a stored record + 16 MB; these loads
#     run once, bar those already timed above;
#   - clean time per record at 10k, 100k and 1M records, beyond the time of a
#     clean of a file of no records;
#   - the dry run of the 1M-record clean against that clean, time and memory;
#   - tambrel-packet identify of the 1M-record file against one clean of it;
#   - the 1M-record clean against SQLite doing the same work on the same 1M
#     rows: a table rebuild as table-rebuild tools do it (one transaction:
#     CREATE a new table, INSERT INTO it SELECT ... FROM the old, DROP the
#     old, RENAME the new, COMMIT), on a fresh copy of the database each run,
#     and VACUUM INTO a new file + sync, wall time. The rows come from
#     tambrel-packet dump of the clean's input, imported once with sqlite3's
#     .import (not timed). Journal mode, synchronous and every other setting
#     stay at the defaults of Debian's sqlite3: a rollback journal and a
#     commit that syncs, as a real rebuild's does, and secure_delete on, so
#     the dropped table's pages are zeroed.
# The cleans run from copies of tambrel-clean whose Data/Tree.kxd is a
# template with the input's fields, cleaning as the Tree format (2). Copying
# the input into place before a clean, or the database before a rebuild, is
# not timed. MB are 10^6 bytes. bench/setup.sh installs the Debian packages
# the benchmarks need.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-bench}"
runs="${2:-5}"
bin="$build/bin"

MEASURE_NAME=speed-table
# shellcheck source=SCRIPTDIR/lib-measure.sh
source "$here/lib-measure.sh"

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "speed-table: RUNS must be a whole number above 0, not '$runs'" >&2
  exit 2
fi
build_hint="configure $build Release with -DTAMBREL_BENCH=ON and build it"
for program in make-packet tambrel-clean tambrel-packet; do
  measure_require "$bin/$program" "$build_hint"
done
setup_hint="(bash bench/setup.sh installs what the benchmarks need)"
measure_require /usr/bin/time "install the Debian package 'time' $setup_hint"
measure_require xmllint "install the Debian package 'libxml2-utils' $setup_hint"
measure_require sqlite3 "install the Debian package 'sqlite3' $setup_hint"
for program in awk cat cp cut date sed seq sort stat sync tail; do
  measure_require "$program" "it is part of a standard Debian system"
done

work="$build/speed-table"
rm -rf "$work"
mkdir -p "$work/logs"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
# Stopped by a signal, the script waits for the command under way to end
# before it exits and removes the folder, so nothing is left writing there.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
MEASURE_WORK="$work"
results="$work/results"
: > "$results"

# record NAME VALUE: one figure for the report.
record() { echo "$1 $2" >> "$results"; }

# make_packet OUT RECORDS FORM [SHAPE]
make_packet() {
  local out
  out=$("$bin/make-packet" --records "$2" --form "$3" --shape "${4:-mixed}" "$1")
  if [ "${VERBOSE:-0}" = 1 ]; then echo "$out" >&2; fi
}

# A copy of the tools with the shipped templates, bar Tree, whose template
# has the fields of SHAPE.
make_program() {
  local folder="$1" shape="$2"
  mkdir -p "$folder/Data"
  cp "$bin/tambrel-clean" "$bin/tambrel-packet" "$folder/"
  if [ -d "$bin/Data" ]; then cp "$bin"/Data/* "$folder/Data/"; fi
  rm -f "$folder/Data/Tree.kxd"
  make_packet "$folder/Data/Tree.kxd" 0 binary "$shape"
}

make_program "$work/program" mixed
make_program "$work/program-fieldless" fieldless
make_packet "$work/in-0.kxd" 0 binary
make_packet "$work/in-10k.kxd" 10000 binary
make_packet "$work/in-100k.kxd" 100000 binary
make_packet "$work/in-1m.kxd" 1000000 binary
make_packet "$work/in-300k.xml" 300000 xml
make_packet "$work/fieldless-2m.kxd" 2000000 binary fieldless
for input in "$work"/*.kxd "$work"/*.xml; do
  record "bytes:$(basename "$input")" "$(stat -c %s "$input")"
done

# the first run of each command should not pay for reading the disk
cat "$work"/*.kxd "$work"/*.xml > /dev/null

# clean LOG LABEL PROGRAM_FOLDER INPUT: puts a fresh copy of INPUT in place,
# flushed so that its writing does not overlap the clean, and times the
# clean of it. Leaves the cleaned file as $work/f.EXT and its backup beside.
clean() {
  local log="$1" label="$2" program="$3" input="$4"
  cleaned="$work/f.${input##*.}"
  rm -f "$cleaned" "$cleaned.bkp"
  cp "$input" "$cleaned"
  sync "$cleaned"
  measure_run "$log" "$label" "$program/tambrel-clean" --format 2 "$cleaned"
}

# cp_sync LOG INPUT: times cp of INPUT to a new file, flushed to the device.
cp_sync() {
  rm -f "$work/copy"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  measure_run "$1" "cp + sync" sh -c 'cp "$1" "$2" && sync "$2"' sh "$2" "$work/copy"
}

# convert LOG LABEL INPUT OUTPUT: times tambrel-packet convert into a new OUTPUT.
convert() {
  rm -f "$4"
  measure_run "$1" "$2" "$bin/tambrel-packet" convert "$3" "$4"
}

logs="$work/logs"
log_records() {
  record "wall:$1" "$(measure_median "$logs/$1.log" 1)"
  record "peak:$1" "$(measure_median "$logs/$1.log" 2)"
}

# 1M-record binary clean against cp + sync
for _ in $(seq "$runs"); do
  clean "$logs/clean-1m.log" "clean 1M binary" "$work/program" "$work/in-1m.kxd"
  cp_sync "$logs/cp-sync-1m.log" "$work/in-1m.kxd"
done
record "bytes:cleaned-1m" "$(stat -c %s "$cleaned")"
log_records clean-1m
log_records cp-sync-1m
rm -f "$cleaned" "$cleaned.bkp" "$work/copy"

# The same 1M records as a SQLite table. SQLite has no boolean, date or
# date-time kind: Active holds 1 or 0, dates and date-times the ISO 8601
# text the dump gives (the form SQLite's date functions read), money a REAL
# as the packet's 8-byte float; the declared widths are not enforced. An
# empty cell is NULL, as the dump writes null and empty text alike.
sqlite_columns="Id, Name, Weight, Active, Created, Updated, Serial, Price, Description, Notes"
sqlite_table="(Id INTEGER, Name VARCHAR(40), Weight REAL, Active BOOLEAN, Created DATE,
  Updated DATETIME, Serial INTEGER, Price REAL, Description VARCHAR(120), Notes TEXT)"
# -init /dev/null: no ~/.sqliterc changes SQLite's defaults
sqlite=(sqlite3 -bail -init /dev/null)
# sql_text TEXT: TEXT as an SQL string literal.
sql_text() { printf "'%s'" "${1//\'/\'\'}"; }
# dot_text TEXT: TEXT as one argument of a dot-command of sqlite3.
dot_text() {
  local text="${1//\\/\\\\}"
  printf '"%s"' "${text//\"/\\\"}"
}

# The import: the dump's text columns into a table of text, then into the
# typed table, the text table dropped and the file vacuumed so that the
# rebuilds start from a database without free pages.
sqlite_db="$work/in-1m.db"
"$bin/tambrel-packet" dump "$work/in-1m.kxd" > "$work/in-1m.csv" 2> "$work/run.err" || {
  echo "speed-table: tambrel-packet dump of in-1m.kxd failed" >&2
  tail -n 5 "$work/run.err" >&2
  exit 1
}
measure_run "$logs/sqlite-import.log" "SQLite import of 1M rows" "${sqlite[@]}" "$sqlite_db" \
  "CREATE TABLE dump ($sqlite_columns)" \
  ".import --csv --skip 1 $(dot_text "$work/in-1m.csv") dump" \
  "CREATE TABLE records $sqlite_table;
   INSERT INTO records ($sqlite_columns) SELECT
     NULLIF(Id, ''), NULLIF(Name, ''), NULLIF(Weight, ''),
     CASE Active WHEN 'TRUE' THEN 1 WHEN 'FALSE' THEN 0 END,
     NULLIF(Created, ''), NULLIF(Updated, ''), NULLIF(Serial, ''), NULLIF(Price, ''),
     NULLIF(Description, ''), NULLIF(Notes, '')
   FROM dump;
   DROP TABLE dump;
   VACUUM"
# .import goes on past a row of the wrong column count, warning
if [ -s "$work/run.err" ]; then
  echo "speed-table: the SQLite import of in-1m.csv warned:" >&2
  tail -n 5 "$work/run.err" >&2
  exit 1
fi
sqlite_rows=$("${sqlite[@]}" "$sqlite_db" "SELECT count(*) FROM records")
if [ "$sqlite_rows" != 1000000 ]; then
  echo "speed-table: the SQLite import holds $sqlite_rows rows, not 1000000" >&2
  exit 1
fi
rm -f "$work/in-1m.csv"
record "bytes:in-1m.db" "$(stat -c %s "$sqlite_db")"
sync "$sqlite_db"
cat "$sqlite_db" > /dev/null

sqlite_rebuild_sql="BEGIN;
CREATE TABLE records_new $sqlite_table;
INSERT INTO records_new ($sqlite_columns) SELECT $sqlite_columns FROM records;
DROP TABLE records;
ALTER TABLE records_new RENAME TO records;
COMMIT"

# sqlite_rebuild LOG: puts a fresh copy of the database in place, flushed
# like a clean's input, and times the rebuild of its table. Leaves the
# rebuilt database as $work/rebuilt.db.
sqlite_rebuild() {
  rm -f "$work/rebuilt.db" "$work/rebuilt.db-journal"
  cp "$sqlite_db" "$work/rebuilt.db"
  sync "$work/rebuilt.db"
  measure_run "$1" "SQLite rebuild 1M" "${sqlite[@]}" "$work/rebuilt.db" "$sqlite_rebuild_sql"
}

# sqlite_vacuum_sync LOG: times VACUUM INTO a new file of the database, and
# sync of that file. Leaves it as $work/vacuumed.db.
sqlite_vacuum_sync() {
  rm -f "$work/vacuumed.db"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  measure_run "$1" "SQLite VACUUM INTO + sync" sh -c 'copy="$1"; shift; "$@" && sync "$copy"' \
    sh "$work/vacuumed.db" "${sqlite[@]}" "$sqlite_db" "VACUUM INTO $(sql_text "$work/vacuumed.db")"
}

# the 1M-record clean against the two, taking turns
for _ in $(seq "$runs"); do
  clean "$logs/clean-1m-sqlite.log" "clean 1M binary, beside SQLite" "$work/program" "$work/in-1m.kxd"
  sqlite_rebuild "$logs/sqlite-rebuild.log"
  sqlite_vacuum_sync "$logs/sqlite-vacuum.log"
done
record "bytes:rebuilt.db" "$(stat -c %s "$work/rebuilt.db")"
record "bytes:vacuumed.db" "$(stat -c %s "$work/vacuumed.db")"
log_records clean-1m-sqlite
log_records sqlite-rebuild
log_records sqlite-vacuum
rm -f "$cleaned" "$cleaned.bkp" "$work/rebuilt.db" "$work/rebuilt.db-journal" "$work/vacuumed.db"

# the dry run of that clean, and identify of the same file, against the clean
# (identify rehearses the 22 formats, whose templates sit beside the program)
cp "$work/in-1m.kxd" "$work/f.kxd"
sync "$work/f.kxd"
for _ in $(seq "$runs"); do
  measure_run "$logs/dry-run-1m.log" "dry run 1M binary" \
    "$work/program/tambrel-clean" --dry-run --quiet --format 2 "$work/f.kxd"
done
identify_runs=$(( runs < 3 ? runs : 3 ))
for _ in $(seq "$identify_runs"); do
  measure_run "$logs/identify-1m.log" "identify 1M binary" \
    "$work/program/tambrel-packet" identify "$work/f.kxd"
done
log_records dry-run-1m
log_records identify-1m
rm -f "$work/f.kxd"

# XML to XML convert against xmllint
for _ in $(seq "$runs"); do
  convert "$logs/convert-xml.log" "convert 300k XML to XML" "$work/in-300k.xml" "$work/out.xml"
  rm -f "$work/lint.xml"
  measure_run "$logs/xmllint.log" "xmllint 300k XML" \
    xmllint "$work/in-300k.xml" --output "$work/lint.xml"
done
log_records convert-xml
log_records xmllint
rm -f "$work/out.xml" "$work/lint.xml"

# growth: the 10k and 100k cleans (1M is above), and a file of no records,
# whose clean is what every clean costs whatever its size (starting the
# program, reading the template, flushing the files to the device)
for _ in $(seq "$runs"); do
  clean "$logs/clean-0.log" "clean 0 binary" "$work/program" "$work/in-0.kxd"
  clean "$logs/clean-10k.log" "clean 10k binary" "$work/program" "$work/in-10k.kxd"
  clean "$logs/clean-100k.log" "clean 100k binary" "$work/program" "$work/in-100k.kxd"
done
log_records clean-0
log_records clean-10k
log_records clean-100k

# peak memory of the loads not measured above, one run each
convert "$logs/convert-1m-binary.log" "convert 1M binary to binary" \
  "$work/in-1m.kxd" "$work/out.kxd"
convert "$logs/convert-xml-binary.log" "convert 300k XML to binary" \
  "$work/in-300k.xml" "$work/out.kxd"
clean "$logs/clean-xml.log" "clean 300k XML" "$work/program" "$work/in-300k.xml"
convert "$logs/convert-fieldless.log" "convert fieldless 2M to binary" \
  "$work/fieldless-2m.kxd" "$work/out.kxd"
clean "$logs/clean-fieldless.log" "clean fieldless 2M" "$work/program-fieldless" \
  "$work/fieldless-2m.kxd"
for name in convert-1m-binary convert-xml-binary clean-xml convert-fieldless clean-fieldless; do
  log_records "$name"
done

# The report: inputs, raw medians, then the table. A memory bound is
# 2 x file size + 16 bytes a stored record + 16 MB; ratios compare medians.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2> /dev/null || true)
awk -v runs="$runs" -v build="$build" -v build_type="${build_type:-unknown}" '
  { figure[$1] = $2 }
  function mb(bytes) { return bytes / 1e6 }
  function peak_bytes(name) { return figure["peak:" name] * 1024 }
  function seconds(name) { return figure["wall:" name] / 1e9 }
  function bound(file, records) { return 2 * figure["bytes:" file] + 16 * records + 16e6 }
  function met(value, goal) { return value <= goal ? "yes" : "no" }
  function met_below(value, goal) { return value < goal ? "yes" : "no" }
  function input_line(file, records, what) {
    printf "  %-20s %-26s %10d %9.1f\n", file, what, records, mb(figure["bytes:" file])
  }
  function command_line(name, what, once) {
    printf "  %-42s %8.3f %9.1f%s\n", what, seconds(name), mb(peak_bytes(name)), once ? "  *" : ""
  }
  # The worse of the loads of one input: sets worst_ratio and worst_name.
  function worst_load(file, records, names,    count, list, i, ratio) {
    count = split(names, list, " ")
    worst_ratio = -1
    for (i = 1; i <= count; ++i) {
      ratio = peak_bytes(list[i]) / bound(file, records)
      if (ratio > worst_ratio) { worst_ratio = ratio; worst_name = list[i] }
    }
  }
  function memory_row(what, file, records, names) {
    worst_load(file, records, names)
    printf "| memory, %s, %s: peak ÷ (2 × file size + 16 B × records + 16 MB) | %.2f× | ≤ 1× | %s |\n",
      what, load_name[worst_name], worst_ratio, met(worst_ratio, 1)
  }
  END {
    load_name["clean-1m"] = "clean"; load_name["convert-1m-binary"] = "convert to binary"
    load_name["convert-xml"] = "convert to XML"; load_name["convert-xml-binary"] = "convert to binary"
    load_name["clean-xml"] = "clean"; load_name["convert-fieldless"] = "convert to binary"
    load_name["clean-fieldless"] = "clean"

    printf "speed-table: build %s (%s), medians of %d run(s) (* one run), MB = 10^6 bytes\n\n", build, build_type, runs
    printf "  %-20s %-26s %10s %9s\n", "input", "", "records", "MB"
    input_line("in-10k.kxd", 10000, "binary, 10 fields")
    input_line("in-100k.kxd", 100000, "binary, 10 fields")
    input_line("in-1m.kxd", 1000000, "binary, 10 fields")
    input_line("in-300k.xml", 300000, "XML, 10 fields")
    input_line("fieldless-2m.kxd", 2000000, "binary, no fields")
    printf "  %-20s %-26s %10d %9.1f\n", "cleaned 1M file", "binary, 10 fields", 1000000, mb(figure["bytes:cleaned-1m"])
    input_line("in-1m.db", 1000000, "SQLite, the 1M records")
    printf "  %-20s %-26s %10d %9.1f\n", "rebuilt database", "SQLite, old table freed", 1000000, mb(figure["bytes:rebuilt.db"])
    printf "  %-20s %-26s %10d %9.1f\n\n", "VACUUM INTO copy", "SQLite", 1000000, mb(figure["bytes:vacuumed.db"])
    printf "  %-42s %8s %9s\n", "command", "wall s", "peak MB"
    command_line("clean-1m", "tambrel-clean, 1M binary")
    command_line("cp-sync-1m", "cp + sync, 1M binary")
    command_line("clean-1m-sqlite", "tambrel-clean, 1M binary, beside SQLite")
    command_line("sqlite-rebuild", "SQLite rebuild of the table, 1M rows")
    command_line("sqlite-vacuum", "SQLite VACUUM INTO + sync, 1M rows")
    command_line("convert-xml", "tambrel-packet convert, 300k XML to XML")
    command_line("xmllint", "xmllint --output, 300k XML")
    command_line("dry-run-1m", "tambrel-clean --dry-run, 1M binary")
    command_line("identify-1m", "tambrel-packet identify, 1M binary")
    command_line("clean-0", "tambrel-clean, no records")
    command_line("clean-10k", "tambrel-clean, 10k binary")
    command_line("clean-100k", "tambrel-clean, 100k binary")
    command_line("convert-1m-binary", "tambrel-packet convert, 1M binary", 1)
    command_line("convert-xml-binary", "tambrel-packet convert, 300k XML to binary", 1)
    command_line("clean-xml", "tambrel-clean, 300k XML", 1)
    command_line("convert-fieldless", "tambrel-packet convert, fieldless 2M", 1)
    command_line("clean-fieldless", "tambrel-clean, fieldless 2M", 1)
    # Per record, beyond what a clean of no records takes.
    fixed = seconds("clean-0")
    per_10k = (seconds("clean-10k") - fixed) / 10000
    per_100k = (seconds("clean-100k") - fixed) / 100000
    per_1m = (seconds("clean-1m") - fixed) / 1000000
    printf "  clean per record, beyond the %.3f s of a clean of no records: %.2f µs at 10k, %.2f µs at 100k, %.2f µs at 1M\n\n", fixed, per_10k * 1e6, per_100k * 1e6, per_1m * 1e6

    clean_ratio = seconds("clean-1m") / seconds("cp-sync-1m")
    clean_memory = peak_bytes("clean-1m") / (figure["bytes:in-1m.kxd"] + figure["bytes:cleaned-1m"])
    # against the cleans that took turns with the SQLite commands
    rebuild_ratio = seconds("clean-1m-sqlite") / seconds("sqlite-rebuild")
    vacuum_ratio = seconds("clean-1m-sqlite") / seconds("sqlite-vacuum")
    xml_ratio = seconds("convert-xml") / seconds("xmllint")
    slowest = per_10k; fastest = per_10k
    if (per_100k > slowest) slowest = per_100k
    if (per_1m > slowest) slowest = per_1m
    if (per_100k < fastest) fastest = per_100k
    if (per_1m < fastest) fastest = per_1m
    growth = slowest / fastest

    dry_time = seconds("dry-run-1m") / seconds("clean-1m")
    dry_memory = peak_bytes("dry-run-1m") / peak_bytes("clean-1m")
    identify_time = seconds("identify-1m") / seconds("clean-1m")
    identify_memory = peak_bytes("identify-1m") / peak_bytes("clean-1m")

    print "| measure | measured | goal | met |"
    print "|---|---|---|---|"
    printf "| 1M-record binary clean, wall time ÷ (cp + sync of the same file) | %.2f× | ≤ 3× (aim 2×) | %s |\n", clean_ratio, met(clean_ratio, 3)
    printf "| its peak memory ÷ (input + output bytes) | %.2f× | ≤ 0.5× | %s |\n", clean_memory, met(clean_memory, 0.5)
    printf "| 1M-record binary clean, wall time ÷ SQLite rebuild of the same 1M rows (CREATE, INSERT … SELECT, DROP, RENAME in one transaction) | %.2f× | ≤ 0.4× | %s |\n", rebuild_ratio, met(rebuild_ratio, 0.4)
    printf "| 1M-record binary clean, wall time ÷ (SQLite VACUUM INTO + sync of that database) | %.2f× | < 1× | %s |\n", vacuum_ratio, met_below(vacuum_ratio, 1)
    printf "| XML → XML convert of 300k records, wall time ÷ xmllint | %.2f× | ≤ 0.25× | %s |\n", xml_ratio, met(xml_ratio, 0.25)
    memory_row("1M binary", "in-1m.kxd", 1000000, "convert-1m-binary")
    memory_row("1M binary", "in-1m.kxd", 1000000, "clean-1m")
    memory_row("300k XML", "in-300k.xml", 300000, "convert-xml convert-xml-binary")
    memory_row("300k XML", "in-300k.xml", 300000, "clean-xml")
    memory_row("fieldless 2M binary", "fieldless-2m.kxd", 2000000, "convert-fieldless")
    memory_row("fieldless 2M binary", "fieldless-2m.kxd", 2000000, "clean-fieldless")
    printf "| dry run of the 1M clean ÷ that clean, wall time | %.2f× | ≤ 1.3× | %s |\n", dry_time, met(dry_time, 1.3)
    printf "| dry run of the 1M clean ÷ that clean, peak memory | %.2f× | ≤ 1.1× | %s |\n", dry_memory, met(dry_memory, 1.1)
    printf "| identify of the 1M file ÷ one clean of it, wall time | %.2f× | ≤ 2× | %s |\n", identify_time, met(identify_time, 2)
    printf "| identify of the 1M file ÷ one clean of it, peak memory | %.2f× | ≤ 2× | %s |\n", identify_memory, met(identify_memory, 2)
    printf "| growth: clean time per record (beyond a clean of no records) at 10k, 100k, 1M records, largest ÷ smallest | %.2f× | ≤ 1.5× | %s |\n", growth, met(growth, 1.5)
  }' "$results"
