"""The account of what a read did not deliver, and how it reaches the
caller: ``reader.losses``, one ``DataLossWarning``, or ``DataLossError``
with ``strict=True``. The account is the reader's own: files refused or not
read, channels a file does not list or whose data do not open there, events
that failed the decode checks, blocks naming no channel asked for.
"""

from __future__ import annotations

import dataclasses
import os
import sys
import warnings
from typing import List, Sequence, Tuple

from . import _errors


@dataclasses.dataclass(frozen=True)
class Loss:
    """``count`` entries of ``channel`` in ``file`` not delivered, and why;
    ``kind`` names the loss ("file not read", "events skipped", ...) and
    ``code`` the library's code behind it. ``count`` is 0 where the file
    cannot tell (a file not read, a channel it does not list)."""

    file: str
    channel: str
    reason: str
    count: int
    kind: str = ""
    code: int = 0


def account(records: Sequence[Tuple[str, str, str, str, int, int]]) -> List[Loss]:
    """The reader's account (``_velkdaq.Reader.losses()``) as ``Loss`` records."""
    return [Loss(file, channel, reason, int(count), kind, int(code))
            for kind, file, channel, reason, code, count in records]


def summary(losses: Sequence[Loss]) -> str:
    files = {x.file for x in losses if x.file}
    channels = {x.channel for x in losses if x.channel}
    events = sum(x.count for x in losses)
    uncounted = sum(1 for x in losses if x.count == 0)
    text = (f"{events} entr{'y' if events == 1 else 'ies'} not delivered: {len(channels)} "
            f"channel{'s' if len(channels) != 1 else ''} ({', '.join(sorted(channels))}) in {len(files)} "
            f"file{'s' if len(files) != 1 else ''}")
    if uncounted:
        text += f", and {uncounted} loss{'' if uncounted == 1 else 'es'} the files cannot count (a file or channel not read)"
    return text + "; see .losses"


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
