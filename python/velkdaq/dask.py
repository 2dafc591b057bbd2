"""Reading a long period on a Dask cluster: the window is cut into
contiguous time slices, each slice is read as one task by a reader of its
own, and a function of the slice's events gives the task's result.

    import velkdaq.dask as vd
    parts = vd.read_delayed(files, channels=["WAVE01", "T1"],
                            start="2024-01-01", stop="2024-02-01", slices=744)
    results = dask.compute(*parts)          # in time order

Slices are [t0, t1 - 1 µs]: the reader includes both ends of its window, so
consecutive slices neither overlap nor leave a gap, and an event exactly on
a boundary belongs to the later slice only. A task is given only the files
its slice can need: the file the slice starts in and the files that start
inside it (names give start times to the second, so a file that starts in
the slice's first second is kept too). Where that leaves the file before
the slice uncertain, its event times decide (files_to_read).
"""

from __future__ import annotations

import os
import re
from typing import Callable, Dict, Iterable, List, Optional, Sequence, Tuple

import numpy as np

from . import _read, _request, _times

__all__ = ["time_slices", "files_for_slice", "files_to_read", "read_slice", "read_delayed", "read_bag", "summary"]

_NAME_TIME = re.compile(r"_(\d{8})T(\d{6})(?:\.[^_/]*)?$")


def time_slices(start: _times.TimeLike, stop: _times.TimeLike, n: int) -> List[Tuple[int, int]]:
    """The window [start, stop] (both included) as ``n`` contiguous slices
    ``(t0_us, t1_us - 1)``, microseconds since the epoch, in time order."""
    a, b = _times.to_us(start), _times.to_us(stop) + 1  # b: first µs after the window
    if n < 1 or b - a < n:
        raise ValueError(f"cannot cut {b - a} µs into {n} slices")
    edges = [a + (b - a) * k // n for k in range(n + 1)]
    return [(edges[k], edges[k + 1] - 1) for k in range(n)]


def _name_time_us(path: str) -> Optional[int]:
    m = _NAME_TIME.search(os.path.basename(path))
    if m is None:
        return None
    d, t = m.groups()
    return _times.to_us(f"{d[:4]}-{d[4:6]}-{d[6:]}T{t[:2]}:{t[2:4]}:{t[4:]}")


def files_for_slice(files: Sequence[str], t0_us: int, t1_us: int) -> List[str]:
    """The files a slice [t0, t1] can need, by the start times in their
    names: a file runs from its own start to the next file's, and a name
    gives its start to the second only. So a file is kept when its name
    time is not after t1 and the next file's name time lies less than one
    second before t0 or later; that is the slice's own files and the one
    it starts in. Files whose names carry no time are all kept."""
    timed = [(_name_time_us(f), f) for f in files]
    if any(t is None for t, _ in timed):
        return list(files)
    timed.sort(key=lambda x: x[0])  # stable: files of one second keep their order
    keep = []
    for k, (t, f) in enumerate(timed):
        next_start = timed[k + 1][0] if k + 1 < len(timed) else None
        if t <= t1_us and (next_start is None or next_start > t0_us - 1_000_000):
            keep.append(f)
    return keep


def _holds_from(path: str, t0_us: int) -> bool:
    """Whether the file has an event at or after t0 by its event headers;
    True when that cannot be told (the reader then says what is wrong)."""
    try:
        f = _request.open_file(path)
        try:
            times = f.events()["time"]
        finally:
            f.close()
    except Exception:  # noqa: BLE001 - any failure leaves the file to the reader
        return True
    return len(times) == 0 or bool((times.astype("i8") >= t0_us).any())


def files_to_read(files: Sequence[str], t0_us: int, t1_us: int) -> List[str]:
    """files_for_slice, less the file before the slice when the next file's
    name says it starts within the second before t0 and the earlier file's
    own event times show it holds nothing from t0 on. The reader would
    decode that file whole only to skip every event of it; the delivered
    events are the same (a slow value from before a window is not carried
    into it)."""
    needed = files_for_slice(files, t0_us, t1_us)
    if len(needed) < 2:
        return needed
    second = _name_time_us(needed[1])
    if second is None or second > t0_us or _holds_from(needed[0], t0_us):
        return needed
    return needed[1:]


def _one_value(v) -> float:
    """The mean of an array, the value of a slow channel's record."""
    dtype = getattr(v, "dtype", None)
    if dtype is None:
        return np.nan
    if dtype.names:
        return float(v["value"]) if "value" in dtype.names and np.ndim(v) == 0 else np.nan
    return float(np.mean(v)) if np.size(v) else np.nan


def summary(events: Iterable[_read.Event]) -> Dict[str, np.ndarray]:
    """The default slice function: event numbers and times, and per channel
    one value per event that delivered it (the mean of an array, the value
    of a slow channel), NaN where an event did not bring it."""
    numbers, times, cols = [], [], {}
    for i, ev in enumerate(events):
        numbers.append(ev.number)
        times.append(ev.time)
        for key in ev.updated:
            cols.setdefault(key, {})[i] = _one_value(ev[key])
    out = {"number": np.array(numbers, dtype="u8"), "time": np.array(times, dtype="M8[us]")}
    for key, got in cols.items():
        col = np.full(len(numbers), np.nan)
        col[list(got)] = list(got.values())
        out[key] = col
    return out


def read_slice(files: Sequence[str], t0_us: int, t1_us: int, channels: Sequence[str],
               func: Callable = summary, **read_options):
    """One task: ``func`` of the events of [t0, t1] read from ``files``."""
    needed = files_to_read(files, t0_us, t1_us)
    if not needed:  # the slice lies before every file
        return func(iter(()))
    with _read.read(needed, channels=channels, start=_times.from_us(t0_us), stop=_times.from_us(t1_us),
                    **read_options) as events:
        return func(events)


def read_delayed(files: Sequence[str], *, channels: Sequence[str], start: _times.TimeLike,
                 stop: _times.TimeLike, slices: int, func: Callable = summary, **read_options) -> list:
    """One ``dask.delayed`` task per time slice, in time order; each gives
    ``func(events of the slice)``. ``read_options`` go to velkdaq.read
    (``synch``, ``tolerance``, ``step``, ``copy``)."""
    import dask

    files = [os.fspath(f) for f in files]
    task = dask.delayed(read_slice, pure=True)
    return [task(files, a, b, list(channels), func, **read_options) for a, b in time_slices(start, stop, slices)]


def read_bag(files: Sequence[str], **options):
    """As read_delayed, as a ``dask.bag`` with one element per slice, in
    time order."""
    import dask
    import dask.bag as db

    parts = read_delayed(files, **options)
    as_list = dask.delayed(_one_element, pure=True)
    return db.from_delayed([as_list(p) for p in parts])


def _one_element(result) -> list:
    return [result]
