#!/usr/bin/env python3
"""Prints the include graph of the code folders and checks it against the layers.

Each code folder lies in one layer; a folder may include headers of its own folder, of folders
in lower layers, and of folders beside it in the same layer as long as those includes form no
cycle. The script prints every folder with the folders it includes (and how many includes), then
each include that runs upward or closes a cycle, and exits 1 if there is any. The tests of a
folder (tests/<folder>) sit in its layer: they may include the headers and the test helpers of
their own layer and the layers below. The same holds for the libraries each folder's
CMakeLists.txt links and those its test program links.

    tools/layers.py            # the graph and the faults
    tools/layers.py --quiet    # only the faults
"""
import collections
import os
import re
import sys

# Bottom to top. Folders on one line form one layer.
LAYERS = [
    ["foundation"],
    ["image"],
    ["raster"],
    ["display"],
    ["gui"],
    ["files"],
    ["scene"],
    ["sound", "camera"],
    ["paint", "vector"],
    ["compositor", "renderer"],
    ["player"],
    ["codecs", "formats"],
    ["windows", "capture"],
    ["windows/level", "windows/picture", "windows/camera", "windows/xsheet"],
    ["app"],
]

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
LIBRARY = re.compile(r"\btamlo_([a-z_]+)\b")
NOT_FOLDERS = {"library", "test_suite", "test", "folder_libraries", "bench", "tests"}


def linked(root, cmake_file, folders):
    """(line number, folder) for each folder library a CMakeLists.txt names."""
    path = os.path.join(root, cmake_file)
    if not os.path.isfile(path):
        return []
    found = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for name in LIBRARY.findall(line.split("#")[0]):
                folder = name.replace("_", "/")
                if name not in NOT_FOLDERS and folder in folders:
                    found.append((number, folder))
    return found


def folder_of(path, folders):
    """The code folder a header path names, the longest match first (windows/level before windows)."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in folders:
            return candidate
    return None


def folder_sources(root, folder, folders):
    """The code files of a folder and of its subfolders that are no layer folder of their own
    (windows/xsheet/table builds into windows/xsheet)."""
    found = []
    for base, subfolders, names in os.walk(os.path.join(root, folder)):
        relative = os.path.relpath(base, root)
        subfolders[:] = sorted(d for d in subfolders if os.path.join(relative, d) not in folders)
        found += [os.path.join(relative, n) for n in sorted(names) if n.endswith((".h", ".cpp"))]
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    quiet = "--quiet" in sys.argv[1:]
    rank = {folder: n for n, layer in enumerate(LAYERS) for folder in layer}
    folders = {f for f in rank if os.path.isdir(os.path.join(root, f))}

    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    unknown = []
    for folder in sorted(folders):
        for source in folder_sources(root, folder, folders):
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1), folders)
                    if target is None:
                        top = m.group(1).split("/")[0]
                        if "/" in m.group(1) and os.path.isdir(os.path.join(root, top)) and top not in ("tests",):
                            unknown.append(f"{source}:{number}: {m.group(1)} is in no layer")
                        continue
                    if target != folder:
                        edges[folder][target].append(f"{source}:{number}: {m.group(1)}")

    # The tests of each folder: upward includes only (test folders include each other's helpers).
    test_faults = []
    for folder in sorted(folders):
        base = os.path.join(root, "tests", folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if not name.endswith((".h", ".cpp")):
                continue
            source = os.path.join("tests", folder, name)
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    path = m.group(1)
                    if path.startswith("tests/"):
                        path = path[len("tests/"):]
                    target = folder_of(path, folders)
                    if target is not None and rank[target] > rank[folder]:
                        test_faults.append(f"{source}:{number}: {m.group(1)}  (upward: tests of {folder} -> {target})")

    # The links: each folder's library and each folder's test program.
    links = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder in sorted(folders):
        for cmake_file in (os.path.join(folder, "CMakeLists.txt"),
                           os.path.join("tests", folder, "CMakeLists.txt")):
            for number, target in linked(root, cmake_file, folders):
                if target == folder:
                    continue
                site = f"{cmake_file}:{number}: tamlo_{target.replace('/', '_')}"
                if cmake_file.startswith("tests"):
                    if rank[target] > rank[folder]:
                        test_faults.append(f"{site}  (upward link: tests of {folder} -> {target})")
                else:
                    links[folder][target].append(site)

    if not quiet:
        for layer in reversed(LAYERS):
            for folder in layer:
                if folder not in folders:
                    continue
                used = ", ".join(f"{t} ({len(v)})" for t, v in sorted(edges[folder].items(),
                                                                     key=lambda kv: -rank[kv[0]]))
                print(f"{folder:18} -> {used if used else '-'}")
        print()

    faults = list(unknown) + test_faults
    for graph in (edges, links):
        for folder, targets in sorted(graph.items()):
            for target, sites in sorted(targets.items()):
                if rank[target] > rank[folder]:
                    faults += [f"{site}  (upward: {folder} -> {target})" for site in sites]
    for folder, targets in links.items():
        for target, sites in targets.items():
            edges[folder].setdefault(target, sites)

    # Cycles among folders of one layer, includes and links together: a depth-first search over
    # the same-layer edges.
    same = {f: [t for t in edges[f] if rank[t] == rank[f]] for f in folders}
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for target in same[folder]:
            if state.get(target) == "open":
                cycle = path[path.index(target):] + [target]
                faults.append("cycle: " + " -> ".join(cycle) + "  (" + edges[folder][target][0] + ")")
            elif target not in state:
                visit(target, path + [target])
        state[folder] = "done"

    for folder in sorted(folders):
        if folder not in state:
            visit(folder, [folder])

    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} includes or links break the layers")
        return 1
    print("layers: every include and link goes to the same or a lower layer, without cycles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
