#!/usr/bin/env python3
"""Makes the browser edition's code page 437 font table from Terminus.

Reads an 8 x 16 Terminus font in the X11 PCF form that Debian's xfonts-terminus
ships (Unicode encoded), picks the glyph of each code page 437 byte, and writes
a C++ include file: 256 glyphs of 16 bytes, one byte a pixel row, the leftmost
pixel in the top bit. Fails when a glyph is missing, so a font package that
changes is noticed at build time, not on the screen.

usage: font_table.py FONT.pcf[.gz] OUTPUT.inc
"""
import gzip
import struct
import sys

CELL_WIDTH, CELL_HEIGHT = 8, 16

# The glyphs that code page 437 shows for the control bytes 0x00-0x1F and 0x7F
# (a text screen shows them as pictures); 0x00 and 0xFF are blank.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_code_points():
    points = [ord(c) for c in CONTROL_GLYPHS]
    points += list(range(0x20, 0x7F))
    points.append(ord("⌂"))
    points += [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0xFF)]
    points.append(ord(" "))  # 0xFF, the no-break space, is blank
    assert len(points) == 256
    return points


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


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "rb") as f:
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
    lines = ["// Made by web/font_table.py from %s: Terminus Font, SIL Open Font Licence 1.1." % sys.argv[1].split("/")[-1],
             "// The code page 437 glyphs, 16 row bytes each."]
    for byte, point in enumerate(cp437_code_points()):
        index = glyph_of(point)
        if index is None:
            raise SystemExit("the font has no glyph for U+%04X (code page 437 byte 0x%02X)" % (point, byte))
        rows = glyph_rows(pcf, metrics, bitmaps, row_pad, index, cell_ascent)
        lines.append("{" + ",".join("0x%02X" % r for r in rows) + "},  // 0x%02X" % byte)
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
