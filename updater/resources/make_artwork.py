#!/usr/bin/env python3
"""Draws Pellwick's own artwork: the banner (bitmap 131, 478 x 85), the
picture below it (bitmap 132, 455 x 261), both 24 bits per pixel, and the
program icon (icon 128: 16, 32 and 48 pixels, 32 bits with alpha).

Pure Python, no randomness: the same script gives the same bytes, so the
build makes the files from here instead of keeping binaries in the tree.

    make_artwork.py OUT_DIR   writes banner.bmp, side.bmp and pellwick.ico
"""
import math
import os
import struct
import sys

TEAL_DARK = (11, 79, 99)
TEAL = (20, 112, 134)
BLUE = (38, 128, 178)
MIST = (233, 243, 247)
WHITE = (255, 255, 255)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(base, color, alpha):
    return mix(base, color, alpha)


def rounded_rect_inside(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def cross_inside(x, y, cx, cy, arm, half_width):
    return (abs(x - cx) <= half_width and abs(y - cy) <= arm) or (abs(y - cy) <= half_width and abs(x - cx) <= arm)


def coverage(test, x, y, samples=4):
    """Share of a pixel's sub-samples inside a shape: soft edges."""
    hit = 0
    for i in range(samples):
        for j in range(samples):
            if test(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hit += 1
    return hit / (samples * samples)


def emblem(size, x0=0.0, y0=0.0):
    """Tests of the emblem, a rounded square with a cross, at x0, y0."""
    radius = size * 0.22
    square = lambda x, y: rounded_rect_inside(x - x0, y - y0, 0, 0, size, size, radius)
    cross = lambda x, y: cross_inside(x - x0, y - y0, size / 2, size / 2, size * 0.32, size * 0.11)
    return square, cross


def banner():
    width, height = 478, 85
    square, cross = emblem(52, 22, 16)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            color = mix(TEAL_DARK, BLUE, x / width * 0.9 + y / height * 0.1)
            # Two soft arcs on the right, like a pulse over the horizon.
            for cx, cy, r, strength in ((520, 150, 150, 0.10), (470, -60, 120, 0.08)):
                d = abs(math.hypot(x - cx, y - cy) - r)
                if d < 14:
                    color = over(color, WHITE, strength * (1 - d / 14))
            # A light rule along the bottom edge.
            if y >= height - 3:
                color = over(color, MIST, 0.55)
            if 14 <= x <= 80 and 10 <= y <= 74:
                a = coverage(square, x, y)
                if a:
                    color = over(color, WHITE, a)
                    c = coverage(cross, x, y)
                    if c:
                        color = over(color, TEAL, c)
            row.append(color)
        rows.append(row)
    # Three thin bars to the right of the emblem stand for the suite's lines of text.
    for y0, length in ((30, 190), (44, 140), (56, 96)):
        for y in range(y0, y0 + 5):
            for x in range(92, 92 + length):
                fade = 0.85 if y0 == 30 else 0.45
                rows[y][x] = over(rows[y][x], WHITE, fade)
    return width, height, rows


def side_picture():
    width, height = 455, 261
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # Mostly covered by the lists: a quiet fade from white to mist.
            row.append(mix(WHITE, MIST, y / height))
        rows.append(row)
    return width, height, rows


def bmp24(width, height, rows):
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((round(b), round(g), round(r)))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def icon_image(size):
    square, cross = emblem(size - 2, 1, 1)
    samples = 4 if size <= 32 else 3
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            a = coverage(square, x, y, samples)
            color = mix(TEAL, TEAL_DARK, y / size)
            c = coverage(cross, x, y, samples)
            color = over(color, WHITE, c)
            row.append((color, a))
        pixels.append(row)
    xor = bytearray()
    for row in reversed(pixels):
        for (r, g, b), a in row:
            xor += bytes((round(b), round(g), round(r), round(a * 255)))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "banner.bmp"), bmp24(*banner()))
    write(os.path.join(out, "side.bmp"), bmp24(*side_picture()))
    write(os.path.join(out, "pellwick.ico"), ico([16, 32, 48]))


if __name__ == "__main__":
    main()
