"""The Python examples run on a sample run."""

import os
import subprocess
import sys

from conftest import event_time

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def run_example(name, *args):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *args], check=True,
                          capture_output=True, text=True).stdout


def test_window_to_numpy_writes_a_png(mkrun, tmp_path):
    files = mkrun("2024", ["WAVE,SPECT_FLOAT,samples=32", "T1,UPD,every=2"], files=2)
    out = tmp_path / "w.png"
    text = run_example("window_to_numpy.py", "--wave", "WAVE", "--slow", "T1", "--out", str(out), *files)
    assert "20 events, waveforms (20, 32) float32, 10 updates of T1" in text
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_dask_month_joins_the_slices(mkrun):
    files = mkrun("2024", ["WAVE,SPECT_FLOAT", "T1,UPD,every=5"], files=3)
    stop = str(event_time(30))
    text = run_example("dask_month.py", "--channel", "WAVE", "--channel", "T1", "--start", str(event_time(1)),
                       "--stop", stop, "--slices", "4", "--scheduler", "synchronous", *files)
    assert text.startswith("30 events from 2024-01-01T00:00:00.000000 to 2024-01-01T00:00:02.900000")
    assert "T1: 6 deliveries" in text
