#!/usr/bin/env python3
"""Draws the pictures of the share views (our own artwork).

Run from anywhere: python3 resources/scripts/draw_shareview_pictures.py
Writes below resources/shareoverlays/: invalid16 (a "!" in an orange disc, for the small
rows), new (an 8 by 8 orange spot marking new items in the list modes) and newleft,
newcenter and newright (the rounded ends and the stretched middle, 10 pixels high, of the
"New" badge). Plain Python: shapes are sampled 4 x 4 per pixel and written with zlib.
"""
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SS = 4


def png(width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def paint(width, height, layers):
    """layers: (inside(x, y) in pixels, (r, g, b, a)) painted in order over transparency."""
    pixels = []
    for y in range(height):
        for x in range(width):
            r = g = b = a = 0.0
            for inside, colour in layers:
                hit = sum(1 for sy in range(SS) for sx in range(SS)
                          if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
                cover = hit / (SS * SS) * colour[3] / 255
                if cover == 0:
                    continue
                out = cover + a * (1 - cover)
                r = (colour[0] * cover + r * a * (1 - cover)) / out
                g = (colour[1] * cover + g * a * (1 - cover)) / out
                b = (colour[2] * cover + b * a * (1 - cover)) / out
                a = out
            pixels.append((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))
    return pixels


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < radius * radius


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def save(name, width, height, layers):
    with open(os.path.join(ROOT, "shareoverlays", name), "wb") as f:
        f.write(png(width, height, paint(width, height, layers)))


# The badge: a pale orange pill with a darker rim, its left and right ends cut from one
# 8 by 10 pill and its middle one column of the straight part.
EDGE = (200, 110, 20, 255)
FILL = (255, 214, 150, 255)
SHINE = (255, 240, 215, 255)


def pill(offset):
    def inside(radius):
        def test(x, y):
            x += offset
            if 4 <= x <= 5:
                return abs(y - 5) < radius
            cx = 4 if x < 4 else 5
            return (x - cx) ** 2 + (y - 5) ** 2 < radius * radius
        return test
    return [(inside(5.0), EDGE), (inside(4.0), FILL),
            (lambda x, y: inside(3.2)(x, y) and y < 4.6, SHINE)]


def main():
    save("invalid16", 16, 16, [(disc(8, 8, 7.5), (190, 95, 10, 255)), (disc(8, 8, 6.6), (240, 140, 30, 255)),
                               (rect(7.0, 3.2, 9.0, 9.4), (255, 255, 255, 255)),
                               (disc(8, 11.9, 1.2), (255, 255, 255, 255))])
    save("new", 8, 8, [(disc(4, 4, 3.9), (190, 90, 10, 255)), (disc(4, 4, 3.0), (240, 140, 30, 255)),
                       (disc(3.2, 3.2, 1.2), (255, 205, 140, 255))])
    save("newleft", 4, 10, pill(0))
    save("newcenter", 1, 10, pill(4))
    save("newright", 4, 10, pill(6))


if __name__ == "__main__":
    main()
