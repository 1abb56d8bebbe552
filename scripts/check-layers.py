#!/usr/bin/env python3
"""Fails when the program's own code includes a header of a layer above its own.

The layers, lowest first: platform <- logs <- jobs <- engine <- gui <- ui <- app. A file may include
headers of its own layer and of the layers below it; the window system (gui) knows nothing of the
program and sees only platform. Every #include "..." of every source and
header in these folders is read; tests/, bench/ and res/ are not checked (tests may include any
layer), and an include that names no layer folder (a system or generated header) is left alone.

Usage: scripts/check-layers.py [ROOT]   (ROOT: the source tree, by default the one holding this
script). Prints one line per upward include and exits 1 when there is any, 0 otherwise.
"""

import pathlib
import re
import sys

LAYERS = ["platform", "logs", "jobs", "engine", "gui", "ui", "app"]
# Layers that see only some of the layers below them.
SEES_ONLY = {"gui": ["platform"]}
NOT_FOR_PROGRAM_CODE = ["tests", "bench"]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def included_folder(source: pathlib.Path, root: pathlib.Path, name: str) -> str:
    """The top folder of the file that `name` names: relative to the root, or to the including
    file's own folder when it names no folder of the tree."""
    first = name.split("/", 1)[0]
    names_folder = first not in (".", "..") and (
        first in LAYERS or first in NOT_FOR_PROGRAM_CODE or (root / first).is_dir())
    if "/" in name and names_folder:
        return first
    resolved = (source.parent / name).resolve()
    try:
        return resolved.relative_to(root.resolve()).parts[0]
    except ValueError:
        return ""


def check(root: pathlib.Path) -> list[str]:
    problems = []
    for rank, layer in enumerate(LAYERS):
        folder = root / layer
        if not folder.is_dir():
            continue
        for source in sorted(folder.rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            shown = source.relative_to(root).as_posix()
            text = source.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                target = included_folder(source, root, name)
                if target in NOT_FOR_PROGRAM_CODE:
                    problems.append(f'{shown}:{number}: includes "{name}": test code in {layer}/')
                elif target in LAYERS and LAYERS.index(target) > rank:
                    problems.append(
                        f'{shown}:{number}: includes "{name}": {target} is above {layer} '
                        f"({' <- '.join(LAYERS)})")
                elif target in LAYERS and target != layer and layer in SEES_ONLY and (
                        target not in SEES_ONLY[layer]):
                    problems.append(
                        f'{shown}:{number}: includes "{name}": {layer} sees only '
                        f"{', '.join(SEES_ONLY[layer])}")
    return problems


def main() -> int:
    if len(sys.argv) > 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1] if len(sys.argv) == 2 else pathlib.Path(__file__).parent.parent)
    if not all((root / layer).is_dir() for layer in ("platform", "app")):
        print(f"check-layers: {root} is no Sicharo source tree", file=sys.stderr)
        return 2
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) run upward", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
