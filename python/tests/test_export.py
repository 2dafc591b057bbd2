"""velkdaq.export read back with plain h5py, every row against velkdaq.arrays
of the same request."""

import os
import warnings

import h5py
import numpy as np
import pytest

import velkdaq
from conftest import GENERATIONS, START, write_run

FAMILIES = ["SPEC,SPECT_FLOAT", "DEV,DEV_INT16_4,samples=3,zlib", "IMG,IMAGE,every=2,width=4,height=3,bpp=3",
            "NV,NAME_VALUE,samples=2", "SLOW,UPD,every=3", "ENV,ENV,every=2", "GEN,GENERIC_SPECT,members=2,samples=3",
            "EQ,EQDATA,samples=2", "ROI,IMG_ROI1,width=2,height=2", "IX,IMAGE_EXT,width=3,height=2,bpp=1",
            "ED,ENV_DICT,samples=2"]
TEXTS = ["SPEC", "DEV", "DEV:2;d2", "IMG", "NV", "SLOW", "ENV", "GEN", "EQ", "ROI", "IX", "ED"]


def _plain(value):
    """A delivered value in the export's own terms: datetime64 as int64 µs."""
    value = np.asarray(value)
    if value.dtype.names:
        out = np.empty(value.shape, dtype=[(n, "i8" if value.dtype[n].kind == "M" else value.dtype[n])
                                           for n in value.dtype.names])
        for n in value.dtype.names:
            out[n] = value[n].astype("M8[us]").astype("i8") if value.dtype[n].kind == "M" else value[n]
        return out
    return value


def _stored(group, row):
    data = group["data"][row]
    if "shape" in group:  # variable-length rows keep their shape beside them
        data = np.asarray(data).reshape(tuple(group["shape"][row]))
    return data


def _as_text_of(stored, delivered):
    """HDF5 keeps names as fixed-length bytes; the package hands them as str."""
    if stored.dtype.kind == "S" and delivered.dtype.kind == "U":
        return np.char.decode(stored, "latin-1")
    return stored


def _same(stored, delivered) -> bool:
    stored, delivered = np.asarray(stored), _plain(delivered)
    if stored.dtype.names:
        stored, delivered = np.atleast_1d(stored), np.atleast_1d(delivered)
        return stored.shape == delivered.shape and all(
            np.array_equal(_as_text_of(stored[n], delivered[n]), delivered[n]) for n in stored.dtype.names)
    return stored.shape == delivered.shape and np.array_equal(stored, delivered)


def assert_holds_what_arrays_give(path, channels, **request):
    """The export against velkdaq.arrays of the same request: /events
    against the window's events table, and every channel's rows, event
    numbers and times against its group: the one comparison of this suite."""
    window = velkdaq.arrays(channels=channels, **request)
    specs = [velkdaq.parse_channel(c) for c in channels]
    with h5py.File(path, "r") as f:
        events = f["events"][()]
        assert len(events) == len(window.events)
        assert np.array_equal(events["event_number"], window.events["number"])
        assert np.array_equal(events["time"], window.events["time"].astype("M8[us]").astype("i8"))
        for spec in specs:
            g, key = spec.nickname or spec.key, spec.key
            assert np.array_equal(events[g], window.rows(key)), g
            entries = window.entries(key)
            assert np.array_equal(f[g]["event_number"][()], entries["number"]), g
            assert np.array_equal(f[g]["time"][()], entries["time"].astype("M8[us]").astype("i8")), g
            rows = window[key]
            assert len(f[g]["data"]) == len(rows), g
            for row, delivered in enumerate(rows):
                assert _same(_stored(f[g], row), delivered), (g, row)


@pytest.mark.parametrize("generation", GENERATIONS)
@pytest.mark.parametrize("synch, compress, shuffle", [("evid", None, False), ("time", "deflate:4", True)])
def test_families(tmp_path, generation, synch, compress, shuffle):
    files = write_run(tmp_path / "data", generation, FAMILIES, files=2, events_per_file=6, descriptions=True)
    out = tmp_path / "x.h5"
    result = velkdaq.export(out, files, channels=TEXTS, synch=synch, compress=compress, shuffle=shuffle)
    assert result.generation == generation
    if synch == "evid":  # by time the legacy reader steps 200 ms: every other event
        assert result.rows["SPEC"] == 12 and result.rows["IMG"] == 6
    assert_holds_what_arrays_give(out, TEXTS, files=files, synch=synch)
    with h5py.File(out, "r") as f:
        assert f["SPEC"].attrs["data_type"] == "SPECT_FLOAT"
        assert f["SPEC"].attrs["description"] == "test channel SPEC"
        assert f["SPEC/time"].attrs["units"] == "microseconds since 1970-01-01T00:00:00Z"
        assert list(f.attrs["channels"]) == TEXTS
        assert f["losses"].shape == (0,)
        assert f["SPEC/data"].compression == ("gzip" if compress else None)
        assert f["SPEC/data"].shuffle == shuffle


def test_window_across_runs_by_request(tmp_path):
    data = tmp_path / "data"
    write_run(data, "2024", ["A,SPECT_FLOAT,samples=8", "S,UPD,every=4"], run=1, files=2, events_per_file=5)
    write_run(data, "2024", ["A,SPECT_FLOAT,samples=8", "S,UPD,every=4"], run=2, files=2, events_per_file=5,
              first_event=11, start_time=START + 3600)
    request = dict(exp="linac", start=START + 0.8, stop=START + 3600.1, data_dir=str(data),
                   catalogue=str(tmp_path / "none"))
    out = tmp_path / "w.h5"
    result = velkdaq.export(out, channels=["A", "S"], **request)
    assert result.events == 4
    assert_holds_what_arrays_give(out, ["A", "S"], **request)
    with h5py.File(out, "r") as f:
        assert f.attrs["experiment"] == "linac"
        assert f.attrs["start"] == "2024-01-01T00:00:00.800000Z"


def test_changing_shape_reads_back_whole(tmp_path):
    data = tmp_path / "data"
    files = write_run(data, "2010", ["A,SPECT_INT16,samples=6"], run=1, events_per_file=4)
    files += write_run(data, "2010", ["A,SPECT_INT16,samples=2"], run=2, events_per_file=3, first_event=5,
                       start_time=START + 10)
    out = tmp_path / "v.h5"
    velkdaq.export(out, files, channels=["A"])
    assert_holds_what_arrays_give(out, ["A"], files=files)
    with h5py.File(out, "r") as f:
        assert f["A"].attrs["layout"] == "variable"
        assert [len(r) for r in f["A/data"]] == [6] * 4 + [2] * 3


def test_refusals(tmp_path):
    files = write_run(tmp_path / "data", "2024", ["A,SPECT_FLOAT"], events_per_file=3)
    out = tmp_path / "x.h5"
    velkdaq.export(out, files, channels=["A"])
    with pytest.raises(FileExistsError, match="exists"):
        velkdaq.export(out, files, channels=["A"])
    with pytest.raises(velkdaq.ChannelNotFoundError, match="'B' is in none of the 1 file"):
        velkdaq.export(tmp_path / "y.h5", files, channels=["A", "B"])
    with pytest.raises(velkdaq.Error, match="no channel named"):
        velkdaq.export(tmp_path / "y.h5", files, channels=[])
    with pytest.raises(velkdaq.Error, match="compress must be"):
        velkdaq.export(tmp_path / "y.h5", files, channels=["A"], compress="zip")
    assert sorted(os.listdir(tmp_path)) == ["data", "x.h5"]


def test_lost_rows_warn(tmp_path):
    data = tmp_path / "data"
    files = write_run(data, "2024", ["A,SPECT_FLOAT,samples=4"], run=1, events_per_file=4)
    files += write_run(data, "2024", ["A,SPECT_INT32,samples=4"], run=2, events_per_file=2, first_event=5,
                       start_time=START + 10)
    with pytest.warns(velkdaq.ExportLossWarning, match="/losses lists them"):
        result = velkdaq.export(tmp_path / "l.h5", files, channels=["A"])
    assert result.losses == (("", "A", "rows of element type i4 in a channel of f4", 2),)
    with h5py.File(tmp_path / "l.h5", "r") as f:
        assert f["losses"][0]["reason"].decode() == "rows of element type i4 in a channel of f4"
        assert len(f["A/data"]) == 4
