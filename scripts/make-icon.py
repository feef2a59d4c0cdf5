#!/usr/bin/env python3
"""Draws Velmo's icon (a white download arrow on a blue-violet rounded square) and
writes it as a multi-size .ico, or the same shapes as a scalable SVG. Standard
library only.

usage: make-icon.py OUT.ico | make-icon.py --svg OUT.svg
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


# The drawing, in a 256-unit square. The bar is see-through white: it replaces the
# background rather than lying on it.
SQUARE = (8, 8, 248, 248, 56)
BAR = (64, 204, 192, 220, 8)
BAR_ALPHA = 217
ARROW = [(100, 58), (156, 58), (156, 138), (184, 138), (128, 196), (72, 138), (100, 138)]
# The background runs from FROM at the top left corner to TO at the bottom right one.
FROM = (0x4F, 0x7C, 0xFF)
TO = (0x7A, 0x4D, 0xFF)


def shade(u, v):
    """Colour at a point of the 256-unit design, as (r, g, b, a) floats."""
    if not inside_round_rect(u, v, *SQUARE):
        return (0.0, 0.0, 0.0, 0.0)
    if inside_polygon(u, v, ARROW):
        return (255.0, 255.0, 255.0, 255.0)
    if inside_round_rect(u, v, *BAR):
        return (255.0, 255.0, 255.0, float(BAR_ALPHA))
    t = (u + v) / 512.0
    return tuple(a + (b - a) * t for a, b in zip(FROM, TO)) + (255.0,)


def round_rect_path(x0, y0, x1, y1, r):
    return (f"M{x0 + r} {y0}H{x1 - r}A{r} {r} 0 0 1 {x1} {y0 + r}V{y1 - r}A{r} {r} 0 0 1 {x1 - r} {y1}"
            f"H{x0 + r}A{r} {r} 0 0 1 {x0} {y1 - r}V{y0 + r}A{r} {r} 0 0 1 {x0 + r} {y0}Z")


def svg():
    """The same drawing as shade(), as SVG text."""
    colour = "#{:02X}{:02X}{:02X}".format
    arrow = "M" + "L".join(f"{x} {y}" for x, y in ARROW) + "Z"
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="background" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="256" y2="256">
      <stop offset="0" stop-color="{colour(*FROM)}"/>
      <stop offset="1" stop-color="{colour(*TO)}"/>
    </linearGradient>
  </defs>
  <path fill="url(#background)" fill-rule="evenodd" d="{round_rect_path(*SQUARE)}{round_rect_path(*BAR)}"/>
  <path fill="#FFFFFF" fill-opacity="{BAR_ALPHA / 255:.4f}" d="{round_rect_path(*BAR)}"/>
  <path fill="#FFFFFF" d="{arrow}"/>
</svg>
"""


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
    if len(sys.argv) == 3 and sys.argv[1] == "--svg":
        open(sys.argv[2], "w", encoding="utf-8").write(svg())
    elif len(sys.argv) == 2:
        open(sys.argv[1], "wb").write(ico())
    else:
        sys.exit(__doc__)
