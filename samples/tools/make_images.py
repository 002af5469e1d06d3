#!/usr/bin/python3
"""Draws the sample game's images (small RGBA PNG files) into a folder.

Usage: make_images.py OUT_DIR
"""

import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as handle:
        handle.write(png)


def ship(x, y):
    # A light triangle pointing up with an orange window, on transparency.
    size = 48
    cx, top = size / 2, 4
    half = (y - top) * 0.45
    if top <= y < size - 4 and abs(x + 0.5 - cx) <= half:
        if (x - cx) ** 2 + (y - 28) ** 2 < 25:
            return (255, 160, 40, 255)
        return (220, 230, 255, 255)
    return (0, 0, 0, 0)


def coin(x, y):
    d = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
    if d < 13:
        shade = 255 if d < 9 else 215
        return (shade, int(shade * 0.8), 30, 255)
    if d < 15:
        return (150, 110, 10, 255)
    return (0, 0, 0, 0)


def button(fill):
    def paint(x, y):
        edge = x < 3 or y < 3 or x >= 157 or y >= 45
        return (255, 255, 255, 255) if edge else fill + (255,)
    return paint


def star(x, y):
    d = math.hypot(x + 0.5 - 4, y + 0.5 - 4)
    a = max(0, 255 - int(d * 70))
    return (255, 255, 255, a)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "ship.png"), 48, 48, ship)
    write_png(os.path.join(out, "coin.png"), 32, 32, coin)
    write_png(os.path.join(out, "button.png"), 160, 48, button((40, 120, 200)))
    write_png(os.path.join(out, "button_pressed.png"), 160, 48, button((20, 70, 140)))
    write_png(os.path.join(out, "star.png"), 8, 8, star)
    return 0


if __name__ == "__main__":
    sys.exit(main())
