#!/usr/bin/env python3
"""Holds every source file of the tree to the layer table of docs/architecture.md.

Run as: layers_test.py SOURCE_DIR. Prints each fault and exits 1 if there is one.
"""
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def names(cell):
    return re.findall(r"`([^`]+)`", cell)


def read_table(doc):
    text = doc.read_text(encoding="utf-8")
    m = re.search(r"<!-- layers -->\n(.*?)<!-- /layers -->", text, re.S)
    if not m:
        sys.exit(f"{doc}: expected a table between <!-- layers --> and <!-- /layers -->")
    first = text[: m.start(1)].count("\n") + 1
    rows = []
    for n, line in enumerate(m.group(1).splitlines()[2:], start=first + 2):
        c = cells(line)
        if len(c) != 4:
            sys.exit(f"{doc}:{n}: expected four cells (folder | library | may include | owns)")
        rows.append(
            {"line": n, "folders": names(c[0]), "libraries": names(c[1]), "any": c[2] == "any", "may": names(c[2])}
        )
    return rows


def tracked(root, patterns):
    """The tree's files that match `patterns`: git's list, or a walk where
    the tree is no checkout or git is missing (a copied source tree)."""
    try:
        out = subprocess.run(["git", "-C", str(root), "ls-files", *patterns], capture_output=True, text=True)
        if out.returncode == 0 and out.stdout:
            return out.stdout.split()
    except FileNotFoundError:
        pass
    found = []
    for path in root.rglob("*"):
        rel = path.relative_to(root)
        if rel.parts[0].startswith(("build", ".")) or not path.is_file():
            continue
        if any(rel.match(p) or path.name == p for p in patterns):
            found.append(rel.as_posix())
    return sorted(found)


def row_of(rows, path):
    best, length = None, -1
    for row in rows:
        for folder in row["folders"]:
            if path.startswith(folder) and len(folder) > length:
                best, length = row, len(folder)
    return best


def main():
    root = Path(sys.argv[1])
    doc = root / "docs" / "architecture.md"
    rows = read_table(doc)
    files = tracked(root, ["*.h", "*.cpp", "*.c"])
    faults = []
    edges = {}
    for rel in files:
        row = row_of(rows, rel)
        if row is None:
            faults.append(f"{rel}: no row of {doc.name}'s layer table covers its folder")
            continue
        if row["any"]:
            continue
        for n, line in enumerate((root / rel).read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            target = m.group(1)
            own = row_of(rows, target)
            if own is row:
                continue
            if not any(target.startswith(p) for p in row["may"]):
                faults.append(f"{rel}:{n}: includes {target}, which row {row['folders'][0]} may not include")
            elif own is not None:
                edges.setdefault(id(row), set()).add(id(own))
    by_id = {id(r): r for r in rows}

    def reaches(start, goal, seen):
        for nxt in edges.get(start, ()):
            if nxt == goal or (nxt not in seen and (seen.add(nxt) or reaches(nxt, goal, seen))):
                return True
        return False

    for key, row in by_id.items():
        if reaches(key, key, set()):
            faults.append(f"{doc}:{row['line']}: row {row['folders'][0]} includes itself round about (a cycle)")
    lists = tracked(root, ["CMakeLists.txt", "*/CMakeLists.txt"])
    cmake = "\n".join((root / p).read_text(encoding="utf-8") for p in lists)
    for row in rows:
        for lib in row["libraries"]:
            base = lib.removesuffix(".so")
            if not re.search(r"add_(library|executable)\(\s*" + re.escape(base) + r"\b", cmake) and not re.search(
                r"OUTPUT_NAME\s+" + re.escape(base) + r"\b", cmake
            ):
                faults.append(f"{doc}:{row['line']}: library {lib} is built by no CMakeLists.txt")
    for f in faults:
        print(f)
    print(f"layers: {len(files)} files, {len(rows)} rows, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
