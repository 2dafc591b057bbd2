"""numpy shapes of what the binding hands over: event lists, record columns."""

from __future__ import annotations

from typing import List, Union

import numpy as np

EVENT_DTYPE = np.dtype([("number", "u8"), ("time", "M8[us]")])


def _text(column: np.ndarray) -> np.ndarray:
    """Fixed-size byte names (name-value blocks) as str."""
    return np.char.decode(column, "latin-1") if column.dtype.kind == "S" else column


def structured(columns: dict) -> np.ndarray:
    """One structured array from equally long named columns; byte texts
    become str."""
    columns = {k: _text(v) for k, v in columns.items()}
    names = list(columns)
    n = len(columns[names[0]]) if names else 0
    out = np.empty(n, dtype=[(k, columns[k].dtype) for k in names])
    for k in names:
        out[k] = columns[k]
    return out


def records(columns: dict, counts: np.ndarray) -> Union[np.ndarray, List[np.ndarray]]:
    """Record columns of many events: one structured array when every event
    gave exactly one record (slow channels), else one array per event."""
    table = structured(columns)
    if len(counts) and np.all(counts == 1):
        return table
    return np.split(table, np.cumsum(counts)[:-1]) if len(counts) else []


def events(numbers: np.ndarray, times: np.ndarray, extra: dict = None) -> np.ndarray:
    cols = {"number": numbers, "time": times}
    cols.update(extra or {})
    return structured(cols)
