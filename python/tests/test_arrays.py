"""velkdaq.arrays: a whole window as arrays that hold exactly what velkdaq.read
delivers event by event, with the alignment in the events table."""

import numpy as np
import pytest

import velkdaq
from conftest import GENERATIONS, event_time

S = 4
CHANNELS = [f"WAVE,SPECT_FLOAT,samples={S}", f"DEV,DEV_INT16_4,zlib,samples={S}",
            f"SPARSE,SPECT_INT32,every=2,offset=1,samples={S}", "T1,UPD,every=3,offset=1",
            "CAM,IMAGE,width=3,height=2,bpp=2,every=4", "NV,NAME_VALUE,samples=2"]
REQUEST = ["WAVE", "DEV:2;d2", "SPARSE", "T1", "CAM", "NV"]


@pytest.fixture(scope="module", params=GENERATIONS)
def run(request, mkrun):
    return request.param, mkrun(request.param, CHANNELS, files=2, events_per_file=6)


def _same(a, b):
    assert np.asarray(a).dtype == np.asarray(b).dtype
    np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("window", [{}, {"start": event_time(3), "stop": event_time(10)}], ids=["all", "window"])
def test_arrays_hold_what_read_delivers(run, window):
    gen, files = run
    w = velkdaq.arrays(files, channels=REQUEST, **window)
    with velkdaq.read(files, channels=REQUEST, **window) as r:
        events = list(r)
    assert list(w.events["number"]) == [e.number for e in events]
    _same(w.events["time"], np.array([e.time for e in events], dtype="M8[us]"))
    assert w["d2"] is w["DEV:2"] and w["DEV:2"].shape[1:] == (S,)
    for key in w.channels:
        rows = w.rows(key)
        for i, ev in enumerate(events):
            assert (rows[i] >= 0) == (key in ev), (key, ev.number)
            if key in ev:
                row = w[key][rows[i]]
                _same(row["value"] if key == "T1" else row, ev[key]["value"] if key == "T1" else ev[key])
            assert w.updated(key)[i] == (key in ev.updated), (key, ev.number)
        updated = [ev.number for ev in events if key in ev.updated]
        assert list(w.entries(key)["number"]) == updated
        assert len(w[key]) == len(updated)


def test_fixed_shapes_and_records(run):
    gen, files = run
    w = velkdaq.arrays(files, channels=REQUEST)
    assert w["WAVE"].shape == (12, S) and w["WAVE"].dtype == np.float32
    assert w["CAM"].shape == (3, 2, 3) and w["CAM"].dtype == np.uint16
    assert w["T1"].dtype.names == ("time", "status", "value") and len(w["T1"]) == 4
    assert isinstance(w["NV"], list) and w["NV"][0]["name"].dtype.kind == "U"  # names as str
    assert w["NV"][0]["name"][1] == "NV.v1"
    assert w.entries("WAVE")["time"].dtype == np.dtype("M8[us]")
    assert w.events["T1"][0] == -1 and list(w.events["T1"][1:5]) == [0, 0, 0, 1]  # carried, not repeated


def test_progress_counts_whole_seconds(run, capfd, monkeypatch):
    from velkdaq import _progress
    monkeypatch.setattr(_progress, "_tqdm", None)
    velkdaq.arrays(run[1], channels=["WAVE"], progress=True, start=event_time(1), stop=event_time(12))
    err = capfd.readouterr().err
    assert "velkdaq: 1/2 s, 12 events" in err


def test_tqdm_gets_whole_totals_and_leave(run, monkeypatch):
    from velkdaq import _progress
    seen = {}

    class Bar:
        def __init__(self, **kw):
            seen.update(kw)
            seen["steps"] = []

        def update(self, n):
            seen["steps"].append(n)

        def set_postfix_str(self, *a, **k):
            pass

        def close(self):
            pass

    monkeypatch.setattr(_progress, "_tqdm", type("auto", (), {"tqdm": Bar}))
    velkdaq.arrays(run[1], channels=["WAVE"], progress=True, leave=True, start=event_time(1), stop=event_time(30))
    assert seen["total"] == 3 and seen["leave"] is True
    assert all(isinstance(n, int) for n in seen["steps"]) and sum(seen["steps"]) == 3


def test_rows_grow_past_a_short_estimate(run, monkeypatch):
    # The files' counts size the rows; an estimate of one entry each makes
    # every channel's rows grow by doubling, and the content stays the same.
    gen, files = run
    whole = velkdaq.arrays(files, channels=REQUEST)
    from velkdaq import _request
    monkeypatch.setattr(_request, "expected_entries",
                        lambda specs, facts: [{f.path: 0 for f in facts} | {facts[0].path: 1} for _ in specs])
    grown = velkdaq.arrays(files, channels=REQUEST)
    for key in whole.channels:
        if isinstance(whole[key], list):
            assert len(grown[key]) == len(whole[key])
            continue
        _same(grown[key], whole[key])
    np.testing.assert_array_equal(grown.events, whole.events)
