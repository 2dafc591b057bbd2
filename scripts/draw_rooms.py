#!/usr/bin/env python3
"""Draws the rooms of the house from the build's own target graph.

    draw_rooms.py BUILD_DIR OUT.png

Runs `cmake --graphviz` on BUILD_DIR, keeps each room's header target
(velk_<room>_headers, whose links are the only way one room reaches another)
and renders the graph with Graphviz's dot, the top floor first.
"""
import os
import re
import subprocess
import sys
import tempfile

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')


def read_graph(build):
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "targets.dot")
        subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build, check=True, stdout=subprocess.DEVNULL)
        with open(dot) as f:
            lines = f.readlines()
    names, edges = {}, []
    for line in lines:
        if m := NODE.match(line):
            names[m.group(1)] = m.group(2)
        elif m := EDGE.match(line):
            edges.append((m.group(1), m.group(2)))
    return names, edges


def label_of(target):
    if target.startswith("velk_") and target.endswith("_headers"):
        return target[len("velk_"):-len("_headers")].replace("platform_", "platform/")
    return None


def render(names, edges, out):
    shown = {n: label_of(t) for n, t in names.items() if label_of(t)}
    lines = ["digraph rooms {", "  rankdir=TB; node [shape=box, style=rounded, fontname=Helvetica];"]
    for node, label in shown.items():
        lines.append(f'  {node} [label="{label}"];')
    for a, b in edges:
        if a in shown and b in shown:
            lines.append(f"  {a} -> {b};")
    lines.append("}")
    subprocess.run(["dot", "-Tpng", "-o", out], input="\n".join(lines), text=True, check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    names, edges = read_graph(sys.argv[1])
    render(names, edges, sys.argv[2])


if __name__ == "__main__":
    main()
