"""Channel texts ("NAME", "NAME:SUB", "NAME:SUB;nick") and channel facts."""

from __future__ import annotations

import dataclasses
from typing import Optional, Tuple

from . import _velkdaq


@dataclasses.dataclass(frozen=True)
class ChannelSpec:
    """One requested channel: ``name``, ``subchannel`` (-1 for the whole
    block), ``nickname`` (empty when none) and the ``text`` it was read from."""

    name: str
    subchannel: int = -1
    nickname: str = ""
    text: str = ""

    def __post_init__(self):
        if not self.text:
            object.__setattr__(self, "text", self.key + (f";{self.nickname}" if self.nickname else ""))

    @property
    def key(self) -> str:
        """``NAME`` or ``NAME:SUB``: how the reader names the delivery."""
        return self.name if self.subchannel < 0 else f"{self.name}:{self.subchannel}"


def parse_channel(text: str, generation: str = "2024") -> ChannelSpec:
    """Reads "NAME", "NAME:SUB" or either followed by ";nick" exactly as the
    reader of ``generation`` does (legacy readers keep no nicknames)."""
    if not isinstance(text, str):
        raise TypeError(f"channel must be a str, not {type(text).__name__}")
    name, sub, nick = _velkdaq.parse_channel(text, generation)
    return ChannelSpec(name, sub, nick, text)


@dataclasses.dataclass(frozen=True)
class ChannelInfo:
    """What a file says about one of its channels."""

    name: str
    type: str                 #: data type name, e.g. "SPECT_FLOAT", "DEV_INT16_4", "UPD_2010"
    type_code: int            #: sub-block type code
    members: int              #: members of a device block (1 for single channels)
    count: int                #: events of the file holding the channel
    event_types: Tuple[int, ...]  #: event type codes the channel occurs in
    key: int                  #: dictionary key
    description: str = ""     #: from the file's XML description, when it has one
    units: str = ""
    server: str = ""
    subsystem: str = ""
    max_size: int = 0
    bits: Tuple[Tuple[int, str, str], ...] = ()            #: (bit, name, description)
    dims: Tuple[Tuple[int, str, str, str], ...] = ()       #: (dim, name, description, units)
    described: bool = False

    @classmethod
    def _from_binding(cls, d: dict, type_name) -> "ChannelInfo":
        mask = d["event_mask"]
        return cls(
            name=d["name"], type=type_name(d["type"]), type_code=d["type"], members=d["members"],
            count=d["count"], event_types=tuple(t for t in range(32) if mask >> t & 1), key=d["key"],
            description=d["description"], units=d["units"], server=d["server"], subsystem=d["subsystem"],
            max_size=d["max_size"], bits=tuple(d["bits"]), dims=tuple(d["dims"]), described=d["described"])


def find_info(infos, name: str) -> Optional[ChannelInfo]:
    for i in infos:
        if i.name == name:
            return i
    return None
