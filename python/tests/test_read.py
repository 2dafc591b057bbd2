"""velkdaq.read over several files: aligned events by name and nickname,
slow channels carrying their last value, windows, copies and views."""

import os

import numpy as np
import pytest

import velkdaq
from velkdaq import _errors
from conftest import GENERATIONS, event_time

S = 4
CHANNELS = [f"WAVE,SPECT_FLOAT,samples={S}", f"DEV,DEV_INT16_4,zlib,samples={S}",
            f"SPARSE,SPECT_INT32,every=2,offset=1,samples={S}", "T1,UPD,every=3"]
REQUEST = ["WAVE", "DEV:2;d2", "SPARSE", "T1"]


@pytest.fixture(scope="module", params=GENERATIONS)
def run(request, mkrun):
    return request.param, mkrun(request.param, CHANNELS, files=2, events_per_file=6)


def read_all(files, **kw):
    with velkdaq.read(files, channels=kw.pop("channels", REQUEST), **kw) as events:
        return list(events)


def test_every_event_with_its_channels(run):
    gen, files = run
    events = read_all(files)
    assert [e.number for e in events] == list(range(1, 13))
    for ev in events:
        e = ev.number
        assert ev.time == event_time(e) and ev.time.dtype == np.dtype("M8[us]")
        np.testing.assert_array_equal(ev["WAVE"], (e % 10000) + 0.25 * np.arange(S))
        assert ev["WAVE"].dtype == np.float32
        # by nickname and by NAME:SUB: member 2 of the device block
        np.testing.assert_array_equal(ev["d2"], (e + np.arange(S) + 200) & 0x7FFF)
        assert ev["d2"] is ev["DEV:2"] and ev["d2"].dtype == np.int16
        assert ("SPARSE" in ev) == (e % 2 == 0)


def test_slow_channel_carries_its_last_value(run):
    events = read_all(run[1])
    for ev in events:
        last = ev.number - (ev.number - 1) % 3          # the writer updates T1 at 1, 4, 7, ...
        assert ev["T1"]["value"] == 0.5 * last and ev["T1"]["status"] == last % 7
        assert ev["T1"]["time"] == event_time(last)
        assert ev.is_updated("T1") == (ev.number == last)
        assert ev.is_updated("WAVE")


@pytest.mark.parametrize("synch", ["evid", "time"])
def test_window_includes_both_ends(run, synch):
    gen, files = run
    step = (1, np.timedelta64(100000, "us"))  # the writer's period
    events = read_all(files, start=event_time(4), stop=event_time(9), synch=synch, step=step)
    # The legacy slicer keeps its own time step of 0.2 s: by time it walks
    # every other event of this run.
    expected = [5, 7, 9] if (gen, synch) == ("legacy", "time") else list(range(4, 10))
    assert [e.number for e in events] == expected


def test_copies_are_owned_and_views_follow_the_reader(run):
    files = run[1]
    with velkdaq.read(files, channels=["WAVE"]) as copies:
        first = next(copies)["WAVE"]
        next(copies)
        np.testing.assert_array_equal(first, 1 + 0.25 * np.arange(S))  # untouched by the next event
        assert first.flags.writeable and first.base is not None
    with velkdaq.read(files, channels=["WAVE"], copy=False) as views:
        v = next(views)["WAVE"]
        assert not v.flags.writeable
        np.testing.assert_array_equal(v, 1 + 0.25 * np.arange(S))
        next(views)  # the view may now show the next event: valid until then only
        assert any(np.array_equal(v, k + 0.25 * np.arange(S)) for k in (1, 2))


def test_generation_follows_the_first_file(run):
    gen, files = run
    assert velkdaq.open(files[0]).generation == gen
    assert [e.number for e in read_all(files[1:], channels=["WAVE"])] == list(range(7, 13))


@pytest.mark.parametrize("kw,exc,code", [
    (dict(channels=[]), velkdaq.Error, _errors.INV_PARAM),
    (dict(channels=["WAVE:"]), velkdaq.Error, _errors.INV_PARAM),
    (dict(channels=["WAVE"], synch="clock"), velkdaq.Error, _errors.INV_PARAM),
    (dict(channels=["WAVE"], files=[]), velkdaq.FilesNotFoundError, _errors.FILES_NOT_FOUND),
    (dict(channels=["WAVE"], files=["/nonexistent/x.raw"]), velkdaq.FilesNotFoundError, _errors.FILES_NOT_FOUND),
    (dict(channels=["WAVE"], files=None), velkdaq.Error, _errors.INV_PARAM),
])
def test_read_failures(run, kw, exc, code):
    kw = dict(kw)
    kw.setdefault("files", run[1])
    with pytest.raises(exc) as err:
        read_all(kw.pop("files"), **kw)
    assert err.value.code == code


def test_unknown_name_in_an_event(run):
    ev = read_all(run[1], channels=["WAVE"])[0]
    with pytest.raises(KeyError):
        ev["NOPE"]
    assert ev.get("NOPE") is None


def test_progress_line_on_stderr(run, capfd, monkeypatch):
    from velkdaq import _progress
    monkeypatch.setattr(_progress, "_tqdm", None)
    with velkdaq.read(run[1], channels=["WAVE"], progress=True, start=event_time(1), stop=event_time(12)) as ev:
        assert len(list(ev)) == 12
    err = capfd.readouterr().err
    assert "12 events" in err and "MB" in err


@pytest.mark.parametrize("how", ["window", "runs"])
def test_request_resolved_by_the_reader(run, how):
    gen, files = run
    data_dir = os.path.dirname(files[0])
    where = dict(start=event_time(3), stop=event_time(10)) if how == "window" else dict(runs=(1, 1))
    # No catalogue there: the reader scans the data directory.
    with velkdaq.read(channels=["WAVE"], exp="linac", stream="main", data_dir=data_dir,
                      catalogue=os.path.join(data_dir, "no-catalogue"), generation=gen, **where) as events:
        numbers = [e.number for e in events]
    assert numbers == (list(range(3, 11)) if how == "window" else list(range(1, 13)))


def test_image_views_keep_the_file_byte_order(mkrun):
    files = mkrun("2024", ["CAM,IMAGE,width=5,height=3,bpp=2", "C3,IMAGE,width=2,height=2,bpp=3"])
    with velkdaq.read(files, channels=["CAM", "C3"], copy=False) as views, \
            velkdaq.read(files, channels=["CAM", "C3"]) as copies:
        for v, c in zip(views, copies):
            assert c["CAM"].dtype == np.dtype("u2") and v["CAM"].dtype == np.dtype(">u2")
            np.testing.assert_array_equal(v["CAM"], c["CAM"])
            assert v["C3"].dtype == np.dtype("u4") and v["C3"].flags.writeable  # a copy, not a view
            np.testing.assert_array_equal(v["C3"], c["C3"])  # 3-byte pixels cannot be viewed


@pytest.mark.parametrize("gen", GENERATIONS)
def test_events_carry_what_the_file_reader_gives(mkrun, gen):
    chans = ["S16,SPECT_INT16,lzo", "D8,DEV_FLOAT_8,zlib,samples=3", "IX,IMAGE_EXT,width=3,height=2,bpp=4",
             "ROI,IMG_ROI1,width=2,height=2", "GEN,GENERIC_SPECT,members=2,samples=3", "EQ,EQDATA",
             "NV,NAME_VALUE,samples=2", "EV,ENV"]
    path, = mkrun(gen, chans, events_per_file=4)
    # The legacy channel reader does not cut generic spectra into groups, so
    # its reader never matches a block to "GEN:1": not asked of legacy files.
    names = [c.split(",")[0] for c in chans] + ["D8:5"] + (["GEN:1"] if gen != "legacy" else [])
    with velkdaq.open(path) as f:
        whole = {n: f[n].array() for n in names}
    for i, ev in enumerate(read_all([path], channels=names)):
        for n in names:
            got, want = ev[n], whole[n][i]
            assert np.asarray(got).dtype == np.asarray(want).dtype, n
            np.testing.assert_array_equal(got, want, err_msg=n)


def test_request_through_a_run_catalogue(mkrun, tmp_path):
    # A real catalogue, built by the project's tool over the run's directory;
    # the reader takes the catalogue's names and places them in data_dir.
    import subprocess
    files = mkrun("2024", ["WAVE,SPECT_FLOAT"], files=3, events_per_file=10)
    tool = os.environ.get("VELK_CATALOGUE_TOOL") or pytest.fail("VELK_CATALOGUE_TOOL must name velk_daq_catalogue")
    cdir = tmp_path / "catalogue"
    cdir.mkdir()
    subprocess.run([tool, "--cdir", str(cdir), "--exp", "linac", os.path.dirname(files[0])], check=True,
                   capture_output=True)
    with velkdaq.read(channels=["WAVE"], exp="linac", start=event_time(12), stop=event_time(25),
                      catalogue=str(cdir), data_dir=os.path.dirname(files[0])) as events:
        assert [e.number for e in events] == list(range(12, 26))
