#!/usr/bin/env bash
# Runs each example of docs/api.md on a sample run of two 2024 files and
# checks what it reports.
#   smoke.sh MKFILES BINDIR WORKDIR
set -euo pipefail
mkfiles=$1 bin=$2 work=$3
rm -rf "$work"
"$mkfiles" --generation 2024 --dir "$work" --files 2 --events-per-file 3 \
    --channel SPEC,SPECT_FLOAT --channel SLOW,UPD_2010,every=2 >"$work.files"
mapfile -t files <"$work.files"
cp "$work.files" "$work/files.list"
# The files were written a moment ago: the readers take them anyway.
export VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME=1

expect() {  # expect TEXT COMMAND...: the command succeeds and prints TEXT
    local text=$1 out
    shift
    out=$("$@") || { echo "$out"; echo "failed: $*" >&2; exit 1; }
    grep -qF -- "$text" <<<"$out" || { echo "$out"; echo "no \"$text\" from: $*" >&2; exit 1; }
}
expect "6 events" "$bin/api_facade" "$work/files.list" SPEC SLOW
expect "SLOW: 1.5 (status 3)" "$bin/api_facade" "$work/files.list" SPEC SLOW
expect "6 events" "$bin/api_reader" SPEC,SLOW "${files[@]}"
expect "6 events" "$bin/api_slicer" SPEC "${files[@]}"
expect "3 events" "$bin/api_channel_reader" "${files[0]}" SPEC
echo "api examples: all ran"
