#!/usr/bin/env python3
"""Draws Velmo's icon (a white download arrow on a blue-violet rounded square) and
writes it as a multi-size .ico. Standard library only.

usage: make-icon.py OUT.ico
"""
import struct
import sys


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


ARROW = [(100, 58), (156, 58), (156, 138), (184, 138), (128, 196), (72, 138), (100, 138)]


def shade(u, v):
    """Colour at a point of the 256-unit design, as (r, g, b, a) floats."""
    if not inside_round_rect(u, v, 8, 8, 248, 248, 56):
        return (0.0, 0.0, 0.0, 0.0)
    if inside_polygon(u, v, ARROW):
        return (255.0, 255.0, 255.0, 255.0)
    if inside_round_rect(u, v, 64, 204, 192, 220, 8):
        return (255.0, 255.0, 255.0, 217.0)
    t = (u + v) / 512.0
    return (0x4F + (0x7A - 0x4F) * t, 0x7C + (0x4D - 0x7C) * t, 0xFF * 1.0, 255.0)


def render(size, samples=4):
    rows = []
    scale = 256.0 / size
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            colour = [c / acc[3] if acc[3] else 0.0 for c in acc[:3]]
            row += bytes(int(round(min(255.0, c))) for c in colour + [alpha])
        rows.append(bytes(row))
    return rows


def bmp(size):
    """One icon image as an uncompressed 32-bit bitmap (GdkPixbuf refuses PNG-compressed
    icon entries): header, BGRA rows bottom-up, then an all-zero AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(size):
            r, g, b, a = row[1 + 4 * x:5 + 4 * x]
            pixels += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bytes(pixels) + mask


def ico(sizes=(16, 32, 48, 64, 128, 256)):
    images = [bmp(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    open(sys.argv[1], "wb").write(ico())
