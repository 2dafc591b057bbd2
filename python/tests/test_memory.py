"""Long loops do not grow memory: arrays free their buffers with their last
reference, files and readers release what they hold."""

import gc
import os
import sys

import pytest

import velkdaq


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def grows_by_mb(step, warmup=30, rounds=400):
    for _ in range(warmup):
        step()
    gc.collect()
    before = rss_mb()
    for _ in range(rounds):
        step()
    gc.collect()
    return rss_mb() - before


@pytest.fixture(scope="module")
def files(mkrun):
    # 64 KiB per event of the image channel: a leak of it shows at once.
    return mkrun("2024", ["CAM,IMAGE,width=256,height=128,bpp=2", "W,SPECT_DOUBLE,samples=256", "T1,UPD"],
                 files=2, events_per_file=8)


def test_arrays_hold_one_reference_to_their_buffer(files):
    with velkdaq.open(files[0]) as f:
        a = f["CAM"].array()
        refs_a = sys.getrefcount(a)
        base = a.base
        refs_base = sys.getrefcount(base)
    assert refs_a == 2               # a, and the argument
    assert refs_base == 3            # the array, `base`, and the argument: a capsule nobody else holds


def test_open_and_array_loop_does_not_grow(files):
    def step():
        with velkdaq.open(files[0]) as f:
            f["CAM"].array()
            f["T1"].array()
            f.events
    assert grows_by_mb(step) < 8


@pytest.mark.parametrize("copy", [True, False])
def test_read_loop_does_not_grow(files, copy):
    def step():
        for ev in velkdaq.read(files, channels=["CAM", "W", "T1"], copy=copy):
            ev["CAM"].sum()
    assert grows_by_mb(step, warmup=5, rounds=60) < 8
