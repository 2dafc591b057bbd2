"""The account of what a read did not deliver, and how it reaches the
caller: ``reader.losses``, one ``DataLossWarning``, or ``DataLossError``
with ``strict=True``.

The reader's own account of losses is not there yet; until it is, the
account is made here from what the package can see: for reads that cover
whole files, the entries each file's channel dictionary counts against the
entries delivered; for other reads, the library's WARNING lines (data not
delivered) heard while the read ran that name a requested channel, one
entry each. ``account()`` is the
one place where the reader's account plugs in.
"""

from __future__ import annotations

import dataclasses
import os
import re
import sys
import warnings
from typing import List, Sequence

from . import _errors, _request


@dataclasses.dataclass(frozen=True)
class Loss:
    """``count`` entries of ``channel`` in ``file`` not delivered, and why."""

    file: str
    channel: str
    reason: str
    count: int


SHORT = "fewer entries delivered than the file's channel dictionary counts"


def _from_lines(lines: Sequence[str], keys: Sequence[str], facts: Sequence[_request.FileFacts]) -> List[Loss]:
    """The WARNING lines that name a requested channel, as one lost entry
    each with the file they name (lines of the decoders that name no
    channel tell of the same entries again)."""
    out = []
    by_length = sorted(keys, key=len, reverse=True)
    for text in lines:
        key = next((k for k in by_length if re.search(rf"(^|\W){re.escape(k)}(\W|$)", text)), None)
        if key is not None:
            out.append(Loss(next((f.path for f in facts if f.path in text), ""), key, text, 1))
    return out


def account(keys: Sequence[str], expected, delivered_numbers, facts: Sequence[_request.FileFacts],
            whole_files: bool, heard: Sequence[str] = ()) -> List[Loss]:
    """The losses of a read of channels ``keys``: ``expected`` per channel
    the entries by file (``_request.expected_entries``), ``delivered_numbers``
    per channel the event numbers of the entries delivered, ``heard`` the
    library's WARNING lines while it ran."""
    if not whole_files:
        return _from_lines(heard, keys, facts)
    out = []
    for key, want, numbers in zip(keys, expected, delivered_numbers):
        got = _request.entries_by_file(numbers, facts)
        for path, n in want.items():
            if got.get(path, 0) < n:
                out.append(Loss(path, key, SHORT, n - got.get(path, 0)))
    return out


def summary(losses: Sequence[Loss]) -> str:
    files = {x.file for x in losses if x.file}
    channels = {x.channel for x in losses if x.channel}
    events = sum(x.count for x in losses)
    return (f"{events} entr{'y' if events == 1 else 'ies'} not delivered: {len(channels)} "
            f"channel{'s' if len(channels) != 1 else ''} ({', '.join(sorted(channels))}) in {len(files)} "
            f"file{'s' if len(files) != 1 else ''}; see .losses")


def report(losses: Sequence[Loss], strict: bool) -> None:
    """Nothing for no loss; else DataLossError (strict) or one DataLossWarning."""
    if not losses:
        return
    text = summary(losses)
    if strict:
        raise _errors.DataLossError(_errors.NO_DATA, None, text, losses)
    warnings.warn(_errors.DataLossWarning(text, losses), stacklevel=_caller_level())


def _caller_level() -> int:
    """The stacklevel of the first frame outside the package: the warning
    names the caller's line, not ours."""
    here = os.path.dirname(os.path.abspath(__file__))
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame, level = frame.f_back, level + 1
    return level
