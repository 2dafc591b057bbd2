"""Pictures of channels with matplotlib (optional, imported when asked for):
spectra as lines over their samples, device members overlaid, images with a
colour bar, slow and scalar channels over time (slow ones as steps with their
updates marked). Axes carry names and units."""

from __future__ import annotations

from typing import Optional, Sequence

import numpy as np


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError("plots need matplotlib, which is not installed (Debian: apt install python3-matplotlib)") from None
    return plt


def _with_units(name: str, units: str) -> str:
    return f"{name} [{units}]" if units else name


def _units(info) -> str:
    return info.units if info is not None else ""


def _member_label(info, m: int, word: str) -> str:
    """A member as the description names it ("M0: member 0"), else "member 0"."""
    for dim, name, desc, _ in (info.dims if info is not None else ()):
        if dim == m and name:
            return f"{name}: {desc}" if desc else name
    return f"{word} {m}"


def _time_axis(ax) -> None:
    import matplotlib.dates as mdates
    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    ax.set_xlabel("time (UTC)")


def _slow(ax, key, values, times, info):
    """Each row is an update: steps between them, a mark on each."""
    y = values["value"]
    ax.step(times, y, where="post", label=key)
    ax.plot(times, y, "o", markersize=3, label=f"{key} updates")
    _time_axis(ax)
    ax.set_ylabel(_with_units(key, _units(info)))


def _scalar(ax, key, values, times, info):
    ax.plot(times, values.reshape(len(values)), label=key)
    _time_axis(ax)
    ax.set_ylabel(_with_units(key, _units(info)))


def _image(ax, key, image, number, info):
    shown = ax.imshow(image, origin="lower", aspect="auto", interpolation="nearest")
    ax.figure.colorbar(shown, ax=ax, label=_with_units(key, _units(info)))
    ax.set_xlabel("x (pixel)")
    ax.set_ylabel("y (pixel)")
    ax.set_title(f"{key}, event {number}")


def _spectrum(ax, key, entry, number, info, axis):
    entry = np.atleast_2d(entry)
    start, inc = axis if axis is not None else (0, 1)
    x = start + inc * np.arange(entry.shape[-1])
    member = "group" if info is not None and info.type == "GENERIC_SPECT" else "member"
    for m, line in enumerate(entry):
        ax.plot(x, line, label=_member_label(info, m, member) if len(entry) > 1 else f"event {number}")
    if len(entry) > 1:
        ax.legend(fontsize="small")
    ax.set_xlim(x[0], x[-1] if len(x) > 1 else x[0] + 1)
    ax.set_xlabel("sample")
    ax.set_ylabel(_with_units(key, _units(info)))
    ax.set_title(f"{key}, event {number}")


def _is_image(info, entry) -> bool:
    kind = info.type if info is not None else ""
    return np.ndim(entry) == 2 and (kind.startswith("IMAGE") or kind.startswith("IMG_ROI"))


def draw(ax, key: str, values, entries: np.ndarray, info, entry: int = -1, axis=None):
    """One channel on `ax`: slow and scalar channels over all their rows,
    spectra (over `axis`, their samples' start and increment, when known)
    and images as the row `entry` (default the last)."""
    if len(values) == 0:
        ax.set_title(f"{key}: no entries")
        return ax
    if isinstance(values, np.ndarray) and values.dtype.names and "value" in values.dtype.names:
        _slow(ax, key, values, entries["time"], info)
    elif isinstance(values, np.ndarray) and values.dtype.names is None and values[0].size == 1:
        _scalar(ax, key, values, entries["time"], info)
    elif _is_image(info, values[entry]):
        _image(ax, key, values[entry], int(entries["number"][entry]), info)
    else:
        _spectrum(ax, key, values[entry], int(entries["number"][entry]), info, axis)
    return ax


def plot_channel(channel, ax=None, entry: int = -1):
    """A channel of an open file (``Channel.plot``)."""
    if ax is None:
        ax = _pyplot().subplots()[1]
    values = channel.array()
    return draw(ax, channel.name, values, channel.events, channel.info, entry=entry, axis=channel.axis)


def plot_window(window, channels: Optional[Sequence[str]] = None, entry: int = -1, figsize=None):
    """One panel per channel of a window; returns the figure."""
    plt = _pyplot()
    keys = [window.key(c) for c in channels] if channels is not None else list(window.channels)
    fig, axes = plt.subplots(len(keys), 1, squeeze=False, figsize=figsize or (7, 3 * len(keys)),
                             layout="constrained")
    for ax, k in zip(axes[:, 0], keys):
        draw(ax, k, window[k], window.entries(k), window.infos.get(k), entry=entry, axis=window.axes.get(k))
    return fig


def plot(window, channels: Optional[Sequence[str]] = None, **kwargs):
    """Pictures of a window's channels, one panel each (``velkdaq.arrays``
    gives the window); returns the matplotlib figure."""
    return plot_window(window, channels, **kwargs)
