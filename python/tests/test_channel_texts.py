"""A channel text means in Python what it means to the reader: the table the
C++ reader tests read too."""

import os

import pytest

import velkdaq
from velkdaq import _errors

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "channel_texts.tsv")


def cases():
    with open(TABLE) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    return [(text, int(status), name, int(sub), nick) for text, status, name, sub, nick in rows]


@pytest.mark.parametrize("generation", ["legacy", "2010", "2024"])
@pytest.mark.parametrize("text,status,name,sub,nick", cases())
def test_texts_read_as_the_reader_reads_them(generation, text, status, name, sub, nick):
    if status != 0:
        with pytest.raises(velkdaq.RequestError) as err:
            velkdaq.parse_channel(text, generation)
        assert err.value.code == status == _errors.INV_PARAM
        return
    spec = velkdaq.parse_channel(text, generation)
    assert (spec.name, spec.subchannel, spec.nickname) == (name, sub, nick if generation != "legacy" else "")
    assert spec.text == text


def test_name_limits_follow_the_generation():
    assert velkdaq.parse_channel("N" * 255, "2024").name == "N" * 255
    for text, gen in [("N" * 256, "2024"), ("N" * 80, "legacy")]:
        with pytest.raises(velkdaq.RequestError):
            velkdaq.parse_channel(text, gen)
