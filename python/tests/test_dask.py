"""Time slices read as tasks on a LocalCluster with two worker processes
give exactly the events of one whole read: none lost or doubled at slice
boundaries, also where an event lies exactly on one; a worker's error
reaches the client with its class and code."""

import numpy as np
import pytest

import velkdaq
import velkdaq.dask as vd
from conftest import event_time

EVENTS_PER_FILE = 10
FILES = 4


def test_slices_are_contiguous_and_cover_the_window():
    slices = vd.time_slices(10, 13, 3)          # seconds: [10 s, 13 s] with both ends
    assert slices[0][0] == 10_000_000 and slices[-1][1] == 13_000_000
    for (a0, b0), (a1, b1) in zip(slices, slices[1:]):
        assert a1 == b0 + 1 and a0 <= b0
    with pytest.raises(ValueError):
        vd.time_slices(10, 10, 5)


def test_files_for_a_slice_are_its_own_and_the_one_it_starts_in():
    def name(m, hhmmss):
        return f"/d/linac_main_run1_file{m}_20240101T{hhmmss}.raw"

    def t(s):
        return 1704067200_000000 + int(s * 1e6)

    # Files starting at 0 s, 10 s, 20 s and 30 s.
    names = [name(m, f"0000{10 * (m - 1):02d}") for m in range(1, 5)]
    assert vd.files_for_slice(names, t(15), t(25)) == names[1:3]
    assert vd.files_for_slice(names, t(21), t(29)) == names[2:3]
    assert vd.files_for_slice(names, t(20.5), t(29)) == names[1:3]  # file 3 may start at 20.9 s
    assert vd.files_for_slice(names, t(0), t(99)) == names
    assert vd.files_for_slice(names, t(-9), t(-1)) == []
    # Two files starting within one second: the name cannot tell which one
    # a slice inside that second starts in, so both are kept.
    same = [name(1, "000000"), name(2, "000000"), name(3, "000001")]
    assert vd.files_for_slice(same, t(0.2), t(0.4)) == same[:2]
    assert vd.files_for_slice(same, t(1.5), t(1.6)) == same[1:]
    assert vd.files_for_slice(same, t(2.5), t(3)) == same[2:]
    assert vd.files_for_slice(["a.raw", names[0]], 0, 1) == ["a.raw", names[0]]


def test_the_file_before_a_slice_is_read_only_when_it_holds_part_of_it(mkrun):
    files = mkrun("2024", ["WAVE,SPECT_FLOAT,samples=4"], files=3, events_per_file=10, period_us=250000)

    def t(e):
        return velkdaq._times.to_us(event_time(e, period_us=250000))

    # File 2's name says 2 s, its first event (11) comes at 2.5 s: a slice
    # from there has nothing of file 1, one from 2.2 s has its event 10.
    assert vd.files_for_slice(files, t(11), t(15)) == files[:2]
    assert vd.files_to_read(files, t(11), t(15)) == files[1:2]
    assert vd.files_to_read(files, t(10) - 50000, t(15)) == files[:2]
    assert vd.read_slice(files, t(11), t(15), ["WAVE"], func=lambda r: r.files) == files[1:2]
    # Names without times, or a file that cannot be opened: nothing dropped.
    assert vd.files_to_read(["a.raw", "b.raw"], 0, 1) == ["a.raw", "b.raw"]
    missing = files[0].replace("file1", "file0")
    assert vd.files_to_read([missing, files[1]], t(11), t(15)) == [missing, files[1]]


def test_a_slice_before_every_file_is_empty():
    names = ["/d/linac_main_run1_file1_20240101T000000.raw"]
    assert vd.read_slice(names, 0, 1, ["WAVE"], func=list) == []


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # tornado's, inside distributed
def test_slices_on_two_worker_processes_equal_one_read(mkrun):
    distributed = pytest.importorskip("distributed")
    files = mkrun("2024", ["WAVE,SPECT_FLOAT,samples=4", "T1,UPD,every=7"], files=FILES,
                  events_per_file=EVENTS_PER_FILE, period_us=250000)
    last = FILES * EVENTS_PER_FILE
    start, stop = event_time(1, period_us=250000), event_time(last, period_us=250000)
    whole = vd.read_slice(files, *vd.time_slices(start, stop, 1)[0], channels=["WAVE", "T1"])
    # A window of 10 s in 8 slices of 1.25 s: every boundary lies exactly on
    # an event, at file starts (11, 21, 31) and inside files (6, 16, ...).
    end = stop + np.timedelta64(249999, "us")
    slices = vd.time_slices(start, end, 8)
    edges = [a for a, _ in slices]
    on_boundary = [e for e in range(1, last + 1)
                   if velkdaq._times.to_us(event_time(e, period_us=250000)) in edges[1:]]
    assert on_boundary == [6, 11, 16, 21, 26, 31, 36]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        parts = client.compute(vd.read_delayed(files, channels=["WAVE", "T1"], start=start,
                                               stop=end, slices=8), sync=True)
        bag = vd.read_bag(files, channels=["WAVE"], start=start, stop=stop, slices=3).compute()
        # An error in a worker reaches the client as itself.
        for channel, cls, code in [("NOPE", velkdaq.ChannelNotFoundError, velkdaq._errors.NOT_FOUND),
                                   ("WAVE:3", velkdaq.RequestError, velkdaq._errors.INV_PARAM)]:
            with pytest.raises(cls) as err:
                client.submit(vd.read_slice, files, 0, 1 << 62, [channel], list).result()
            assert type(err.value) is cls and err.value.code == code and channel.split(":")[0] in str(err.value)
    numbers = np.concatenate([p["number"] for p in parts])
    np.testing.assert_array_equal(numbers, whole["number"])
    np.testing.assert_array_equal(np.concatenate([p["time"] for p in parts]), whole["time"])
    np.testing.assert_array_equal(np.concatenate([p["WAVE"] for p in parts]), whole["WAVE"])
    for e in on_boundary:  # in the later slice only
        k = edges.index(velkdaq._times.to_us(event_time(e, period_us=250000)))
        assert parts[k]["number"][0] == e and parts[k - 1]["number"][-1] == e - 1
    np.testing.assert_array_equal(np.concatenate([p["number"] for p in bag]), np.arange(1, last + 1))
