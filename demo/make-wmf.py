#!/usr/bin/env python3
"""Writes the footer's OK and ESC keys as placeable Windows metafiles.

Usage: make-wmf.py OUT_DIR   (writes OUT_DIR/OK.wmf and OUT_DIR/ESC.wmf)

A placeable metafile is a 22-byte placement header, the 18-byte metafile
header and records of (size in 16-bit words, function, parameters).
"""
import math
import struct
import sys
from pathlib import Path

SIZE = 1000  # logical units of the drawing, square
INCH = 1440

META_SETWINDOWORG = 0x020B
META_SETWINDOWEXT = 0x020C
META_SETBKMODE = 0x0102
META_CREATEPENINDIRECT = 0x02FA
META_CREATEBRUSHINDIRECT = 0x02FC
META_SELECTOBJECT = 0x012D
META_DELETEOBJECT = 0x01F0
META_POLYGON = 0x0324
META_EOF = 0x0000


def record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack(
        "<%dh" % len(words), *words)


def colorref(r, g, b):
    # COLORREF 0x00BBGGRR as two words, low word first.
    v = r | (g << 8) | (b << 16)
    return v & 0xFFFF, (v >> 16) & 0xFFFF


def to_signed(w):
    return w - 0x10000 if w >= 0x8000 else w


def pen(width, rgb):
    lo, hi = colorref(*rgb)
    # style PS_SOLID, width as a POINTS (x, y), colour
    return record(META_CREATEPENINDIRECT, 0, width, 0, to_signed(lo), to_signed(hi))


def brush(rgb):
    lo, hi = colorref(*rgb)
    return record(META_CREATEBRUSHINDIRECT, 0, to_signed(lo), to_signed(hi), 0)


def polygon(points):
    words = [len(points)]
    for x, y in points:
        words += [x, y]
    return record(META_POLYGON, *words)


def disc(cx, cy, r, n=72):
    # A polygon, not an ellipse record: libwmf draws ellipses unfilled.
    return [(round(cx + r * math.cos(2 * math.pi * i / n)),
             round(cy + r * math.sin(2 * math.pi * i / n))) for i in range(n)]


def metafile(shapes):
    """shapes: list of (fill rgb, outline rgb, polygon points)."""
    body = [record(META_SETWINDOWORG, 0, 0), record(META_SETWINDOWEXT, SIZE, SIZE),
            record(META_SETBKMODE, 1)]
    for fill, outline, data in shapes:
        body.append(pen(24, outline))
        body.append(record(META_SELECTOBJECT, 0))
        body.append(brush(fill))
        body.append(record(META_SELECTOBJECT, 1))
        body.append(polygon(data))
        body.append(record(META_DELETEOBJECT, 0))
        body.append(record(META_DELETEOBJECT, 1))
    body.append(record(META_EOF))
    records = b"".join(body)
    max_record = max(struct.unpack_from("<I", r)[0] for r in body)
    total_words = 9 + len(records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, total_words, 2, max_record, 0)
    placement = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, SIZE, SIZE, INCH, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", placement[:20]):
        checksum ^= w
    placement += struct.pack("<H", checksum)
    return placement + header + records


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    check = [(140, 520), (260, 400), (420, 560), (760, 200), (880, 320), (420, 800)]
    ok = metafile([((46, 150, 70), (20, 90, 40), disc(500, 500, 460)),
                   ((255, 255, 255), (230, 240, 230), check)])
    cross = [(280, 200), (500, 420), (720, 200), (800, 280), (580, 500), (800, 720),
             (720, 800), (500, 580), (280, 800), (200, 720), (420, 500), (200, 280)]
    esc = metafile([((200, 60, 50), (120, 30, 25), disc(500, 500, 460)),
                    ((255, 255, 255), (240, 230, 230), cross)])
    (out / "OK.wmf").write_bytes(ok)
    (out / "ESC.wmf").write_bytes(esc)


if __name__ == "__main__":
    main()
