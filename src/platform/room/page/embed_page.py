"""Writes the room's pages as C++ functions returning their bytes, so the
program serves them from memory. A page's <script src="NAME"></script> is
replaced by the script itself, found in the first of the folders that holds
it, so each page is one whole file and nothing is fetched besides it.

usage: embed_page.py OUTPUT FOLDER[:FOLDER...] FUNCTION=PAGE...
"""
import os
import re
import sys


def inlined(page, folders):
    def script(match):
        for folder in folders:
            path = os.path.join(folder, match.group(1))
            if os.path.exists(path):
                text = open(path, encoding="utf-8").read()
                if "</script" in text.lower():
                    raise SystemExit(f"{path} holds </script and cannot be inlined")
                return "<script>\n" + text + "</script>"
        raise SystemExit(f"{page}: no folder holds {match.group(1)}")

    text = open(page, encoding="utf-8").read()
    return re.sub(r'<script src="([\w.-]+)"></script>', script, text).encode("utf-8")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    output, folders = sys.argv[1], sys.argv[2].split(":")
    out = ['#include <string_view>', 'namespace room {']
    for n, pair in enumerate(sys.argv[3:]):
        function, page = pair.split("=", 1)
        data = inlined(page, folders)
        body = ",".join(str(b - 256 if b > 127 else b) for b in data)
        out.append(f"static const char page_{n}[] = {{{body}}};")
        out.append(f"std::string_view {function}() {{ return {{page_{n}, sizeof page_{n}}}; }}")
    out.append("}  // namespace room")
    with open(output, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
