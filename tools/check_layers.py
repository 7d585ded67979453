#!/usr/bin/env python3
"""Checks that every source file under src/ includes only from its own layer
or the layers below it. Prints each include that runs upwards; exit status 1
when there is one.

    tools/check_layers.py [SRC_DIR]
"""
import os
import re
import sys

# Lowest first. Folders on one line are one layer: they may include each
# other's headers only where the table below allows it.
LAYERS = [
    ["core"],
    ["models"],
    ["backend", "player"],
    ["services", "admin"],
    ["providers"],
    ["notices"],
    ["navigation", "components"],
    ["pages"],
    ["app"],
]
# Folders of one layer that still must not reach each other.
APART = {("backend", "player"), ("player", "backend"), ("services", "admin"),
         ("navigation", "components"), ("components", "navigation")}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(folder):
    for level, names in enumerate(LAYERS):
        if folder in names:
            return level
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    src = os.path.normpath(src)
    faults = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src)
            own = rel.split(os.sep)[0]
            own_level = layer_of(own)
            if own_level is None:
                faults.append(f"{rel}: folder '{own}' is in no layer")
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if "/" not in inc:
                    if not inc.endswith(".moc") and not os.path.exists(os.path.join(dirpath, inc)):
                        continue  # generated files
                    faults.append(f"{rel}: include \"{inc}\" by path from src/")
                    continue
                folder = inc.split("/")[0]
                level = layer_of(folder)
                if level is None:
                    continue  # generated headers (protocol classes)
                if level > own_level or (own, folder) in APART:
                    faults.append(f"{rel}: includes \"{inc}\" from a higher or a sibling layer")
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
