"""Sample files for the tests, written by the project's velk_daq_mkfiles."""

import os
import subprocess

import numpy as np
import pytest

# The reader refuses files changed within the last 30 seconds (still being
# written); the tests read files they have just written.
os.environ["VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME"] = "1"

GENERATIONS = ["legacy", "2010", "2024"]
START = 1704067200          # the writer's first event time, 2024-01-01 UTC
PERIOD_US = 100000          # the writer's time between event numbers


def mkfiles_path():
    path = os.environ.get("VELK_MKFILES")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("VELK_MKFILES must name the velk_daq_mkfiles binary (ctest sets it)")
    return path


def write_run(directory, generation, channels, **options):
    """Runs velk_daq_mkfiles; the paths it wrote, in file order."""
    args = [mkfiles_path(), "--generation", generation, "--dir", str(directory)]
    for key, value in options.items():
        flag = "--" + key.replace("_", "-")
        args += [flag] if value is True else [flag, str(value)]
    for c in channels:
        args += ["--channel", c]
    done = subprocess.run(args, check=True, capture_output=True, text=True)
    return done.stdout.split()


def event_time(e, first=1, period_us=PERIOD_US):
    """datetime64[us] of event e in a run of the writer (default period)."""
    return np.datetime64(START, "s") + np.timedelta64((e - first) * period_us, "us")


@pytest.fixture(scope="session")
def mkrun(tmp_path_factory):
    """write_run into a fresh directory."""
    def make(generation, channels, **options):
        return write_run(tmp_path_factory.mktemp(f"run{generation}"), generation, channels, **options)
    return make

