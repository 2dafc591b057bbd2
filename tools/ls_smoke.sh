#!/usr/bin/env bash
# velk_daq_ls on a written file of each generation and on a file that is not
# a DAQ file.
#   ls_smoke.sh MKFILES LS WORKDIR
set -euo pipefail
mkfiles=$1 ls=$2 work=$3
rm -rf "$work"
export VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME=1  # the files were just written
files=()
for g in legacy 2010 2024; do
    files+=("$("$mkfiles" --generation "$g" --dir "$work/$g" --events-per-file 4 --channel SPEC,SPECT_FLOAT)")
done
out=$("$ls" --long "${files[@]}" 2>/dev/null)
! grep -vP '^(file|chan|span)\t' <<<"$out" || { echo "standard output holds more than records" >&2; exit 1; }
for g in legacy 2010 2024; do
    grep -qP "^file\t.*/$g/[^\t]*\t$g\t1$" <<<"$out" || { echo "$out"; echo "no $g file line" >&2; exit 1; }
done
[ "$(grep -cP '^chan\tSPEC\tSPECT_FLOAT\t4\t' <<<"$out")" -eq 3 ] || { echo "$out"; exit 1; }
[ "$(grep -cP '^span\tTRIGGER\t1\t4\t' <<<"$out")" -eq 3 ] || { echo "$out"; exit 1; }
echo "not a DAQ file" >"$work/text.raw"
rc=0
"$ls" "$work/text.raw" >/dev/null 2>"$work/err" || rc=$?
[ "$rc" -eq 1 ] && grep -q "text.raw: no format generation reads it" "$work/err" || { cat "$work/err"; exit 1; }
echo "velk_daq_ls: ok"
