#!/usr/bin/env bash
# The installed Python package (python3-velkdaq), imported by the system's
# python3 from outside the source tree, reads files that the installed
# velk_daq_mkfiles writes: by file and as aligned events.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# The package installs for Debian's interpreter; a python3 earlier on PATH
# (a pyenv one, say) does not look in its dist-packages.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
velk_daq_mkfiles --generation 2024 --dir run --files 2 --channel WAVE,SPECT_FLOAT,samples=8 --channel T1,UPD >/dev/null
VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME=1 "$py" - <<'PY'
import glob
import velkdaq
assert velkdaq.__file__.startswith("/usr/lib/python3/dist-packages/"), velkdaq.__file__
files = sorted(glob.glob("run/*.raw"))
with velkdaq.open(files[0]) as f:
    assert f.generation == "2024" and f["WAVE"].array().shape == (10, 8)
numbers = [ev.number for ev in velkdaq.read(files, channels=["WAVE", "T1"])]
assert numbers == list(range(1, 21)), numbers
w = velkdaq.arrays(files, channels=["WAVE", "T1"], strict=True)
assert w["WAVE"].shape == (20, 8) and len(w["T1"]) == 20 and w.losses == []
print("python3-velkdaq: ok")
PY
