"""velkdaq.open: one DAQ file of any generation, h5py/uproot style."""

from __future__ import annotations

import os
from typing import Iterator, List, Optional, Union

import numpy as np

from . import _arrays, _channels, _errors, _request, _times
from ._velkdaq import type_name as _type_name


_NO_START = -(1 << 63)
_NO_STOP = (1 << 63) - 1


def _entry_bounds(entry_start, entry_stop, count: int):
    """[first, stop) of a slice of `count` entries, as slice.indices would."""
    first, stop, _ = slice(entry_start, entry_stop).indices(count)
    if entry_stop is None:
        stop = _NO_STOP  # the dictionary's count is no limit to what is read
    return first, max(first, stop)


class Channel:
    """One channel of an open file (``f["NAME"]`` or ``f["NAME:SUB"]``).

    ``array()`` decodes every event of the channel in the file; ``events``
    gives their numbers and times, row for row.
    """

    def __init__(self, file: "File", spec: _channels.ChannelSpec, info: _channels.ChannelInfo):
        self._file = file
        self.spec = spec
        self.info = info
        self._events = None
        #: (start, increment) of the samples as a generic spectrum's blocks
        #: give them, after array(); None for other kinds.
        self.axis = None

    @property
    def name(self) -> str:
        return self.spec.key

    @property
    def events(self) -> np.ndarray:
        """Structured array (``number`` uint64, ``time`` datetime64[us]) of
        the events holding the channel, in the order of ``array()``."""
        if self._events is None:
            self.array()
        return self._events

    def array(self, entry_start: Optional[int] = None, entry_stop: Optional[int] = None, *,
              start: Optional[_times.TimeLike] = None, stop: Optional[_times.TimeLike] = None
              ) -> Union[np.ndarray, List[np.ndarray]]:
        """The channel's entries in the file, as numpy (copies owned by the
        arrays):

        - spectra of one length: 2-D ``(events, samples)`` of the channel's
          sample type; device blocks ``(events, members, samples)``; images
          ``(events, height, width)`` of their pixel type; and so on;
        - shapes that vary between events: a list of one array per event;
        - slow channels (update, begin/end of run, environment): a structured
          array with fields ``time``, ``status``, ``value``;
        - name-value and environment-dictionary blocks: a list of structured
          arrays, one per event.

        ``entry_start``/``entry_stop`` cut the entries as a slice would
        (counted from 0 in event order; negative ones from the end);
        ``start``/``stop`` keep the entries of that time range (both ends
        included, as the reader's window). ``events`` then describes the
        rows returned.
        """
        first, last = _entry_bounds(entry_start, entry_stop, self.info.count)
        v = self._file._handle.read_channel(
            self.spec.name, self.spec.subchannel, entry_start=first, entry_stop=last,
            start_us=_times.to_us(start) if start is not None else _NO_START,
            stop_us=_times.to_us(stop) if stop is not None else _NO_STOP)
        self._events = _arrays.events(v["number"], v["time"])
        self.axis = v.get("axis")
        if v["records"]:
            return _arrays.records(v["columns"], v["counts"])
        return v["data"]

    def plot(self, ax=None, **kwargs):
        """A picture of the channel's entries (matplotlib): spectra as lines
        over their sampling axis, images with a colour bar, slow channels as
        steps over time. Returns the axes."""
        from . import _plot
        return _plot.plot_channel(self, ax=ax, **kwargs)

    def _repr_html_(self) -> str:
        from . import _html
        return _html.channel_html(self)

    def __repr__(self) -> str:
        return f"<velkdaq.Channel {self.name!r} {self.info.type} in {self._file.path!r}>"


class File:
    """One DAQ raw file opened for reading (any generation).

    Use as a context manager or call ``close()``; the file stays mapped until
    then. ``f["NAME"]`` (or ``"NAME:SUB"`` for one member of a device block)
    gives a ``Channel``; iteration gives the channel names.
    """

    def __init__(self, path: Union[str, os.PathLike], ignore_close_time: bool = False):
        path = os.fspath(path)
        self._handle = _request.open_file(path)
        self._infos = None
        try:
            _request.check_close_time(path, self._handle.generation, ignore_close_time)
        except _errors.Error:
            self._handle.close()
            raise

    @property
    def path(self) -> str:
        return self._handle.path

    @property
    def generation(self) -> str:
        """``"legacy"``, ``"2010"`` or ``"2024"``."""
        return self._handle.generation

    @property
    def channels(self) -> List[_channels.ChannelInfo]:
        """The channels of the file in dictionary order: names, types, counts
        and descriptions."""
        if self._infos is None:
            self._infos = [_channels.ChannelInfo._from_binding(d, _type_name) for d in self._handle.channels()]
        return self._infos

    @property
    def events(self) -> np.ndarray:
        """Structured array (``number`` uint64, ``time`` datetime64[us],
        ``type`` int32) with one row per event header of the file, by event
        number (an event of several event types has one row per type)."""
        e = self._handle.events()
        return _arrays.events(e["number"], e["time"], {"type": e["type"]})

    def keys(self) -> List[str]:
        return [c.name for c in self.channels]

    def __iter__(self) -> Iterator[str]:
        return iter(self.keys())

    def __len__(self) -> int:
        return len(self.channels)

    def __contains__(self, name: object) -> bool:
        if not isinstance(name, str):
            return False
        try:
            spec = _channels.parse_channel(name)
        except _errors.Error:
            return False
        return _channels.find_info(self.channels, spec.name) is not None

    def __getitem__(self, text: str) -> Channel:
        spec = _channels.parse_channel(text)
        info = _channels.find_info(self.channels, spec.name)
        if info is None:
            raise _errors.ChannelNotFoundError(_errors.NOT_FOUND, "Channel not found",
                                               f"channel {spec.name!r} is not in {self.path!r}")
        _request.check_member(spec, info, lambda: self._handle.read_channel(spec.name, -1, entry_stop=1))
        return Channel(self, spec, info)

    def _repr_html_(self) -> str:
        from . import _html
        return _html.file_html(self)

    def close(self) -> None:
        self._handle.close()

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def __enter__(self) -> "File":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{len(self.channels)} channels"
        return f"<velkdaq.File {self.path!r} ({self.generation}, {state})>"


def open(path: Union[str, os.PathLike], ignore_close_time: bool = False) -> File:  # noqa: A001 - the name users guess
    """Opens one DAQ raw file of any generation.

    Raises ``velkdaq.FilesNotFoundError`` when there is no such file,
    ``IsADirectoryError`` for a directory and ``velkdaq.Error`` (code
    ``BAD_FILE_FORMAT``) when it is no DAQ file. As ``velkdaq.read`` does, it
    refuses a 2010 or 2024 file changed within the last 30 seconds (still
    being written) unless ``ignore_close_time=True`` or
    ``VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME`` is set.
    """
    return File(path, ignore_close_time)
