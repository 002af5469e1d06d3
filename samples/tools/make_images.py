#!/usr/bin/python3
"""Draws the sample game's images (small RGBA PNG files) into a folder, and
the colour picker's sprite sheet into OUT_DIR/../extensions.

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


# The colour picker's sheet: a panel, a hue ring (hue 0 at the left, growing
# counter-clockwise), the saturation/brightness box in three layers (a white
# box the picker tints, white fading in to the right, black fading in to the
# bottom) and the slider ring. Frames as (name, x, y, width, height, painter).
def picker_frames():
    def panel(x, y):
        edge = x < 2 or y < 2 or x >= 194 or y >= 174
        return (90, 90, 100, 255) if edge else (36, 38, 44, 255)

    def ring(x, y):
        dx, dy = x + 0.5 - 80, 80 - (y + 0.5)
        d = math.hypot(dx, dy)
        if not 59 <= d <= 79:
            return (0, 0, 0, 0)
        hue = (math.degrees(math.atan2(dy, dx)) + 180) % 360
        return tuple(int(c * 255) for c in hsv_to_rgb(hue, 1, 1)) + (255,)

    def in_box(x, y):
        return 35 <= x < 95 and 25 <= y < 85

    def box(x, y):
        return (255, 255, 255, 255) if in_box(x, y) else (0, 0, 0, 0)

    def overlay(x, y):
        return (255, 255, 255, int(255 * (x - 35) / 59)) if in_box(x, y) else (0, 0, 0, 0)

    def shadow(x, y):
        return (0, 0, 0, int(255 * (y - 25) / 59)) if in_box(x, y) else (0, 0, 0, 0)

    def slider(x, y):
        d = math.hypot(x + 0.5 - 6, y + 0.5 - 6)
        if 3.5 <= d < 5:
            return (255, 255, 255, 255)
        if 5 <= d < 6:
            return (0, 0, 0, 255)
        return (0, 0, 0, 0)

    return [
        ("menuColourPanelBackground.png", 0, 0, 196, 176, panel),
        ("huePickerBackground.png", 200, 0, 160, 160, ring),
        ("colourPickerBackground.png", 364, 0, 120, 120, box),
        ("colourPickerOverlay.png", 364, 124, 120, 120, overlay),
        ("colourPickerShadow.png", 200, 180, 120, 120, shadow),
        ("colourPicker.png", 324, 180, 12, 12, slider),
    ]


def hsv_to_rgb(h, s, v):
    i = int(h // 60) % 6
    f = h / 60 - int(h // 60)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def write_picker_sheet(folder):
    os.makedirs(folder, exist_ok=True)
    frames = picker_frames()

    def pixel(x, y):
        for _, fx, fy, w, h, paint in frames:
            if fx <= x < fx + w and fy <= y < fy + h:
                return paint(x - fx, y - fy)
        return (0, 0, 0, 0)

    name = "GEControlColourPickerSpriteSheet"
    write_png(os.path.join(folder, name + ".png"), 512, 512, pixel)
    entries = "".join(
        "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>"
        "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
        "<key>sourceColorRect</key><string>{{0,0},{%d,%d}}</string>"
        "<key>sourceSize</key><string>{%d,%d}</string></dict>" % (n, fx, fy, w, h, w, h, w, h)
        for n, fx, fy, w, h, _ in frames)
    with open(os.path.join(folder, name + ".plist"), "w") as handle:
        handle.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                     "<key>frames</key><dict>" + entries + "</dict><key>metadata</key><dict>"
                     "<key>format</key><integer>2</integer><key>textureFileName</key><string>" + name +
                     ".png</string></dict></dict></plist>\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "ship.png"), 48, 48, ship)
    write_png(os.path.join(out, "coin.png"), 32, 32, coin)
    write_png(os.path.join(out, "button.png"), 160, 48, button((40, 120, 200)))
    write_png(os.path.join(out, "button_pressed.png"), 160, 48, button((20, 70, 140)))
    write_png(os.path.join(out, "star.png"), 8, 8, star)
    write_picker_sheet(os.path.join(os.path.dirname(os.path.abspath(out)), "extensions"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
