"""Every data type reaches numpy through velkdaq.open with the right dtype,
shape and values, in every generation (values: the writer's formulas)."""

import numpy as np
import pytest

import velkdaq
from conftest import GENERATIONS, event_time

EVENTS = 6
S = 5  # samples per member
I = np.arange(S)


def e_col(events):
    return np.asarray(events, dtype=np.int64)[:, None]


def floats(e, m=0, n=S):
    return (e_col(e) % 10000) + 0.25 * np.arange(n) + 1000 * m


def devices(e, members, fn):
    return np.stack([fn(e, m) for m in range(members)], axis=1)


def pixels(e, w, h, bpp):
    y, x = np.mgrid[0:h, 0:w]
    return (np.asarray(e)[:, None, None] + x + 3 * y) & ((1 << (8 * bpp)) - 1)


# name, --channel text, dtype, per-event shape, expected(events) as an array.
CASES = [
    ("SF", f"SF,SPECT_FLOAT,samples={S}", "f4", (S,), lambda e: floats(e)),
    ("SF_Z", f"SF_Z,SPECT_FLOAT,zlib,samples={S}", "f4", (S,), lambda e: floats(e)),
    ("SF_L", f"SF_L,SPECT_FLOAT,lzo,samples={S}", "f4", (S,), lambda e: floats(e)),
    ("SD", f"SD,SPECT_DOUBLE,samples={S}", "f8", (S,), lambda e: floats(e)),
    ("S16", f"S16,SPECT_INT16,samples={S}", "i2", (S,), lambda e: (e_col(e) + I) & 0x7FFF),
    ("SU16", f"SU16,SPECT_UINT16,samples={S}", "u2", (S,), lambda e: (e_col(e) + I) & 0xFFFF),
    ("SU8", f"SU8,SPECT_UINT8,samples={S}", "u1", (S,), lambda e: (e_col(e) + I) & 0xFF),
    ("S32", f"S32,SPECT_INT32,samples={S}", "i4", (S,), lambda e: e_col(e) + I),
    ("S64", f"S64,SPECT_INT64,samples={S}", "i8", (S,), lambda e: e_col(e) + I),
    ("EQ", f"EQ,EQDATA,samples={S}", "u4", (S,), lambda e: e_col(e) + I),
    ("DF2", f"DF2,DEV_FLOAT_2,samples={S}", "f4", (2, S), lambda e: devices(e, 2, floats)),
    ("DI8", f"DI8,DEV_INT16_8,lzo,samples={S}", "i2", (8, S),
     lambda e: devices(e, 8, lambda e, m: (e_col(e) + I + 100 * m) & 0x7FFF)),
    ("DL4", f"DL4,DEV_INT32_4,samples={S}", "i4", (4, S),
     lambda e: devices(e, 4, lambda e, m: e_col(e) + I + 100000 * m)),
    ("IM1", "IM1,IMAGE,width=4,height=3,bpp=1", "u1", (3, 4), lambda e: pixels(e, 4, 3, 1)),
    ("IM2", "IM2,IMAGE,zlib,width=4,height=3,bpp=2", "u2", (3, 4), lambda e: pixels(e, 4, 3, 2)),
    ("IM3", "IM3,IMAGE,width=4,height=3,bpp=3", "u4", (3, 4), lambda e: pixels(e, 4, 3, 3)),
    ("IM4", "IM4,IMAGE,width=4,height=3,bpp=4", "u4", (3, 4), lambda e: pixels(e, 4, 3, 4)),
    ("IX2", "IX2,IMAGE_EXT,width=5,height=2,bpp=2", "u2", (2, 5), lambda e: pixels(e, 5, 2, 2)),
    ("ROI", "ROI,IMG_ROI2,width=3,height=2", "f4", (2, 3), lambda e: floats(e, n=6).reshape(-1, 2, 3)),
    ("GEN", f"GEN,GENERIC_SPECT,members=3,samples={S}", "f4", (3, S), lambda e: devices(e, 3, floats)),
]


@pytest.fixture(scope="module", params=GENERATIONS)
def typed_file(request, mkrun):
    path, = mkrun(request.param, [c[1] for c in CASES] + SLOW_CHANNELS + RECORD_CHANNELS,
                  events_per_file=EVENTS)
    with velkdaq.open(path) as f:
        yield f


SLOW_CHANNELS = ["UP,UPD", "BR,BOR", "ER,EOR", "EV,ENV,every=2,offset=1"]
RECORD_CHANNELS = ["NV,NAME_VALUE,samples=3", "ED,ENV_DICT,samples=4"]


@pytest.mark.parametrize("name,text,dtype,shape,expected", CASES, ids=[c[0] for c in CASES])
def test_numeric_channels(typed_file, name, text, dtype, shape, expected):
    ch = typed_file[name]
    a = ch.array()
    events = np.arange(1, EVENTS + 1)
    assert a.dtype == np.dtype(dtype)
    assert a.shape == (EVENTS,) + shape
    np.testing.assert_array_equal(a, np.asarray(expected(events)).astype(dtype))
    np.testing.assert_array_equal(ch.events["number"], events)
    assert ch.events["time"][-1] == event_time(EVENTS)


@pytest.mark.parametrize("name,held", [("UP", [1, 2, 3, 4, 5, 6]), ("BR", [1, 2, 3, 4, 5, 6]),
                                       ("ER", [1, 2, 3, 4, 5, 6]), ("EV", [2, 4, 6])])
def test_slow_channels_are_structured(typed_file, name, held):
    a = typed_file[name].array()
    assert a.dtype.names == ("time", "status", "value")
    assert a.dtype["time"] == np.dtype("M8[us]") and a.dtype["value"] == np.dtype("f4")
    e = np.array(held)
    np.testing.assert_array_equal(a["value"], 0.5 * e)
    np.testing.assert_array_equal(a["status"], e % 7)
    np.testing.assert_array_equal(a["time"], [event_time(x) for x in held])


def test_name_value_and_env_dictionary_are_lists_of_records(typed_file):
    nv = typed_file["NV"].array()
    assert len(nv) == EVENTS and nv[2].dtype.names == ("name", "value")
    assert list(nv[2]["name"]) == ["NV.v0", "NV.v1", "NV.v2"]  # names as str
    np.testing.assert_array_equal(nv[2]["value"], 3 + 0.25 * np.arange(3))
    ed = typed_file["ED"].array()
    np.testing.assert_array_equal(ed[4]["key"], np.arange(4) + 1)
    np.testing.assert_array_equal(ed[4]["index"], 5 + np.arange(4))


@pytest.mark.parametrize("name,sub,member", [("DL4", 2, 2), ("DI8", 7, 7), ("GEN", 1, 1), ("DF2", 0, 0)])
def test_subchannel_is_one_member(typed_file, name, sub, member):
    whole = typed_file[name].array()
    one = typed_file[f"{name}:{sub}"].array()
    assert one.shape == (EVENTS, S)
    np.testing.assert_array_equal(one, whole[:, member])


def test_file_reports_channels_and_types(typed_file):
    gen = typed_file.generation
    infos = {c.name: c for c in typed_file.channels}
    assert list(typed_file) == [c[0] for c in CASES] + ["UP", "BR", "ER", "EV", "NV", "ED"]
    assert infos["UP"].type == ("UPD" if gen == "legacy" else "UPD_2010")
    assert infos["DI8"].type == "DEV_INT16_8" and infos["DI8"].members == 8
    assert infos["EV"].count == EVENTS // 2 and infos["EV"].event_types == (4,)
    assert infos["SF"].event_types == (1,) and not infos["SF"].described
    assert "DL4:3" in typed_file and "NOPE" not in typed_file


def test_events_list_every_header(typed_file):
    ev = typed_file.events
    assert ev.dtype.names == ("number", "time", "type")
    # Trigger, update and environment headers; begin and end of run too.
    first = ev[ev["number"] == 2]
    assert sorted(first["type"]) == [1, 3, 4, 5, 6]
    assert set(ev["number"]) == set(range(1, EVENTS + 1))
    assert np.all(np.diff(ev["number"].astype(np.int64)) >= 0)
    assert ev["time"][-1] == event_time(EVENTS)
