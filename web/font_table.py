#!/usr/bin/env python3
"""Makes the browser edition's font table from Terminus, for every code page.

Reads an 8 x 16 Terminus font in the X11 PCF form that Debian's xfonts-terminus
ships (Unicode encoded) and writes a C++ include file: the glyphs of every
character the code pages show, each once, 16 bytes a glyph (one byte a pixel
row, the leftmost pixel in the top bit), and for each page, in the order of
its index, the glyph of each of its 256 bytes. The pages' characters are those
of the program's own code page tables (src/platform/code_page_tables.py), so
the screen draws what the rest of the program takes a byte to be. Fails when a
glyph is missing, so a font package that changes is noticed at build time, not
on the screen.

usage: font_table.py FONT.pcf[.gz] OUTPUT.inc
"""
import gzip
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform"))
import code_page_tables  # noqa: E402

CELL_WIDTH, CELL_HEIGHT = 8, 16


def page_characters(number):
    """A page's 256 characters; a byte with no character in its page is blank."""
    return [" " if c is None else c for c in code_page_tables.page_chars(number)]


# PCF tables and format bits (the X11 font file format).
PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS = 1 << 2, 1 << 3, 1 << 5
PCF_BYTE_MASK, PCF_BIT_MASK, PCF_COMPRESSED_METRICS = 1 << 2, 1 << 3, 0x100


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise SystemExit("not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<4i", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset)

    def table(self, kind):
        fmt, offset = self.tables[kind]
        (stored_fmt,) = struct.unpack_from("<i", self.data, offset)
        endian = ">" if stored_fmt & PCF_BYTE_MASK else "<"
        return stored_fmt, endian, offset + 4

    def metrics(self):
        fmt, e, pos = self.table(PCF_METRICS)
        result = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "h", self.data, pos)
            for i in range(n):
                lsb, rsb, width, ascent, descent = (b - 0x80 for b in self.data[pos + 2 + 5 * i:pos + 7 + 5 * i])
                result.append((lsb, rsb, ascent, descent))
        else:
            (n,) = struct.unpack_from(e + "i", self.data, pos)
            for i in range(n):
                lsb, rsb, width, ascent, descent, _ = struct.unpack_from(e + "6h", self.data, pos + 4 + 12 * i)
                result.append((lsb, rsb, ascent, descent))
        return result

    def bitmaps(self):
        fmt, e, pos = self.table(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + "i", self.data, pos)
        offsets = struct.unpack_from(e + "%di" % n, self.data, pos + 4)
        start = pos + 4 + 4 * n + 16
        row_pad = 1 << (fmt & 3)
        if not fmt & PCF_BIT_MASK or (fmt >> 4) & 3:
            raise SystemExit("only PCF bitmaps stored most significant bit first, in bytes, are read")
        return [start + o for o in offsets], row_pad

    def encodings(self):
        fmt, e, pos = self.table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(e + "5h", self.data, pos)
        per_row = max2 - min2 + 1
        count = per_row * (max1 - min1 + 1)
        indices = struct.unpack_from(e + "%dH" % count, self.data, pos + 10)

        def glyph_of(code):
            b1, b2 = code >> 8, code & 0xFF
            if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
                return None
            i = indices[(b1 - min1) * per_row + (b2 - min2)]
            return None if i == 0xFFFF else i

        return glyph_of


def glyph_rows(pcf, metrics, bitmaps, row_pad, index, cell_ascent):
    """The glyph placed in its 8 x 16 cell, as 16 row bytes."""
    lsb, rsb, ascent, descent = metrics[index]
    width = rsb - lsb
    stride = max(row_pad, ((width + 7) // 8 + row_pad - 1) // row_pad * row_pad)
    rows = [0] * CELL_HEIGHT
    for y in range(ascent + descent):
        cell_y = cell_ascent - ascent + y
        if not 0 <= cell_y < CELL_HEIGHT:
            continue
        bits = int.from_bytes(pcf.data[bitmaps[index] + y * stride:bitmaps[index] + y * stride + stride], "big")
        row = 0
        for x in range(width):
            if bits >> (stride * 8 - 1 - x) & 1 and 0 <= lsb + x < CELL_WIDTH:
                row |= 0x80 >> (lsb + x)
        rows[cell_y] = row
    return rows


def glyph_reader(path):
    """A function from a character to its glyph's 16 row bytes in the font at
    path, or to None when the font has no glyph for it."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    pcf = Pcf(data)
    metrics = pcf.metrics()
    bitmaps, row_pad = pcf.bitmaps()
    glyph_of = pcf.encodings()
    cell_ascent = max(m[2] for m in metrics)
    if cell_ascent + max(m[3] for m in metrics) != CELL_HEIGHT:
        raise SystemExit("the font's cells are not 16 pixels high")

    def rows_of(char):
        index = glyph_of(ord(char))
        return None if index is None else glyph_rows(pcf, metrics, bitmaps, row_pad, index, cell_ascent)

    return rows_of


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    rows_of = glyph_reader(sys.argv[1])
    glyph_index, glyph_lines, page_lines = {}, [], []
    for number, *_ in code_page_tables.PAGES:
        indices = []
        for byte, char in enumerate(page_characters(number)):
            if char not in glyph_index:
                rows = rows_of(char)
                if rows is None:
                    raise SystemExit("the font has no glyph for U+%04X (code page %d byte 0x%02X)" % (ord(char), number, byte))
                glyph_lines.append("    {" + ",".join("0x%02X" % r for r in rows) + "},  // U+%04X" % ord(char))
                glyph_index[char] = len(glyph_index)
            indices.append(glyph_index[char])
        page_lines.append("    {{  // code page %d\n%s\n    }}," % (number, ",\n".join(
            "        " + ",".join(str(i) for i in indices[row:row + 16]) for row in range(0, 256, 16))))
    lines = ["// Made by web/font_table.py from %s: Terminus Font, SIL Open Font Licence 1.1." % sys.argv[1].split("/")[-1],
             "// Every character of the code pages, 16 row bytes each; then each page's bytes as glyphs.",
             "constexpr Glyph terminus_glyphs[] = {"] + glyph_lines + ["};",
             "constexpr std::array<GlyphMap, code_page_count> terminus_pages = {{"] + page_lines + ["}};"]
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines) + "\n")

if __name__ == "__main__":
    main()
