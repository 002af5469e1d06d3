#!/usr/bin/env python3
"""Counts includes that run up the engine's layers, and include cycles between folders.

Each engine folder sits on a floor (LAYERS, lowest first; folders on one line
share a floor). An include from a folder into a folder on a higher floor is an
upward include. A cycle is a strongly connected set of two or more folders in
the folder include graph.

    layering.py [--root DIR] [--list] [--check FOLDER]

--check FOLDER exits 1 when FOLDER includes any folder above it.
"""
import argparse
import os
import re
import sys

# Lowest first; a folder may include only its own floor and the floors below.
LAYERS = [
    ["foundation"],
    ["platform"],
    ["platform/host"],
    ["renderer"],
    ["scene"],
    ["actions"],
    ["text", "particle2d", "tilemap"],
    ["3d"],
    ["physics2d", "physics3d", "navigation"],
    ["particle3d"],
    ["audio"],
    ["widgets"],
    ["network"],
    ["extensions"],
    ["editor-support/skeleton", "editor-support/skeleton/runtime"],
    ["editor-support/builder"],
    ["editor-support/studio"],
    ["director"],
    ["scripting/lua-bindings/manual"],
]
FLOOR = {folder: i for i, floor in enumerate(LAYERS) for folder in floor}
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([^"]+)"')
SOURCE = (".h", ".hpp", ".cpp", ".inl")


def folder_of(path):
    """The deepest known folder holding path (relative to engine/)."""
    parts = path.split("/")[:-1]
    while parts:
        name = "/".join(parts)
        if name in FLOOR:
            return name
        parts.pop()
    return None


def includes(root):
    """Yields (file, line, from folder, to folder) for each include between folders."""
    engine = os.path.join(root, "engine")
    for base, _, files in os.walk(engine):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            full = os.path.join(base, name)
            rel = os.path.relpath(full, engine)
            src = folder_of(rel)
            if src is None:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    dst = folder_of(m.group(1))
                    if dst is not None and dst != src:
                        yield "engine/" + rel, number, src, dst


def cycles(edges):
    """Strongly connected sets of two or more folders (Tarjan)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group, key=FLOOR.get))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--list", action="store_true", help="print each upward include")
    parser.add_argument("--check", metavar="FOLDER", help="fail if FOLDER includes a higher folder")
    args = parser.parse_args()

    found = list(includes(args.root))
    upward = [i for i in found if FLOOR[i[3]] > FLOOR[i[2]]]
    groups = cycles({(src, dst) for _, _, src, dst in found})

    if args.check:
        if args.check not in FLOOR:
            parser.error("unknown folder " + args.check)
        bad = [i for i in upward if i[2] == args.check]
        for path, number, _, dst in bad:
            print(f"{path}:{number}: includes engine/{dst}/ above {args.check}/")
        return 1 if bad else 0

    if args.list:
        for path, number, src, dst in upward:
            print(f"{path}:{number}: {src} -> {dst}")
    by_folder = {}
    for _, _, src, _ in upward:
        by_folder[src] = by_folder.get(src, 0) + 1
    print(f"upward includes: {len(upward)}")
    for folder in sorted(by_folder, key=FLOOR.get):
        print(f"  {folder}: {by_folder[folder]}")
    print(f"include cycles between folders: {len(groups)}")
    for group in groups:
        print("  " + " <-> ".join(group))
    return 0


if __name__ == "__main__":
    sys.exit(main())
