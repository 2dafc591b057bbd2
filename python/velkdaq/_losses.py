"""The account of what a read did not deliver, and how it reaches the
caller: ``reader.losses``, one ``DataLossWarning``, or ``DataLossError``
with ``strict=True``.

The reader's own account of losses is not there yet; until it is, the
account is made here from what the package can see: the entries each
file's channel dictionary counts against the entries delivered, for reads
that cover whole files. ``account()`` is the one place where the reader's
account plugs in.
"""

from __future__ import annotations

import dataclasses
import os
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


def account(keys: Sequence[str], expected, delivered_numbers, facts: Sequence[_request.FileFacts],
            whole_files: bool) -> List[Loss]:
    """The losses of a read of channels ``keys``: ``expected`` per channel
    the entries by file (``_request.expected_entries``), ``delivered_numbers``
    per channel the event numbers of the entries delivered."""
    if not whole_files:
        return []
    out = []
    for key, want, numbers in zip(keys, expected, delivered_numbers):
        got = _request.entries_by_file(numbers, facts)
        for path, n in want.items():
            if got.get(path, 0) < n:
                out.append(Loss(path, key, SHORT, n - got.get(path, 0)))
    return out


def summary(losses: Sequence[Loss]) -> str:
    files = {x.file for x in losses}
    channels = {x.channel for x in losses}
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
