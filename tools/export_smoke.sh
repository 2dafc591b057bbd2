#!/usr/bin/env bash
# velk_daq_export as a user runs it: --help, an export, and the refusals,
# each with its exit status and one line on standard error; an export
# killed outright or stopped by SIGTERM leaves no OUT.
#   export_smoke.sh MKFILES EXPORT WORKDIR
set -euo pipefail
mkfiles=$1 tool=$2 work=$3
rm -rf "$work"
mkdir -p "$work/out"
export VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME=1  # the files were just written
small=$("$mkfiles" --generation 2024 --dir "$work/small" --events-per-file 5 --channel SPEC,SPECT_FLOAT)

fail() { echo "export_smoke: $*" >&2; exit 1; }
# expect STATUS TEXT ARGS...: the exit status, and TEXT in standard error.
expect() {
    local want=$1 text=$2 rc=0
    shift 2
    "$tool" "$@" >"$work/stdout" 2>"$work/stderr" || rc=$?
    [ "$rc" -eq "$want" ] || { cat "$work/stderr"; fail "$* exited with $rc, not $want"; }
    grep -qF -- "$text" "$work/stderr" || { cat "$work/stderr"; fail "$*: no '$text'"; }
    [ ! -s "$work/stdout" ] || fail "$*: printed on standard output"
}
no_part() { ! ls -A "$work/out" | grep -q part || fail "a temporary file is left: $(ls -A "$work/out")"; }

"$tool" --help | grep -q "^Usage: velk_daq_export -o OUT.h5" || fail "--help"
"$tool" -o "$work/out/a.h5" "$small" --channel SPEC || fail "a plain export failed"
[ "$(ls -A "$work/out")" = a.h5 ] || fail "the output directory holds $(ls -A "$work/out")"
printf '# the sample\n%s\n' "$small" >"$work/files.txt"
"$tool" -o "$work/out/l.h5" --list "$work/files.txt" -c "SPEC;s" --compress deflate --shuffle || fail "--list"
rm "$work/out/l.h5"
expect 2 "velk_daq_export: no channel (--channel TEXT)" -o "$work/out/b.h5" "$small"
expect 2 "velk_daq_export: bad value of --compress: zip" -o "$work/out/b.h5" "$small" -c SPEC --compress zip
expect 1 "a.h5 exists (--overwrite replaces it)" -o "$work/out/a.h5" "$small" -c SPEC
expect 1 "channel 'NOPE' is in none of the 1 file(s) read" -o "$work/out/b.h5" "$small" -c SPEC,NOPE
expect 1 "cannot write in $work/none" -o "$work/none/b.h5" "$small" -c SPEC
expect 1 "the request delivered no event" -o "$work/out/b.h5" "$small" -c SPEC \
    --start 2024-01-01T00:00:00.05Z --stop 2024-01-01T00:00:00.09Z
[ "$(ls -A "$work/out")" = a.h5 ] || fail "a refusal left $(ls -A "$work/out")"

# Long enough to be caught in the middle: one compression thread at level 9.
big=$("$mkfiles" --generation 2024 --dir "$work/big" --events-per-file 300 --channel WAVE,SPECT_FLOAT,samples=65536)
run_and_signal() {
    local sig=$1 pid
    "$tool" -o "$work/out/big.h5" "$big" -c WAVE --compress deflate:9 --threads 1 2>"$work/stderr" &
    pid=$!
    for _ in $(seq 1000); do
        ls -A "$work/out" | grep -q "^.big.h5.part-" && break
        sleep 0.005
    done
    kill "-$sig" "$pid"
    local rc=0
    wait "$pid" || rc=$?
    [ ! -e "$work/out/big.h5" ] || fail "SIG$sig: big.h5 is there"
    echo "$rc"
}
[ "$(run_and_signal KILL)" -eq 137 ] || fail "the killed export did not die of SIGKILL"
rm -f "$work"/out/.big.h5.part-*
[ "$(run_and_signal TERM)" -eq 1 ] || fail "the stopped export did not exit with 1"
grep -qF "velk_daq_export: interrupted" "$work/stderr" || { cat "$work/stderr"; fail "no word of the interruption"; }
no_part
echo "velk_daq_export: ok"
