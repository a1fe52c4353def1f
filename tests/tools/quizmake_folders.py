#!/usr/bin/env python3
"""quizmake's folders include one another one way only: a file includes files
of its own folder and of the folders below it in ORDER, never of one above, so
no two folders, nor any longer circle of them, include each other.

usage: quizmake_folders.py TOOL_FOLDER
Names each include that goes up and exits 1; exits 0 when none does.
"""
import os
import re
import sys

# quizmake's folders from the top down; "" is the tool's own folder (main.cpp,
# the command table, the tool's machine).
ORDER = ["", "commands", "questions", "set", "formats", "base"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_name(folder):
    return folder + "/" if folder else "the top folder"


def sources(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def included_folder(root, included):
    """The tool's folder an include names, or None for one outside the tool."""
    first, _, rest = included.partition("/")
    if not rest:
        return "" if os.path.isfile(os.path.join(root, included)) else None
    return first if os.path.isdir(os.path.join(root, first)) else None


def main(root):
    faults, files, crossings = [], 0, 0
    for path in sources(root):
        files += 1
        folder = os.path.dirname(path)
        if folder not in ORDER:
            faults.append(f"{path}: {folder_name(folder)} has no place in the order of the folders")
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = included_folder(root, included)
            if target is None or target == folder:
                continue
            crossings += 1
            if target not in ORDER:
                faults.append(f"{path} includes {included}: {folder_name(target)} has no place in the order")
            elif ORDER.index(target) < ORDER.index(folder):
                faults.append(f"{path} includes {included}: {folder_name(folder)} lies below {folder_name(target)}")
    if files == 0:
        faults.append(f"{root}: no sources")
    for fault in faults:
        print(fault)
    print(f"{files} files, {crossings} includes from one folder into another, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
