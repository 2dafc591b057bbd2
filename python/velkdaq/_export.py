"""velkdaq.export: a request's channels into one HDF5 file, by the library's
own exporter (the one velk_daq_export runs)."""

from __future__ import annotations

import dataclasses
import os
import sys
import warnings
from typing import Dict, Iterable, Optional, Sequence, Tuple, Union

from . import _channels, _errors, _times
from . import _velkdaq

PathLike = Union[str, os.PathLike]

# The exporter's statuses (velk_export_status).
_PARTIAL, _BAD_REQUEST, _OUTPUT, _READ, _NO_DATA, _WRITE, _INTERRUPTED = 1, -1, -2, -3, -4, -5, -6


class ExportLossWarning(UserWarning):
    """The export was written, but without some of the data: its ``/losses``
    table, and the result's ``losses``, say what and why."""


@dataclasses.dataclass(frozen=True)
class ExportResult:
    """What an export wrote."""

    path: str
    events: int                       #: rows of /events
    bytes: int                        #: channel data written into rows
    generation: str                   #: of the files read
    files: Tuple[str, ...]            #: the files the reader read
    rows: Dict[str, int]              #: rows per channel group
    losses: Tuple[Tuple[str, str, str, int], ...] = ()  #: (file, channel, reason, count)


def _compression(compress) -> int:
    """The deflate level of ``compress``: None or "none", "deflate" (level 6),
    "deflate:LEVEL", or a level 0 to 9."""
    if compress is None or compress == "none":
        return -1
    if isinstance(compress, int) and not isinstance(compress, bool):
        level = compress
    elif isinstance(compress, str) and compress.startswith("deflate"):
        _, _, text = compress.partition(":")
        level = int(text) if text.isdigit() else (6 if text == "" else -2)
    else:
        level = -2
    if not 0 <= level <= 9:
        raise _errors.Error(_errors.INV_PARAM, "Invalid Parameter",
                            f"compress must be None, 'deflate' or 'deflate:0' to 'deflate:9', not {compress!r}")
    return level


def _show(events, nbytes, time_us, first_us, span_us, elapsed_s) -> None:
    rate = nbytes / 1e6 / elapsed_s if elapsed_s > 0 else 0.0
    line = f"velkdaq.export: {events} events, {nbytes / 1e6:.1f} MB, {rate:.1f} MB/s"
    done = (time_us - first_us) / span_us if span_us > 0 else 0.0
    if 0.01 < done < 1:
        left = round(elapsed_s * (1 - done) / done)
        line += f", {left // 60}:{left % 60:02d} left"
    sys.stderr.write(line + "          \r")
    sys.stderr.flush()


def _what_was_lost(losses) -> str:
    """The reader's account of a failed export, briefly: why nothing came."""
    shown = [f"{file}{' ' + channel if channel else ''}: {reason}" for file, channel, reason, _ in losses[:3]]
    more = f" and {len(losses) - 3} more" if len(losses) > 3 else ""
    return "; not delivered: " + "; ".join(shown) + more


def _raise(r: dict) -> None:
    status, message = r["status"], r["message"]
    if r["losses"] and status in (_READ, _NO_DATA):
        message += _what_was_lost(r["losses"])
    if status == _READ:
        raise _errors.error_for(r["reader_status"], r["reader_text"], message)
    if status == _NO_DATA:
        raise _errors.Error(_errors.NO_DATA, "No required data", message)
    if status == _BAD_REQUEST:
        raise _errors.Error(_errors.INV_PARAM, "Invalid Parameter", message)
    if status == _OUTPUT:
        raise (FileExistsError if "exists" in message else OSError)(message)
    if status == _INTERRUPTED:
        raise KeyboardInterrupt(message)
    raise OSError(message)


def export(path: PathLike, files: Union[PathLike, Iterable[PathLike], None] = None, *, channels: Sequence[str],
           list_file: Optional[PathLike] = None, exp: Optional[str] = None, stream: Optional[str] = None,
           start: Optional[_times.TimeLike] = None, stop: Optional[_times.TimeLike] = None,
           runs: Union[int, Tuple[int, int], None] = None, catalogue: Optional[str] = None,
           data_dir: Optional[str] = None, synch: str = "evid", tolerance: Optional[_times.DurationLike] = None,
           compress=None, shuffle: bool = False, overwrite: bool = False, generation: Optional[str] = None,
           threads: int = 0, progress: bool = False) -> ExportResult:
    """Exports ``channels`` of a request into the HDF5 file ``path``.

    What to read, as for ``velkdaq.read``: ``files=[...]`` (optionally cut to
    ``start``/``stop``), ``list_file=``, or ``exp=`` with ``start=``/``stop=``
    or ``runs=(first, last)`` (``catalogue=``, ``data_dir=``). ``channels``:
    texts ``"NAME"``, ``"NAME:SUB"``, either with ``";nick"``; each becomes a
    group named by its nickname, else by its text.

    ``compress``: None, ``"deflate"`` (level 6), ``"deflate:LEVEL"`` or a
    level 0 to 9; ``shuffle`` puts HDF5's shuffle filter before it. The file
    is written under a temporary name and renamed when complete; an existing
    ``path`` raises ``FileExistsError`` unless ``overwrite``.

    The file reads with plain h5py (docs/export.md gives the layout). Data
    the export could not take raise an ``ExportLossWarning`` (the file's
    ``/losses`` lists them); failures raise ``velkdaq.Error`` with the
    reader's status, or ``OSError`` for the file itself. Ctrl-C stops the
    export and leaves no file.
    """
    if isinstance(channels, str):
        channels = [channels]
    texts = [_channels.parse_channel(c).text for c in channels]
    if isinstance(files, (str, os.PathLike)):
        files = [files]
    run_first, run_last = (runs, 0) if isinstance(runs, int) else (runs or (0, 0))
    if synch not in ("evid", "time"):
        raise _errors.Error(_errors.INV_PARAM, "Invalid Parameter", f"synch must be 'evid' or 'time', not {synch!r}")
    request = dict(
        output=os.fspath(path), files=[os.fspath(f) for f in files or []],
        list_file=os.fspath(list_file) if list_file is not None else "", exp=exp or "", stream=stream or "",
        start_us=_times.to_us(start) if start is not None else 0, stop_us=_times.to_us(stop) if stop is not None else 0,
        run_first=int(run_first), run_last=int(run_last), catalogue=catalogue or "", data_dir=data_dir or "",
        channels=texts, synch=0 if synch == "evid" else 1,
        tolerance_us=_times.duration_us(tolerance) if tolerance is not None else -1, generation=generation or "",
        deflate_level=_compression(compress), shuffle=bool(shuffle), overwrite=bool(overwrite), threads=int(threads))
    r = _velkdaq.export(request, _show if progress else None)
    if progress:
        sys.stderr.write("\n")
    if r["status"] not in (0, _PARTIAL):
        _raise(r)
    result = ExportResult(path=os.fspath(path), events=r["events"], bytes=r["bytes"], generation=r["generation"],
                          files=tuple(r["files"]), rows=dict(zip(r["groups"], r["rows"])),
                          losses=tuple(tuple(l) for l in r["losses"]))
    if r["status"] == _PARTIAL:
        warnings.warn(f"{result.path}: {r['message']}", ExportLossWarning, stacklevel=2)
    return result
