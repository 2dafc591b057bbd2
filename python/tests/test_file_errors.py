"""Failures come back as velkdaq.Error with the library's status code and
text, never as a crash."""

import pytest

import velkdaq
from velkdaq import _errors


@pytest.fixture(scope="module")
def one_file(mkrun):
    path, = mkrun("2024", ["WAVE,SPECT_FLOAT", "DEV,DEV_INT32_4", "UP,UPD"])
    return path


def damaged_copy(path, tmp_path, keep):
    data = open(path, "rb").read()
    out = tmp_path / "damaged.raw"
    out.write_bytes(data[:keep] if keep >= 0 else data[:keep])
    return str(out)


@pytest.mark.parametrize("make,code,text,cls", [
    (lambda p, t: str(t / "absent.raw"), _errors.FILES_NOT_FOUND, "Files not found", velkdaq.FilesNotFoundError),
    (lambda p, t: "", _errors.FILES_NOT_FOUND, "Files not found", velkdaq.FilesNotFoundError),
    (lambda p, t: damaged_copy(p, t, 0), _errors.BAD_FILE_FORMAT, "Invalid file format", velkdaq.Error),
    (lambda p, t: damaged_copy(p, t, -10), _errors.BAD_FILE_FORMAT, "Invalid file format", velkdaq.Error),
], ids=["missing", "empty-name", "empty-file", "cut-trailer"])
def test_open_failures(one_file, tmp_path, make, code, text, cls):
    with pytest.raises(cls) as err:
        velkdaq.open(make(one_file, tmp_path))
    assert (err.value.code, err.value.text) == (code, text)
    assert text in str(err.value)


@pytest.mark.parametrize("channel,code,cls", [
    ("NOPE", _errors.NOT_FOUND, velkdaq.ChannelNotFoundError),
    ("DEV:4", _errors.INV_PARAM, ValueError),     # members 0 to 3
    ("WAVE:0", _errors.INV_PARAM, ValueError),    # no members at all
    ("DEV:-2", _errors.INV_PARAM, ValueError),
    (":1", _errors.NOT_FOUND, velkdaq.ChannelNotFoundError),  # the reader reads an empty name
])
def test_channel_failures(one_file, channel, code, cls):
    with velkdaq.open(one_file) as f:
        with pytest.raises(cls) as err:
            f[channel].array()
        assert err.value.code == code


def test_missing_channel_is_a_key_error(one_file):
    with velkdaq.open(one_file) as f, pytest.raises(KeyError):
        f["NOPE"]


def test_closed_file_answers_not_initialized(one_file):
    f = velkdaq.open(one_file)
    ch = f["WAVE"]
    f.close()
    f.close()  # twice is harmless
    assert f.closed
    with pytest.raises(velkdaq.Error) as err:
        ch.array()
    assert (err.value.code, err.value.text) == (_errors.NOT_INIT, "Not Initialized")


def test_damaged_channel_data_read_or_raise(one_file, tmp_path):
    # Zeros over the middle of the file: baskets and blocks, not the tables.
    # Every channel then reads or raises velkdaq.Error; none takes the
    # interpreter down.
    data = bytearray(open(one_file, "rb").read())
    middle = len(data) // 4
    data[middle:middle + 256] = bytes(256)
    path = tmp_path / "zeroed.raw"
    path.write_bytes(bytes(data))
    try:
        with velkdaq.open(path) as f:
            for name in f:
                try:
                    f[name].array()
                except velkdaq.Error:
                    pass
    except velkdaq.Error:
        pass
