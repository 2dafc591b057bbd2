"""velkdaq.read: aligned events of many channels over many files."""

from __future__ import annotations

import dataclasses
import os
from typing import Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _arrays, _channels, _errors, _log, _losses, _request, _times
from . import _velkdaq
from ._progress import Progress

PathLike = Union[str, os.PathLike]
_SYNCH = {"evid": 0, "time": 1}


class Event:
    """One aligned event: ``number``, ``time`` (numpy ``datetime64[us]``) and
    the delivered channels by name, ``NAME:SUB`` or nickname
    (``ev["WAVE01"]``, ``ev["dev5"]``).

    A slow channel (update, begin or end of run) once delivered comes with
    every later event carrying its last value; ``ev.updated`` holds the
    channels this event brought itself (``ev.is_updated("T1")``).
    """

    __slots__ = ("number", "time", "_values", "_updated", "_names")

    def __init__(self, number: int, time: np.datetime64, values: Dict[str, object], updated: frozenset,
                 names: Dict[str, str]):
        self.number = number
        self.time = time
        self._values = values
        self._updated = updated
        self._names = names

    def _key(self, name: str) -> str:
        key = self._names.get(name)
        if key is None:
            raise KeyError(f"{name!r} is not a requested channel")
        return key

    def __getitem__(self, name: str):
        key = self._key(name)
        if key not in self._values:
            raise KeyError(f"channel {name!r} is not in event {self.number}")
        return self._values[key]

    def get(self, name: str, default=None):
        try:
            return self[name]
        except KeyError:
            return default

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self._names.get(name) in self._values

    def keys(self) -> List[str]:
        """Channel keys (``NAME`` or ``NAME:SUB``) present in this event."""
        return list(self._values)

    def items(self):
        return self._values.items()

    @property
    def updated(self) -> frozenset:
        """Keys of the channels this event delivered itself."""
        return self._updated

    def is_updated(self, name: str) -> bool:
        return self._key(name) in self._updated

    def __repr__(self) -> str:
        return f"<velkdaq.Event {self.number} at {self.time} with {', '.join(self._values)}>"

    def _repr_html_(self) -> str:
        from . import _html
        return _html.event_html(self)


class Reader:
    """Iterator of aligned events (``velkdaq.read`` makes one). Use as a
    context manager or call ``close()`` to stop early.

    ``files`` are the files read (resolved by the reader for a request by
    time or runs), ``infos`` the first file's ``ChannelInfo`` of each
    requested channel (by key), and ``losses`` the account of what the read
    did not deliver, complete once the read has ended.
    """

    def __init__(self, plan: "Plan"):
        self._plan = plan
        specs = plan.specs
        self._keys = [s.key for s in specs]
        self._names = {}
        for s in specs:
            self._names[s.name if s.subchannel < 0 else s.key] = s.key
            self._names[s.key] = s.key
            if s.nickname:
                self._names[s.nickname] = s.key
        self._reader = _velkdaq.Reader(plan.generation, plan.request)
        try:
            self._facts = plan.facts if plan.facts is not None else self._resolved_facts()
            self.infos = _request.check_channels(specs, self._facts)
            self._reader.start()
        except BaseException:
            self._reader.close()
            raise
        self.files = [f.path for f in self._facts]
        self.losses: List[_losses.Loss] = []
        self._progress = self._make_progress(plan) if plan.progress else None

    def _resolved_facts(self) -> List[_request.FileFacts]:
        facts = [_request.file_facts(p) for p in self._reader.files()]
        source = "generation=" if self._plan.generation_given else "the default generation of a request"
        _request.check_generations(facts, self._plan.generation, source)
        return facts

    def _make_progress(self, plan: "Plan") -> Progress:
        start, stop = plan.window
        total = (stop - start) / 1e6 if start and stop else None
        if total is None:
            estimate = self._reader.period_us()
            total = estimate / 1e6 if estimate > 0 else None
        return Progress(start, total, leave=plan.leave)

    def __iter__(self) -> Iterator[Event]:
        return self

    def __next__(self) -> Event:
        if self._reader is None:
            raise StopIteration
        got = self._reader.next(self._plan.copy)
        if got is None:
            self._end()
            raise StopIteration
        number, time_us, delivered = got
        values, updated, nbytes = {}, set(), 0
        for index, is_updated, records, value, size, entry_number in delivered:
            key = self._keys[index]
            if records:
                table = _arrays.structured(value)
                value = table[0] if len(table) == 1 else table
            values[key] = value
            nbytes += size
            if is_updated:
                updated.add(key)
        if self._progress is not None:
            self._progress.update(time_us, nbytes)
        return Event(number, _times.from_us(time_us), values, frozenset(updated), self._names)

    def collect_window(self) -> dict:
        """Every remaining event gathered as arrays by the binding (the
        material of ``velkdaq.arrays``); the read then ends as iteration
        would."""
        reserve = [sum(per_file.values()) for per_file in _request.expected_entries(self._plan.specs, self._facts)]
        chunk = 512 if self._progress is not None else (1 << 62)  # the bar advances between chunks
        ended = False
        while not ended:
            # Whole files: the entry counts are what will come, so the rows'
            # memory is faulted in ahead of the copies.
            n, nbytes, last_us, ended = self._reader.collect(chunk, reserve, self._plan.whole_files)
            if self._progress is not None and n:
                self._progress.update(last_us, nbytes, n)
        window = self._reader.take_window()
        self._end()
        return window

    def _end(self) -> None:
        """The read has ended: the reader's account taken, then reported."""
        if self._progress is not None:
            self._progress.close(ended=True)
            self._progress = None
        records = self._reader.losses()
        self.close()
        self.losses = _losses.account(records)
        _losses.report(self.losses, self._plan.strict)

    def close(self) -> None:
        """Stops the reader; views handed out keep its buffers alive."""
        if self._reader is not None:
            self._reader.close()
            self._reader = None
            _log.forward()  # lines of threads that ended with the reader
        if getattr(self, "_progress", None) is not None:
            self._progress.close()
            self._progress = None

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # interpreter shutdown
            pass


def _file_list(files) -> List[str]:
    if isinstance(files, (str, os.PathLike)):
        files = [files]
    out = [os.fspath(f) for f in files]
    if not out:
        raise _errors.FilesNotFoundError(_errors.FILES_NOT_FOUND, "Files not found", "files=[] names no file")
    return out


def _step(step) -> Tuple[int, int]:
    """(events, µs) of a step: an int is a number of events, a duration a
    time step, a pair both."""
    if step is None:
        return -1, -1
    if isinstance(step, tuple):
        return int(step[0]), _times.duration_us(step[1])
    if isinstance(step, (int, np.integer)) and not isinstance(step, bool):
        return int(step), -1
    return -1, _times.duration_us(step)


@dataclasses.dataclass
class Plan:
    """A request as checked before the reader is made."""

    generation: str
    request: dict
    specs: List[_channels.ChannelSpec]
    facts: Optional[List[_request.FileFacts]]  # None: the reader resolves the files
    window: Tuple[Optional[int], Optional[int]]
    whole_files: bool  # every entry of every file is asked for
    generation_given: bool = False
    copy: bool = True
    progress: bool = False
    leave: bool = False
    strict: bool = False


def make_plan(files, *, channels, exp=None, stream=None, start=None, stop=None, runs=None, catalogue=None,
              data_dir=None, synch="evid", tolerance=None, step=None, generation=None,
              ignore_close_time=False, **flags) -> Plan:
    """The checks and the reader's request of velkdaq.read and velkdaq.arrays."""
    if isinstance(channels, str):
        channels = [channels]
    specs = [_channels.parse_channel(c) for c in channels]
    if not specs:
        raise _errors.RequestError(_errors.INV_PARAM, "Invalid Parameter", "channels=[] names no channel")
    generation_given = generation is not None
    if synch not in _SYNCH:
        raise _errors.RequestError(_errors.INV_PARAM, "Invalid Parameter",
                                   f"synch must be 'evid' or 'time', not {synch!r}")
    if generation is not None and generation not in _request.GENERATIONS:
        raise _errors.RequestError(_errors.INV_PARAM, None,
                                   f"generation must be 'legacy', '2010' or '2024', not {generation!r}")
    start_us = _times.to_us(start) if start is not None else 0
    stop_us = _times.to_us(stop) if stop is not None else 0
    run_first, run_last = (runs, 0) if isinstance(runs, int) else (runs or (0, 0))
    by_request = files is None
    file_list = [] if by_request else _file_list(files)
    if by_request and not (start_us or run_first):
        raise _errors.RequestError(_errors.INV_PARAM, "Invalid Parameter", "give files=, a start= time or runs=")
    facts = None
    if not by_request:
        facts = [_request.file_facts(p) for p in file_list]
        source = "generation=" if generation_given else f"the first file, {facts[0].path!r},"
        generation = generation or facts[0].generation
        _request.check_generations(facts, generation, source)
        for f in facts:
            _request.check_close_time(f.path, generation, ignore_close_time)
    generation = generation or "2024"
    step_events, step_us = _step(step)
    request = dict(files=file_list, channels=[s.text for s in specs], keys=[s.key for s in specs],
                   synch=_SYNCH[synch], start_us=start_us, stop_us=stop_us,
                   tolerance_us=_times.duration_us(tolerance) if tolerance is not None else -1,
                   step_events=step_events, step_us=step_us, by_request=by_request, exp=exp or "",
                   stream=stream or "", catalogue=catalogue or "", data_dir=data_dir or "",
                   run_first=int(run_first), run_last=int(run_last), ignore_close_time=bool(ignore_close_time))
    whole = not by_request and not start_us and not stop_us and step is None and synch == "evid"
    return Plan(generation, request, specs, facts, (start_us or None, stop_us or None), whole, generation_given,
                **flags)


def read(files: Union[PathLike, Iterable[PathLike], None] = None, *, channels: Sequence[str],
         exp: Optional[str] = None, stream: Optional[str] = None,
         start: Optional[_times.TimeLike] = None, stop: Optional[_times.TimeLike] = None,
         runs: Union[int, Tuple[int, int], None] = None, catalogue: Optional[str] = None,
         data_dir: Optional[str] = None, synch: str = "evid",
         tolerance: Optional[_times.DurationLike] = None, step=None, copy: bool = True,
         progress: bool = False, leave: bool = False, generation: Optional[str] = None,
         ignore_close_time: bool = False, strict: bool = False) -> Reader:
    """Aligned events of ``channels`` as an iterator of ``Event``.

    What to read, one of:

    - ``files=[...]``: these files in this order (their generation is that
      of the first), optionally cut to the window ``start``/``stop``;
    - ``exp=``, ``stream=``, ``start=``, ``stop=``: a time window, resolved
      by the reader through the run catalogue (``catalogue=``) or a scan of
      ``data_dir=``;
    - ``runs=(first, last)`` (or one run) with ``exp=``, likewise.

    ``generation`` (``"legacy"``, ``"2010"``, ``"2024"``) picks the reader
    of a request; with ``files=`` it defaults to the first file's.

    ``channels``: texts ``"NAME"``, ``"NAME:SUB"`` (one member of a device
    block) and either with ``";nick"`` to name it by a nickname.
    ``synch``: ``"evid"`` aligns channels on the event number, ``"time"``
    on the event time within ``tolerance`` (a duration). ``step``: the
    reader's event step (an int of events, a duration, or both as a pair).
    ``start``/``stop``: datetime64, datetime (naive ones are UTC), ISO text
    or seconds since the epoch; both ends are included, as the reader's
    window is.

    Arrays are copies that the caller owns (``copy=True``). With
    ``copy=False`` they are read-only views into the reader's buffers,
    **valid only until the next event**: afterwards they may show another
    event's data or memory no longer in use, so copy what you keep.
    Structured values (slow channels, name-value blocks) are always copies.

    ``progress=True`` shows the window's seconds read, with events and MB,
    through ``tqdm.auto`` (a widget in a notebook, a bar in a terminal;
    a plain stderr line without tqdm); ``leave=True`` keeps the bar.

    Before the first event the request is checked against its files: a
    channel that no file holds raises ``ChannelNotFoundError`` (a
    ``KeyError``), a member beyond a block's members and files of another
    generation than the first's (or than ``generation=``) raise a
    ``ValueError`` (``RequestError``). The reader refuses files changed
    within the last 30 seconds (still being written) unless
    ``ignore_close_time=True`` (this reader only) or
    ``VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME`` is set.

    When the read ends having delivered less than its files hold, one
    ``DataLossWarning`` says so and ``reader.losses`` holds the account;
    ``strict=True`` raises ``DataLossError`` instead. Failures raise
    ``velkdaq.Error`` with the library's status.
    """
    return Reader(make_plan(files, channels=channels, exp=exp, stream=stream, start=start, stop=stop, runs=runs,
                            catalogue=catalogue, data_dir=data_dir, synch=synch, tolerance=tolerance, step=step,
                            generation=generation, ignore_close_time=ignore_close_time, copy=copy,
                            progress=progress, leave=leave, strict=strict))
