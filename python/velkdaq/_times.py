"""Times and durations given by users, as integer microseconds."""

from __future__ import annotations

import datetime as _dt
from typing import Union

import numpy as np

TimeLike = Union[np.datetime64, _dt.datetime, str, int, float]
DurationLike = Union[np.timedelta64, _dt.timedelta, int, float]

_EPOCH = np.datetime64(0, "us")


def to_us(t: TimeLike) -> int:
    """Microseconds since the epoch (UTC) of a datetime64, an aware or naive
    (taken as UTC) datetime, an ISO text, or seconds since the epoch."""
    if isinstance(t, bool):
        raise TypeError("a time, not a bool")
    if isinstance(t, (int, float, np.integer, np.floating)):
        return int(round(float(t) * 1e6))
    if isinstance(t, _dt.datetime):
        if t.tzinfo is not None:
            t = t.astimezone(_dt.timezone.utc).replace(tzinfo=None)
        t = np.datetime64(t, "us")
    elif isinstance(t, str):
        t = np.datetime64(t.rstrip("Z"), "us")
    if isinstance(t, np.datetime64):
        return int((t.astype("M8[us]") - _EPOCH) // np.timedelta64(1, "us"))
    raise TypeError(f"cannot read a time from {type(t).__name__}")


def duration_us(d: DurationLike) -> int:
    """Microseconds of a timedelta64, a timedelta, or seconds."""
    if isinstance(d, bool):
        raise TypeError("a duration, not a bool")
    if isinstance(d, _dt.timedelta):
        d = np.timedelta64(d)
    if isinstance(d, np.timedelta64):
        return int(d // np.timedelta64(1, "us"))
    if isinstance(d, (int, float, np.integer, np.floating)):
        return int(round(float(d) * 1e6))
    raise TypeError(f"cannot read a duration from {type(d).__name__}")


def from_us(us: int) -> np.datetime64:
    return _EPOCH + np.timedelta64(int(us), "us")
