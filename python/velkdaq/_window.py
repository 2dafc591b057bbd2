"""velkdaq.arrays: a whole window of aligned events as arrays, one stack of
rows per channel and an events table that keeps the alignment."""

from __future__ import annotations

from typing import Dict, Iterator, List, Mapping, Optional, Sequence

import numpy as np

from . import _arrays, _channels, _read, _times


class Window(Mapping):
    """The aligned events of a window as arrays (``velkdaq.arrays`` makes
    one).

    ``w["WAVE"]`` is the channel's rows stacked (``(rows, samples)``,
    ``(rows, h, w)``, structured records for slow channels; a list of
    arrays when shapes vary), one row per entry the reader delivered;
    ``w.entries("WAVE")`` their event numbers and times. ``w.events`` has one
    row per aligned event: ``number``, ``time`` and per channel key the row
    of its entry in that event (-1 where the event has none; a slow
    channel's carried value points at its last row). Channels are found by
    key (``NAME``, ``NAME:SUB``), by name for whole channels and by nickname.
    """

    def __init__(self, specs: Sequence[_channels.ChannelSpec], infos: Dict[str, _channels.ChannelInfo],
                 material: dict, files: List[str], losses: list):
        self.channels = [s.key for s in specs]
        self._names = {}
        for s in specs:
            self._names.update({s.key: s.key, s.name if s.subchannel < 0 else s.key: s.key})
            if s.nickname:
                self._names[s.nickname] = s.key
        self.infos = infos
        self.files = files
        self.losses = losses
        self._data, self._entries = {}, {}
        #: per key the (start, increment) of a generic spectrum's samples
        self.axes = {}
        for key, v in zip(self.channels, material["channels"]):
            self.axes[key] = v.get("axis")
            self._data[key] = _arrays.records(v["columns"], v["counts"]) if v["records"] else v["data"]
            self._entries[key] = _arrays.events(v["number"], v["time"])
        cols = {"number": material["number"], "time": material["time"]}
        rows = material["rows"]
        for i, key in enumerate(self.channels):
            cols[key] = rows[:, i]
        self.events = _arrays.structured(cols)

    def key(self, name: str) -> str:
        """The key of a channel given by key, name or nickname."""
        try:
            return self._names[name]
        except KeyError:
            raise KeyError(f"{name!r} is not a channel of this window ({', '.join(self.channels)})") from None

    def __getitem__(self, name: str):
        return self._data[self.key(name)]

    def __iter__(self) -> Iterator[str]:
        return iter(self.channels)

    def __len__(self) -> int:
        return len(self.channels)

    def entries(self, name: str) -> np.ndarray:
        """``number`` and ``time`` of each row of the channel."""
        return self._entries[self.key(name)]

    def rows(self, name: str) -> np.ndarray:
        """Per event the row of the channel's entry (-1: none)."""
        return self.events[self.key(name)]

    def updated(self, name: str) -> np.ndarray:
        """Per event whether it brought the channel itself (a slow channel's
        carried value is not an update)."""
        rows = self.rows(name)
        fresh = rows >= 0
        fresh[1:] &= rows[1:] != rows[:-1]
        return fresh

    def to_pandas(self, channels: Optional[Sequence[str]] = None):
        """The slow and scalar channels as one DataFrame (see
        ``velkdaq.to_pandas``)."""
        from . import _frames
        return _frames.to_pandas(self, channels)

    def to_xarray(self, channels: Optional[Sequence[str]] = None):
        """The window as an xarray Dataset (see ``velkdaq.to_xarray``)."""
        from . import _frames
        return _frames.to_xarray(self, channels)

    def plot(self, channels: Optional[Sequence[str]] = None, **kwargs):
        """Pictures of the channels (see ``velkdaq.plot``)."""
        from . import _plot
        return _plot.plot_window(self, channels, **kwargs)

    def _repr_html_(self) -> str:
        from . import _html
        return _html.window_html(self)

    def __repr__(self) -> str:
        return f"<velkdaq.Window {len(self.events)} events of {', '.join(self.channels)}>"


def arrays(files=None, *, channels: Sequence[str], exp: Optional[str] = None, stream: Optional[str] = None,
           start: Optional[_times.TimeLike] = None, stop: Optional[_times.TimeLike] = None, runs=None,
           catalogue: Optional[str] = None, data_dir: Optional[str] = None, synch: str = "evid",
           tolerance: Optional[_times.DurationLike] = None, step=None, progress: bool = False,
           leave: bool = False, generation: Optional[str] = None, ignore_close_time: bool = False,
           strict: bool = False) -> Window:
    """A whole window of aligned events as a ``Window`` of arrays.

    Takes what ``velkdaq.read`` takes (files or a request by time or runs,
    ``channels``, ``synch``, ``tolerance``, ``step``, ``progress``,
    ``strict``, ...) and checks it the same way. Each channel's rows are
    copied once, straight from the reader into arrays sized from the files'
    entry counts (grown by doubling past them); nothing is gathered per event
    in Python.
    """
    plan = _read.make_plan(files, channels=channels, exp=exp, stream=stream, start=start, stop=stop, runs=runs,
                           catalogue=catalogue, data_dir=data_dir, synch=synch, tolerance=tolerance, step=step,
                           generation=generation, ignore_close_time=ignore_close_time, progress=progress,
                           leave=leave, strict=strict)
    reader = _read.Reader(plan)
    try:
        material = reader.collect_window()
    finally:
        reader.close()
    return Window(plan.specs, reader.infos, material, reader.files, reader.losses)
