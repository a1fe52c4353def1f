#!/usr/bin/env python3
"""Makes the big screen's font: the browser edition's glyphs (Terminus, read by
web/font_table.py) of every character the code pages show, for the page that
draws the host's screen from its text.

Writes a script that defines ScreenFont: the characters, their 16 row bytes
each in base64 (one byte a pixel row, the leftmost pixel in the top bit), in
the characters' order, and the line-drawing characters that code page 437
holds at 0xC0-0xDF, which repeat their eighth pixel column in the ninth so
that lines join across cells, as VGA draws them.

usage: screen_font.py FONT.pcf[.gz] OUTPUT.js
"""
import base64
import json
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "..", "web"))
sys.path.insert(0, os.path.join(here, "..", ".."))
import code_page_tables  # noqa: E402
import font_table  # noqa: E402


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    rows_of = font_table.glyph_reader(sys.argv[1])
    chars, rows = [], bytearray()
    for number, *_ in code_page_tables.PAGES:
        for char in font_table.page_characters(number):
            if char in chars:
                continue
            glyph = rows_of(char)
            if glyph is None:
                raise SystemExit("the font has no glyph for U+%04X" % ord(char))
            chars.append(char)
            rows += bytes(glyph)
    joining = "".join(font_table.page_characters(code_page_tables.PAGES[0][0])[0xC0:0xE0])
    font = {"chars": "".join(chars), "glyphs": base64.b64encode(rows).decode(), "joining": joining}
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("// Made by screen_font.py from %s: Terminus Font, Copyright (c) 2010-2014 Dimitar Toshkov\n"
                  "// Zhekov, under the SIL Open Font Licence 1.1 (https://openfontlicense.org).\n"
                  % os.path.basename(sys.argv[1]))
        out.write("const ScreenFont = %s;\n" % json.dumps(font, ensure_ascii=False))


if __name__ == "__main__":
    main()
