#!/usr/bin/env bash
# Runs one built fuzzer of the packet codecs for a while.
#
#   fuzz/run.sh binary|xml SECONDS [extra libFuzzer options...]
#
# libFuzzer stops at the first crash; to keep going and collect every crash
# of the run, add: -fork=1 -ignore_crashes=1
#
# Builds nothing: expects build-fuzz/bin/fuzz-NAME (configure build-fuzz with
# CC=clang CXX=clang++ -DTAMBREL_FUZZ=ON -DTAMBREL_SANITIZE=ON; FUZZ_BUILD
# overrides the folder). The starting corpus is gathered at run time:
#  - the real packets in ../shared/packet-samples (.cds files for the binary
#    fuzzer, .xml for the XML one) and the templates in data/Data (by content:
#    those starting with the binary signature feed the binary fuzzer, the
#    others the XML one);
#  - when build-fuzz/bin/tambrel-packet is built, every sample and template
#    converted to the fuzzer's form;
#  - the test data of tests/data (fixtures, refused inputs and inputs the
#    fuzzers once broke the codecs with), by content as above;
#  - when build-fuzz/bin/make-starting-packets is built, packets with a value
#    of every field kind and a change log, and one of each layout of the
#    engine's files (make-starting-packets.cpp).
# New inputs go to build-fuzz/fuzz-corpus/NAME, which later runs also start
# from; crashes go to fuzz/findings/NAME-crash-*.
#
# Inputs are cut at -max_len: 65,536 bytes for XML, and 262,144 for binary,
# where a packet needs more than 65,535 bytes of metadata (over 5,461
# inserts in its change log) to reach the long-metadata header. Samples
# longer than that are cut too, and then mostly refused.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${FUZZ_BUILD:-$repo/build-fuzz}"

usage() { echo "usage: fuzz/run.sh binary|xml SECONDS [libFuzzer options...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
name="${1#fuzz-}"
seconds="$2"
shift 2
case "$name" in binary | xml) ;; *) usage ;; esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

fuzzer="$build/bin/fuzz-$name"
if [ ! -x "$fuzzer" ]; then
  echo "fuzz/run.sh: $fuzzer is not built" >&2
  exit 2
fi

samples="$repo/../shared/packet-samples"
starting="$build/fuzz-starting/$name"
corpus="$build/fuzz-corpus/$name"
findings="$here/findings"
rm -rf "$starting"
mkdir -p "$starting" "$corpus" "$findings"

is_binary() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "9619e0bd" ]; }

if [ "$name" = binary ]; then
  for f in "$samples"/*.cds; do [ -f "$f" ] && cp "$f" "$starting/"; done
else
  for f in "$samples"/*.xml; do [ -f "$f" ] && cp "$f" "$starting/"; done
fi
for f in "$repo"/data/Data/*; do
  [ -f "$f" ] || continue
  if is_binary "$f"; then kind=binary; else kind=xml; fi
  if [ "$kind" = "$name" ]; then cp "$f" "$starting/template-$(basename "$f")"; fi
done
for folder in binary xml engine broken fuzz-findings; do
  for f in "$repo/tests/data/$folder"/*.cds "$repo/tests/data/$folder"/*.xml; do
    [ -f "$f" ] || continue
    if is_binary "$f"; then kind=binary; else kind=xml; fi
    if [ "$kind" = "$name" ]; then cp "$f" "$starting/tests-$folder-$(basename "$f")"; fi
  done
done
converter="$build/bin/tambrel-packet"
if [ -x "$converter" ]; then
  if [ "$name" = binary ]; then extension=cds; else extension=xml; fi
  for f in "$samples"/*.cds "$samples"/*.xml "$repo"/data/Data/*; do
    [ -f "$f" ] || continue
    # A packet the other form cannot hold is simply left out.
    "$converter" convert "$f" "$starting/converted-$(basename "$f").$extension" 2> /dev/null || true
  done
fi
# Packets with every field kind, written by the engine itself.
if [ -x "$build/bin/make-starting-packets" ]; then
  # One folder per fuzzer, so that the two can start side by side.
  made="$build/fuzz-starting/made-$name"
  rm -rf "$made"
  mkdir -p "$made"
  # A packet the engine refuses to write is told and left out; the others
  # are still used.
  if ! "$build/bin/make-starting-packets" "$made"; then
    echo "fuzz/run.sh: make-starting-packets could not write every packet" >&2
  fi
  if [ "$name" = binary ]; then extension=cds; else extension=xml; fi
  for f in "$made"/*."$extension"; do [ -f "$f" ] && cp "$f" "$starting/"; done
fi
echo "fuzz/run.sh: $(ls "$starting" | wc -l) starting inputs, $(ls "$corpus" | wc -l) kept from earlier runs"

if [ "$name" = binary ]; then max_len=262144; else max_len=65536; fi

exec "$fuzzer" \
  -max_len="$max_len" \
  -max_total_time="$seconds" \
  -dict="$here/$name.dict" \
  -artifact_prefix="$findings/$name-" \
  -print_final_stats=1 \
  "$@" \
  "$corpus" "$starting"
