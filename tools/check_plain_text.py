#!/usr/bin/env python3
"""Checks that every Text and Label item in the app's QML declares
`textFormat: Text.PlainText`. Qt Quick's default (AutoText) renders a text
that looks like markup as rich text, and rich text fetches the pictures its
<img> tags name; course titles, lesson titles, user names and notice texts
come from outside the program. Prints each item that lacks the line; exit
status 1 when there is one.

    tools/check_plain_text.py [SRC_DIR]
"""
import os
import re
import sys

OPENS = re.compile(r'^\s*(?:[A-Za-z.]+\s*:\s*)?(Text|Label)\s*\{')
PLAIN = re.compile(r'^\s*textFormat\s*:\s*Text\.PlainText\s*$')


def items_without_plain_text(path):
    """(line number, element) of each Text or Label whose own block lacks the line."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    faults = []
    for start, line in enumerate(lines):
        match = OPENS.match(line)
        if not match:
            continue
        if "}" in line[match.end():]:
            faults.append((start + 1, match.group(1)))  # a one-line item cannot hold the line
            continue
        depth = 0
        found = False
        for inner in lines[start:]:
            # Only the item's own properties count, not those of nested items.
            if depth == 1 and PLAIN.match(inner):
                found = True
                break
            depth += inner.count("{") - inner.count("}")
            if depth <= 0:
                break
        if not found:
            faults.append((start + 1, match.group(1)))
    return faults


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    bad = 0
    checked = 0
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(".qml"):
                continue
            path = os.path.join(root, name)
            checked += 1
            for number, element in items_without_plain_text(path):
                print(f"{os.path.relpath(path, src)}:{number}: {element} without textFormat: Text.PlainText")
                bad += 1
    if checked == 0:
        print(f"no QML files under {src}")
        return 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
