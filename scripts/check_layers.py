#!/usr/bin/env python3
"""Fails when a source of a room includes a header of a room above its own.

The rooms and what each may include come from the build (velk_rooms.txt,
written by cmake/VelkRooms.cmake). A quoted include is looked up as the
compiler does: beside the including file first, then in the rooms' folders.
The build already refuses such an include (the folder is not on the room's
include path); this check names every offender at once, and also covers
headers that no source of the room compiles today.

    check_layers.py ROOMS_FILE [--plant SOURCE:HEADER]

--plant pretends SOURCE also includes HEADER, to show that the check
catches an upward include.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".h", ".cpp")


def read_rooms(path):
    """Room name -> (folders, rooms it may include), in the file's order."""
    top = os.path.dirname(os.path.abspath(path))
    source_root = None
    rooms = {}
    with open(path) as f:
        for line in f:
            if line.startswith("# source "):
                source_root = line[len("# source "):].strip()
                continue
            if line.startswith("#") or not line.strip():
                continue
            name, folders, reach = (part.strip() for part in line.split("|"))
            rooms[name] = (folders.split(), set(reach.split()))
    if source_root is None:
        sys.exit(f"{path}: no '# source' line")
    return source_root or top, rooms


def header_rooms(root, rooms):
    """Header name -> room, for every header in a room's folders."""
    owner = {}
    for name, (folders, _) in rooms.items():
        for folder in folders:
            for entry in os.listdir(os.path.join(root, folder)):
                if entry.endswith(".h"):
                    owner.setdefault(entry, name)
    return owner


def includes_of(path):
    with open(path, errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def room_of_include(root, rooms, owner, including_dir, header):
    beside = os.path.join(root, including_dir, header)
    if os.path.exists(beside):
        for name, (folders, _) in rooms.items():
            if including_dir in folders:
                return name
    return owner.get(os.path.basename(header))


def check(root, rooms, planted):
    owner = header_rooms(root, rooms)
    faults = []
    for name, (folders, reach) in rooms.items():
        for folder in folders:
            for entry in sorted(os.listdir(os.path.join(root, folder))):
                if not entry.endswith(SOURCE_ENDINGS):
                    continue
                rel = os.path.join(folder, entry)
                found = list(includes_of(os.path.join(root, rel)))
                found += [(0, h) for s, h in planted if s == rel]
                for number, header in found:
                    target = room_of_include(root, rooms, owner, folder, header)
                    if target is not None and target not in reach:
                        faults.append(f"{rel}:{number}: includes \"{header}\" of room {target}, "
                                      f"above room {name}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rooms_file")
    parser.add_argument("--plant", action="append", default=[], metavar="SOURCE:HEADER")
    args = parser.parse_args()
    root, rooms = read_rooms(args.rooms_file)
    planted = [tuple(p.split(":", 1)) for p in args.plant]
    faults = check(root, rooms, planted)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} upward include(s)")
        return 1
    print(f"{len(rooms)} rooms, no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
