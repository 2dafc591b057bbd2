"""pandas and xarray views of a Window: the events as the index, each
channel's entries placed by the events table (so a slow channel's carried
value and the events without a channel look as the reader delivered them).
pandas and xarray are optional and imported when asked for."""

from __future__ import annotations

from typing import List, Optional, Sequence

import numpy as np


def _need(module: str, debian: str):
    try:
        return __import__(module)
    except ImportError:
        raise ImportError(f"this needs {module}, which is not installed (Debian: apt install {debian})") from None


def _is_slow(values) -> bool:
    return isinstance(values, np.ndarray) and values.dtype.names is not None and "value" in values.dtype.names


def _is_scalar(values) -> bool:
    return (isinstance(values, np.ndarray) and values.dtype.names is None
            and (values.ndim == 1 or (values.ndim == 2 and values.shape[1] == 1)))


def _placed(values: np.ndarray, rows: np.ndarray) -> np.ndarray:
    """The channel's rows placed per event: NaN rows where the event has
    none (integers then become floats)."""
    if len(rows) and rows.min() >= 0:
        return values[rows]
    out = np.full((len(rows),) + values.shape[1:], np.nan, dtype=np.result_type(values.dtype, np.float32))
    have = rows >= 0
    out[have] = values[rows[have]]
    return out


def _pick(window, channels: Optional[Sequence[str]], fits, what: str) -> List[str]:
    if channels is None:
        return [k for k in window.channels if fits(window[k])]
    keys = [window.key(c) for c in channels]
    for k in keys:
        if not fits(window[k]):
            raise ValueError(f"channel {k!r} is not {what}")
    return keys


def to_pandas(window, channels: Optional[Sequence[str]] = None):
    """The slow and scalar channels of a window (or the ``channels`` asked
    for) as one pandas DataFrame: a ``DatetimeIndex`` of the event times, a
    ``number`` column, one column per channel (a slow channel's ``value``:
    NaN before its first value, its last value carried after), and
    ``updated``, the channels each event brought itself."""
    pd = _need("pandas", "python3-pandas")
    keys = _pick(window, channels, lambda v: _is_slow(v) or _is_scalar(v), "a slow or scalar channel")
    events = window.events
    cols = {"number": events["number"]}
    for k in keys:
        v = window[k]
        cols[k] = _placed(v["value"] if _is_slow(v) else v.reshape(len(v)), events[k])
    fresh = {k: window.updated(k) for k in window.channels}
    cols["updated"] = [tuple(k for k in window.channels if fresh[k][i]) for i in range(len(events))]
    return pd.DataFrame(cols, index=pd.DatetimeIndex(events["time"], name="time"))


# The names of a channel's own dims after `event`, by its layout.
def _dims(key: str, info, ndim: int) -> List[str]:
    kind = info.type if info is not None else ""
    if ndim == 2 and (kind.startswith("IMAGE") or kind.startswith("IMG_ROI")):
        names = ["y", "x"]
    elif ndim == 2:
        names = ["group" if kind == "GENERIC_SPECT" else "member", "sample"]
    else:
        names = ["sample"] * ndim if ndim <= 1 else [f"dim{i}" for i in range(ndim)]
    return [f"{key}_{n}" for n in names]


def _attrs(info) -> dict:
    if info is None:
        return {}
    attrs = {"type": info.type}
    for name in ("description", "units", "server", "subsystem"):
        if getattr(info, name):
            attrs[name] = getattr(info, name)
    return attrs


def to_xarray(window, channels: Optional[Sequence[str]] = None):
    """A window as an xarray Dataset: dim ``event`` with coordinates
    ``number`` and ``time``, each channel a variable over ``event`` and its
    own sample, member or pixel dims (``WAVE_sample``, ``CAM_y``,
    ``CAM_x``), slow channels as their ``value`` with ``NAME_status``
    beside; descriptions, units and types as attributes. Channels whose
    entries vary in shape cannot be one variable and raise ValueError."""
    xr = _need("xarray", "python3-xarray")
    keys = _pick(window, channels, lambda v: isinstance(v, np.ndarray), "of one shape (a Dataset needs one)")
    events = window.events
    data, sample_coords = {}, {}
    for k in keys:
        v, info, rows = window[k], window.infos.get(k), events[k]
        if _is_slow(v):
            data[k] = ("event", _placed(v["value"], rows), _attrs(info))
            data[f"{k}_status"] = ("event", _placed(v["status"], rows))
            continue
        if v.dtype.names is not None:
            raise ValueError(f"channel {k!r} holds records of {', '.join(v.dtype.names)}, not one value")
        dims = ["event"] + _dims(k, info, v.ndim - 1)
        data[k] = (dims, _placed(v, rows), _attrs(info))
        axis = window.axes.get(k)
        if axis is not None:  # a generic spectrum's samples have positions
            sample_coords[dims[-1]] = axis[0] + axis[1] * np.arange(v.shape[-1])
    coords = {"number": ("event", events["number"]), "time": ("event", events["time"]), **sample_coords}
    return xr.Dataset(data, coords=coords, attrs={"files": list(window.files)})
