"""A request the files cannot answer fails before the first event, a read that
loses data says so, and every error crosses pickle intact."""

import os
import pickle
import re
import warnings

import numpy as np
import pytest

import velkdaq
from velkdaq import _errors
from conftest import write_run

CHANNELS = ["WAVE,SPECT_FLOAT,samples=4", "DEV,DEV_INT16_8,samples=4", "GEN,GENERIC_SPECT,members=3,samples=2"]


@pytest.fixture(scope="module")
def run(mkrun):
    return mkrun("2024", CHANNELS, files=2, events_per_file=5)


@pytest.mark.parametrize("kind", ["read", "arrays"])
@pytest.mark.parametrize("channels,exc,text", [
    (["NOPE"], velkdaq.ChannelNotFoundError, "channel 'NOPE' is in no file of the request (2 files looked at: "),
    (["WAVE", "NOPE"], KeyError, "'NOPE'"),
    (["DEV:99"], ValueError, "DEV has 8 members (0-7); 99 asked"),
    (["WAVE:1"], ValueError, "WAVE has no members; 1 asked"),
    (["GEN:3"], ValueError, "GEN has 3 groups (0-2); 3 asked"),
])
def test_a_request_the_files_cannot_answer(run, capfd, kind, channels, exc, text):
    call = velkdaq.arrays if kind == "arrays" else velkdaq.read
    with pytest.raises(exc) as err:
        call(run, channels=channels)
    assert text in str(err.value)
    assert isinstance(err.value, velkdaq.Error)
    out = capfd.readouterr()
    assert out.out == "" and out.err == ""  # nothing started, nothing said


def test_files_of_two_generations(run, mkrun):
    old, = mkrun("2010", ["WAVE,SPECT_FLOAT,samples=4"])
    with pytest.raises(ValueError) as err:
        velkdaq.read([run[0], old], channels=["WAVE"])
    assert f"{old!r} is a 2010 file" in str(err.value) and "2024" in str(err.value)
    with pytest.raises(velkdaq.RequestError) as err:
        velkdaq.read(run, channels=["WAVE"], generation="legacy")
    assert err.value.code == _errors.INV_PARAM
    assert "is a 2024 file, but generation= asks for legacy files" in str(err.value)


def test_close_time_rule_said_and_lifted_per_reader(tmp_path, monkeypatch):
    monkeypatch.delenv(_errors.CLOSE_TIME_VARIABLE)
    fresh = write_run(tmp_path, "2024", ["WAVE,SPECT_FLOAT,samples=4"], events_per_file=3)
    for refuse in (lambda: velkdaq.read(fresh, channels=["WAVE"]), lambda: velkdaq.open(fresh[0])):
        with pytest.raises(velkdaq.FilesNotFoundError) as err:
            refuse()
        assert "changed within the last 30 seconds" in str(err.value)
        assert _errors.CLOSE_TIME_VARIABLE in str(err.value) and "ignore_close_time=True" in str(err.value)
    with velkdaq.read(fresh, channels=["WAVE"], ignore_close_time=True) as events:
        assert [e.number for e in events] == [1, 2, 3]
    with velkdaq.open(fresh[0], ignore_close_time=True) as f:
        assert len(f["WAVE"].array()) == 3
    with pytest.raises(velkdaq.FilesNotFoundError):  # the next reader keeps the rule
        velkdaq.arrays(fresh, channels=["WAVE"])


@pytest.fixture(scope="module")
def damaged(tmp_path_factory):
    """A 2024 file of 200 events whose zlib streams of 5 events are broken."""
    path, = write_run(tmp_path_factory.mktemp("damaged"), "2024", ["WAVE,SPECT_FLOAT,zlib,samples=64"],
                      events_per_file=200)
    data = bytearray(open(path, "rb").read())
    streams = [m.start() for m in re.finditer(b"\x78[\x01\x5e\x9c\xda]", bytes(data))]
    for s in streams[50:55]:
        data[s + 4:s + 12] = b"\xff" * 8
    with open(path, "wb") as f:
        f.write(bytes(data))
    return path


def _read_events(path, **kw):
    with velkdaq.read([path], channels=["WAVE"], **kw) as r:
        n = len(list(r))
    return r, n


def _read_arrays(path, **kw):
    w = velkdaq.arrays([path], channels=["WAVE"], **kw)
    return w, len(w["WAVE"])


@pytest.mark.parametrize("read", [_read_events, _read_arrays])
def test_data_loss_warns_once_with_the_account(damaged, read):
    with warnings.catch_warnings(record=True) as got:
        warnings.simplefilter("always")
        r, rows = read(damaged)
    assert rows == 195
    losses = [w for w in got if issubclass(w.category, velkdaq.DataLossWarning)]
    assert len(losses) == 1
    assert str(losses[0].message).startswith("5 entries not delivered: 1 channel (WAVE) in 1 file")
    assert losses[0].filename == __file__  # the caller's line, not the package's
    assert r.losses == [velkdaq.Loss(damaged, "WAVE", "damaged: failed the decode checks", 5, "events skipped")]
    with pytest.raises(velkdaq.DataLossError) as err:
        read(damaged, strict=True)
    assert err.value.losses == tuple(r.losses)


def test_a_whole_read_without_loss_is_quiet(run):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        w = velkdaq.arrays(run, channels=["WAVE", "DEV:2"], strict=True)
    assert w.losses == [] and len(w["WAVE"]) == 10


@pytest.mark.parametrize("exc", [
    velkdaq.Error(_errors.BAD_FILE_FORMAT, "Invalid file format", "'x.raw' is no DAQ file"),
    velkdaq.ChannelNotFoundError(_errors.NOT_FOUND, "Channel not found", "channel 'X'"),
    velkdaq.FilesNotFoundError(_errors.FILES_NOT_FOUND, None, "no such file"),
    velkdaq.RequestError(_errors.INV_PARAM, None, "DEV has 8 members (0-7); 9 asked"),
    velkdaq.ClosedError(_errors.NOT_INIT, None, "the file is closed"),
    velkdaq.DataLossError(_errors.NO_DATA, None, "5 entries", [velkdaq.Loss("f.raw", "WAVE", "why", 5)]),
], ids=lambda e: type(e).__name__)
def test_exceptions_survive_pickle(exc):
    back = pickle.loads(pickle.dumps(exc))
    assert type(back) is type(exc)
    assert (back.code, back.text, back.detail, str(back)) == (exc.code, exc.text, exc.detail, str(exc))
    assert getattr(back, "losses", None) == getattr(exc, "losses", None)


def test_warning_survives_pickle():
    w = velkdaq.DataLossWarning("5 entries", [velkdaq.Loss("f.raw", "WAVE", "why", 5)])
    back = pickle.loads(pickle.dumps(w))
    assert type(back) is velkdaq.DataLossWarning and str(back) == "5 entries" and back.losses == w.losses


def test_status_text_is_the_librarys():
    assert velkdaq.FilesNotFoundError(_errors.FILES_NOT_FOUND).text == "Files not found"
    assert str(velkdaq.Error(_errors.INTERN_ERROR)) == "Intern error (-6)"


def test_closed_file_and_directory(run, tmp_path):
    f = velkdaq.open(run[0])
    ch = f["WAVE"]
    f.close()
    with pytest.raises(ValueError) as err:
        ch.array()
    assert isinstance(err.value, velkdaq.ClosedError) and err.value.code == _errors.NOT_INIT
    for refuse in (lambda: velkdaq.open(tmp_path), lambda: velkdaq.read([run[0], tmp_path], channels=["WAVE"])):
        with pytest.raises(IsADirectoryError):
            refuse()


def test_channel_ranges_by_entry_and_time(run):
    from conftest import event_time
    with velkdaq.open(run[0]) as f:
        whole = f["WAVE"].array()
        for (a, b) in [(1, 3), (None, -2), (-2, None), (0, 99)]:
            np.testing.assert_array_equal(f["WAVE"].array(entry_start=a, entry_stop=b), whole[a:b])
        assert len(f["WAVE"].array(entry_start=4, entry_stop=2)) == 0
        ch = f["WAVE"]
        got = ch.array(start=event_time(2), stop=event_time(4))
        np.testing.assert_array_equal(got, whole[1:4])
        assert list(ch.events["number"]) == [2, 3, 4]


def test_a_request_by_time_is_checked_against_the_files_it_resolved(run):
    from conftest import event_time
    data_dir = os.path.dirname(run[0])
    where = dict(exp="linac", stream="main", data_dir=data_dir, catalogue=os.path.join(data_dir, "none"),
                 start=event_time(2), stop=event_time(9))
    with pytest.raises(velkdaq.ChannelNotFoundError) as err:
        velkdaq.read(channels=["NOPE"], **where)
    assert "2 files looked at" in str(err.value) and os.path.basename(run[1]) in str(err.value)
    with pytest.raises(velkdaq.RequestError, match="is a 2024 file, but generation= asks for 2010 files"):
        velkdaq.read(channels=["WAVE"], generation="2010", **where)
    with velkdaq.read(channels=["WAVE"], **where) as r:
        assert [e.number for e in r] == list(range(2, 10)) and r.files == run
