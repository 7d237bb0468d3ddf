#!/usr/bin/env bash
# Runs a libFuzzer target from a copy of its seed corpus for HALVEX_FUZZ_SECONDS (60 by default) and
# fails on any crash, leak, timeout (10 s per input), memory blow-up or sanitizer report. The input
# that failed is kept in ARTIFACT_DIR; everything else is removed.
#   run-fuzzer.sh FUZZER CORPUS DICTIONARY ARTIFACT_DIR
set -euo pipefail
fuzzer=$1
corpus=$2
dictionary=$3
artifacts=$4
seconds=${HALVEX_FUZZ_SECONDS:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/halvex-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The fuzzer adds what it learns to its first corpus folder; the committed seeds stay as they are.
mkdir "$work/corpus" "$work/tmp"
cp "$corpus"/* "$work/corpus/"
mkdir -p "$artifacts"

# The fuzzer's output sandbox goes under $work too, so even a crash leaves nothing behind.
TMPDIR="$work/tmp" "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -dict="$dictionary" \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus"
