"""The library's messages reach the logging logger "velkdaq" as whole lines
at their levels, none of them on the process's own streams; a windowed
read's account of losses is the reader's own, not made of those lines."""

import logging
import re
import warnings

import pytest

import velkdaq
from conftest import event_time
from test_never_silent import damaged  # noqa: F401 - the fixture

SKIPPED = re.compile(r"^WAVE: event (\d+) of (\S+) skipped, its compressed data do not decompress$")


def test_lines_go_to_logging_whole_and_at_their_levels(damaged, caplog, capfd):  # noqa: F811
    caplog.set_level(logging.DEBUG, logger="velkdaq")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", velkdaq.DataLossWarning)
        velkdaq.arrays([damaged], channels=["WAVE"])
    records = [r for r in caplog.records if r.name == "velkdaq"]
    skipped = [r for r in records if SKIPPED.match(r.getMessage())]
    # Decoding threads wrote these at once; each is one whole line.
    assert sorted(int(SKIPPED.match(r.getMessage()).group(1)) for r in skipped) == [50, 51, 52, 53, 54]
    assert {r.levelno for r in skipped} == {logging.WARNING}
    assert all("\n" not in r.getMessage() for r in records)
    assert {r.velkdaq_stream for r in skipped} <= {"stdout", "stderr"}
    out = capfd.readouterr()
    assert out.out == "" and out.err == ""


def test_a_windowed_read_has_the_readers_account(damaged, caplog):  # noqa: F811
    with pytest.warns(velkdaq.DataLossWarning, match="5 entries not delivered: 1 channel") as got:
        with velkdaq.read([damaged], channels=["WAVE"], start=event_time(40), stop=event_time(60)) as r:
            assert len(list(r)) == 16
    assert len(got) == 1
    assert [(x.file, x.channel, x.count, x.kind) for x in r.losses] == [(damaged, "WAVE", 5, "events skipped")]


def test_without_logging_configured_warnings_still_show(damaged):  # noqa: F811
    import subprocess
    import sys
    code = ("import velkdaq, warnings; warnings.simplefilter('ignore');"
            f"velkdaq.arrays([{damaged!r}], channels=['WAVE'])")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout == ""
    assert len([line for line in done.stderr.splitlines() if SKIPPED.match(line)]) == 5
