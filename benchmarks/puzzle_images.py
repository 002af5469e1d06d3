#!/usr/bin/python3
"""Draws the physics puzzle's pictures (RGBA PNG files) into a folder, for
both the engine's game (benchmarks/puzzle) and love's (benchmarks/love-puzzle).

Usage: puzzle_images.py OUT_DIR
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "tools"))
from make_images import write_png  # noqa: E402


def crate(x, y):
    # Planks with a frame and a cross brace: the same under any flip.
    edge = min(x, y, 127 - x, 127 - y)
    if edge < 10 or abs(x - y) < 8 or abs(x + y - 127) < 8:
        return (120, 80, 40, 255)
    shade = 170 + (y // 16 % 2) * 20
    return (shade, shade - 50, 70, 255)


def box(x, y):
    edge = min(x, y, 55 - x, 55 - y)
    return (90, 150, 220, 255) if edge >= 4 else (40, 70, 120, 255)


def ball(x, y):
    d = math.hypot(x + 0.5 - 28, y + 0.5 - 28)
    if d < 25:
        return (240, 180, 60, 255)
    if d < 28:
        return (150, 100, 20, 255)
    return (0, 0, 0, 0)


def framed(fill, width, height):
    def paint(x, y):
        return (255, 255, 255, 255) if min(x, y, width - 1 - x, height - 1 - y) < 3 else fill + (255,)
    return paint


def knob(x, y):
    return (230, 230, 240, 255) if math.hypot(x + 0.5 - 12, y + 0.5 - 12) < 11 else (0, 0, 0, 0)


def cross(x, y):
    return (40, 200, 90, 255) if abs(x - y) < 4 or abs(x + y - 31) < 4 else (0, 0, 0, 0)


PICTURES = [
    ("crate.png", 128, 128, crate),
    ("box.png", 56, 56, box),
    ("ball.png", 56, 56, ball),
    ("button.png", 200, 48, framed((40, 120, 200), 200, 48)),
    ("button_pressed.png", 200, 48, framed((20, 70, 140), 200, 48)),
    ("check.png", 32, 32, framed((60, 60, 70), 32, 32)),
    ("cross.png", 32, 32, cross),
    ("bar.png", 240, 12, framed((70, 70, 80), 240, 12)),
    ("bar_fill.png", 240, 12, framed((90, 200, 120), 240, 12)),
    ("knob.png", 24, 24, knob),
    ("logo.png", 64, 64, framed((200, 90, 60), 64, 64)),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, width, height, paint in PICTURES:
        write_png(os.path.join(out, name), width, height, paint)
    return 0


if __name__ == "__main__":
    sys.exit(main())
