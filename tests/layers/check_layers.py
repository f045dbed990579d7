#!/usr/bin/env python3
"""Fails when a source file includes a project header of a layer above its own.

Usage: check_layers.py SRC_DIR LAYER[,LAYER...] [LAYER[,LAYER...] ...]
The layers are given from the bottom up; layers joined by a comma share a rank and may not
include each other. A file of src/LAYER/ may include headers of lower ranks and of its own layer.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"')


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    rank = {}
    for position, group in enumerate(sys.argv[2:]):
        for layer in group.split(","):
            rank[layer] = position
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in rank:
            faults.append(f"{path}: its folder src/{layer} is in no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in rank:
                continue
            used = match.group(1)
            if used != layer and rank[used] >= rank[layer]:
                faults.append(f"{path}:{number}: src/{layer} includes {line.strip()} "
                              f"of src/{used}, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
