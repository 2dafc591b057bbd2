"""Notebook display: a file's channel table, a channel's facts, an event's
and a window's channels with their shapes."""

from __future__ import annotations

import html
from typing import Iterable, Sequence

import numpy as np


def _table(head: Sequence[str], rows: Iterable[Sequence[object]]) -> str:
    th = "".join(f"<th>{html.escape(str(h))}</th>" for h in head)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(c))}</td>" for c in r) + "</tr>" for r in rows)
    return f"<table><thead><tr>{th}</tr></thead><tbody>{body}</tbody></table>"


def _title(text: str) -> str:
    return f"<p><b>{html.escape(text)}</b></p>"


def _shape(value) -> str:
    if isinstance(value, list):
        return f"{len(value)} arrays of varying shape"
    value = np.asarray(value)
    fields = f" ({', '.join(value.dtype.names)})" if value.dtype.names else ""
    return f"{tuple(value.shape)} {value.dtype.name if not value.dtype.names else 'records'}{fields}"


def file_html(f) -> str:
    if f.closed:
        return _title(f"velkdaq.File {f.path} (closed)")
    rows = [(c.name, c.type, c.members, c.count, c.units, c.description) for c in f.channels]
    return (_title(f"velkdaq.File {f.path} ({f.generation}, {len(rows)} channels)")
            + _table(["channel", "type", "members", "entries", "units", "description"], rows))


def channel_html(ch) -> str:
    i = ch.info
    rows = [("type", i.type), ("members", i.members), ("entries", i.count), ("units", i.units),
            ("description", i.description), ("event types", ", ".join(map(str, i.event_types)))]
    return _title(f"velkdaq.Channel {ch.name}") + _table(["", ""], [r for r in rows if r[1] != ""])


def event_html(ev) -> str:
    rows = [(k, _shape(v), "yes" if k in ev.updated else "carried") for k, v in ev.items()]
    return _title(f"velkdaq.Event {ev.number} at {ev.time}") + _table(["channel", "shape", "updated"], rows)


def window_html(w) -> str:
    rows = []
    for k in w.channels:
        info = w.infos.get(k)
        rows.append((k, info.type if info else "", _shape(w[k]), info.units if info else ""))
    return (_title(f"velkdaq.Window: {len(w.events)} events from {len(w.files)} files")
            + _table(["channel", "type", "rows", "units"], rows))
