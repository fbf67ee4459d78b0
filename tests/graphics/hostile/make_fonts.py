#!/usr/bin/env python3
"""Writes the smallest TrueType fonts the font tests and the font fuzzer start from.

  tiny.ttf      - a sound font: glyph 1 (a triangle) for codes 33-126, 1000 units per em.
  huge_glyph.ttf - the same font declaring 16 units per em with the triangle 32000 units
                   wide: rendered at size 20 its bitmap would be some 53000 pixels across.
Usage: python3 make_fonts.py [output folder]
"""
import struct
import sys


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def triangle(size):
    # One contour of three on-curve points: (0, 0), (size, 0), (0, size); coordinates as words.
    flags = bytes([0x01, 0x01, 0x01])
    xs = struct.pack(">hhh", 0, size, -size)
    ys = struct.pack(">hhh", 0, 0, size)
    return struct.pack(">hhhhhHH", 1, 0, 0, size, size, 2, 0) + flags + xs + ys


def font(units_per_em, glyph_size):
    glyphs = [triangle(glyph_size), triangle(glyph_size)]
    glyf = b""
    loca = []
    for g in glyphs:
        g += b"\0" * (len(g) % 2)
        loca.append(len(glyf) // 2)
        glyf += g
    loca.append(len(glyf) // 2)
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                             units_per_em, 0, 0, 0, 0, glyph_size, glyph_size, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, glyph_size, 0, 0, glyph_size, 0, 0,
                             glyph_size, 1, 0, 0, 0, 0, 0, 0, 0, len(glyphs)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 8, 1, 0, 0, 2, 0, 0, 0,
                             0, 0, 0, 0, 0),
        # Format 4: codes 33-126 map to glyph 1 through the glyph array, the closing segment
        # to nothing.
        b"cmap": struct.pack(">HHHHI", 0, 1, 3, 1, 12)
        + struct.pack(">HHHHHHH", 4, 16 + 16 + 2 * 94, 0, 4, 4, 1, 0)
        + struct.pack(">HH", 126, 0xFFFF) + struct.pack(">H", 0)
        + struct.pack(">HH", 33, 0xFFFF) + struct.pack(">hh", 0, 1)
        + struct.pack(">HH", 4, 0) + struct.pack(">94H", *([1] * 94)),
        b"loca": struct.pack(">%dH" % len(loca), *loca),
        b"glyf": glyf,
        b"hmtx": struct.pack(">HhHh", glyph_size, 0, glyph_size, 0),
    }
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 64, 2, len(tags) * 16 - 64)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(folder + "/tiny.ttf", "wb") as f:
        f.write(font(1000, 700))
    with open(folder + "/huge_glyph.ttf", "wb") as f:
        f.write(font(16, 32000))
