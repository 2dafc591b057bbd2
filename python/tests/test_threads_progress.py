"""Python threads reading at once (the GIL is released while the library
decodes), and the progress display."""

import io
import threading

import numpy as np
import pytest

import velkdaq
from velkdaq import _progress


def test_threads_read_one_file_and_several_at_once(mkrun):
    paths = mkrun("2010", ["CAM,IMAGE,width=64,height=32,bpp=2", "W,SPECT_DOUBLE,samples=64"],
                  files=3, events_per_file=5)
    shared = velkdaq.open(paths[0])
    expected = {p: velkdaq.open(p)["CAM"].array() for p in paths}
    failures = []

    def work(k):
        try:
            for i in range(10):
                path = paths[(k + i) % len(paths)]
                a = shared["CAM"].array() if i % 2 else velkdaq.open(path)["CAM"].array()
                np.testing.assert_array_equal(a, expected[paths[0]] if i % 2 else expected[path])
        except Exception as e:  # reported below with its thread
            failures.append((k, e))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shared.close()
    assert failures == []


def test_progress_without_tqdm_writes_one_line():
    out = io.StringIO()
    p = _progress.Progress(start_us=0, total_s=10, stream=out, use_tqdm=False)
    for k in range(5):
        p.update(time_us=k * 2_000_000, nbytes=250_000)
    p.close()
    assert out.getvalue().endswith("velkdaq: 8/10 s, 5 events, 1.2 MB\n")


def test_progress_with_tqdm_counts_seconds():
    pytest.importorskip("tqdm")
    out = io.StringIO()
    p = _progress.Progress(start_us=0, total_s=10, stream=out)
    p.update(time_us=4_000_000, nbytes=1_000_000)
    assert p._bar.n == 4.0
    p.close()
    assert "1 events, 1.0 MB" in out.getvalue()
