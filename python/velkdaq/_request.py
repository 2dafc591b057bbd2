"""A read's request checked against its files before the first event: one
generation for all, every channel held by some file, every member within its
block, no file refused unexplained by the close-time rule."""

from __future__ import annotations

import dataclasses
import errno
import os
import time
from typing import Callable, Dict, List, Sequence

import numpy as np

from . import _channels, _errors
from ._velkdaq import File as _File
from ._velkdaq import type_name as _type_name

GENERATIONS = ("legacy", "2010", "2024")


@dataclasses.dataclass(frozen=True)
class FileFacts:
    """What a read needs to know of one file: its generation and channels."""

    path: str
    generation: str
    channels: Dict[str, _channels.ChannelInfo]


def open_file(path: str) -> _File:
    """The binding's file, as velkdaq.open and velkdaq.read both take it."""
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, "Is a directory (velkdaq reads files)", path)
    return _File(path)


def file_facts(path: str) -> FileFacts:
    f = open_file(path)
    try:
        infos = [_channels.ChannelInfo._from_binding(d, _type_name) for d in f.channels()]
        return FileFacts(f.path, f.generation, {i.name: i for i in infos})
    finally:
        f.close()


def still_written(path: str) -> bool:
    """The reader's close-time rule: changed within the last 30 seconds."""
    try:
        changed = int(os.stat(path).st_ctime)
    except OSError:
        return False
    return not changed + 29 < int(time.time())


def check_close_time(path: str, generation: str, ignore: bool) -> None:
    """Refuses a file the reader would refuse, saying why."""
    if generation == "legacy" or ignore or os.environ.get(_errors.CLOSE_TIME_VARIABLE) is not None:
        return
    if still_written(path):
        raise _errors.FilesNotFoundError(
            _errors.FILES_NOT_FOUND, None,
            f"{path!r} was changed within the last 30 seconds and is taken as still being written "
            f"(the close-time rule); pass ignore_close_time=True or set {_errors.CLOSE_TIME_VARIABLE} to read it")


def check_generations(facts: Sequence[FileFacts], generation: str, source: str) -> None:
    """Every file of `generation`, which `source` chose ("generation=", "the
    first file, 'x.raw',", ...)."""
    for f in facts:
        if f.generation != generation:
            raise _errors.RequestError(
                _errors.INV_PARAM, None,
                f"{f.path!r} is a {f.generation} file, but {source} asks for {generation} files")


def _members_text(name: str, members: int, sub: int, what: str = "members") -> str:
    return f"{name} has {members} {what} (0-{members - 1}); {sub} asked"


def check_member(spec: _channels.ChannelSpec, info: _channels.ChannelInfo, read_first: Callable) -> None:
    """A member beyond a device block's members raises RequestError; a
    generic spectrum tells its groups only in its blocks, so `read_first`
    (the whole channel's first entry in a file holding it) is asked."""
    if spec.subchannel < 0:
        return
    if info.type == "GENERIC_SPECT":
        first = read_first()["data"]
        groups = len(first[0]) if len(first) else 0
        if groups and spec.subchannel >= groups:
            raise _errors.RequestError(_errors.INV_PARAM, None,
                                       _members_text(spec.name, groups, spec.subchannel, "groups"))
        return
    if info.members <= 1:
        raise _errors.RequestError(_errors.INV_PARAM, None, f"{spec.name} has no members; {spec.subchannel} asked")
    if spec.subchannel >= info.members:
        raise _errors.RequestError(_errors.INV_PARAM, None, _members_text(spec.name, info.members, spec.subchannel))


def _first_entry(path: str, name: str) -> dict:
    f = open_file(path)
    try:
        return f.read_channel(name, -1, entry_stop=1)
    finally:
        f.close()


def _looked_at(facts: Sequence[FileFacts]) -> str:
    names = [f.path for f in facts]
    shown = ", ".join(repr(n) for n in names[:5])
    more = f" and {len(names) - 5} more" if len(names) > 5 else ""
    return f"{len(names)} file{'s' if len(names) != 1 else ''} looked at: {shown}{more}"


def check_channels(specs: Sequence[_channels.ChannelSpec], facts: Sequence[FileFacts]
                   ) -> Dict[str, _channels.ChannelInfo]:
    """The first file's facts of every requested channel, by key."""
    out = {}
    for spec in specs:
        holder = next((f for f in facts if spec.name in f.channels), None)
        if holder is None:
            raise _errors.ChannelNotFoundError(
                _errors.NOT_FOUND, None, f"channel {spec.name!r} is in no file of the request ({_looked_at(facts)})")
        info = holder.channels[spec.name]
        check_member(spec, info, lambda: _first_entry(holder.path, spec.name))
        out[spec.key] = info
    return out


def expected_entries(specs: Sequence[_channels.ChannelSpec], facts: Sequence[FileFacts]) -> List[Dict[str, int]]:
    """Per channel, the entries each file's dictionary counts, by path."""
    return [{f.path: f.channels[s.name].count for f in facts if s.name in f.channels} for s in specs]


