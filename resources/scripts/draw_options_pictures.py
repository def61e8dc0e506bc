#!/usr/bin/env python3
"""Draws the pictures of the options dialog (our own artwork).

Run from anywhere: python3 resources/scripts/draw_options_pictures.py
Writes actions/options.png (a gear), icons/network_16x16.png (a globe),
icons/info (an "i" in a blue disc) and shareoverlays/invalid (a "!" in an orange disc)
below resources/. Plain Python: shapes are sampled 4 x 4 per pixel and written with zlib.
"""
import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SS = 4
SIZE = 16


class Canvas:
    def __init__(self):
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(SIZE * SIZE)]

    def fill(self, inside, rgb, alpha=1.0):
        for y in range(SIZE):
            for x in range(SIZE):
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[y * SIZE + x]
                out = a + p[3] * (1 - a)
                for i in range(3):
                    p[i] = (rgb[i] * a + p[i] * p[3] * (1 - a)) / out
                p[3] = out

    def save(self, rel):
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for y in range(SIZE):
            raw.append(0)
            for x in range(SIZE):
                r, g, b, a = self.px[y * SIZE + x]
                raw += bytes(max(0, min(255, int(round(v)))) for v in (r, g, b, a * 255))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def gear():
    c = Canvas()
    steel, dark = (120, 130, 145), (70, 78, 92)

    def teeth(x, y):
        dx, dy = x - 8, y - 8
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        tooth = math.cos(8 * a) > 0.3
        return d <= (7.4 if tooth else 5.9)

    c.fill(teeth, dark)
    c.fill(disc(8, 8, 5.0), steel)
    c.fill(disc(8, 8, 2.2), (255, 255, 255), 1.0)
    c.save("actions/options.png")


def globe():
    c = Canvas()
    sea, land, line = (60, 130, 210), (90, 175, 90), (235, 245, 255)
    c.fill(disc(8, 8, 7.3), sea)
    c.fill(lambda x, y: disc(8, 8, 7.0)(x, y) and ((x - 5) ** 2 / 6 + (y - 6) ** 2 / 9 <= 1
                                                   or (x - 11) ** 2 / 5 + (y - 11) ** 2 / 4 <= 1), land)
    c.fill(lambda x, y: disc(8, 8, 7.0)(x, y) and abs(y - 8) <= 0.35, line, 0.8)
    c.fill(lambda x, y: disc(8, 8, 7.0)(x, y) and abs(((x - 8) / 3.2) ** 2 + ((y - 8) / 7.0) ** 2 - 1) <= 0.12,
           line, 0.8)
    c.fill(lambda x, y: disc(8, 8, 7.0)(x, y) and abs(x - 8) <= 0.35, line, 0.8)
    c.fill(ring(8, 8, 6.9, 7.6), (30, 80, 150))
    c.save("icons/network_16x16.png")


def badge(rel, rgb, edge, glyph):
    c = Canvas()
    c.fill(disc(8, 8, 7.5), edge)
    c.fill(disc(8, 8, 6.6), rgb)
    for shape in glyph:
        c.fill(shape, (255, 255, 255))
    c.save(rel)


def main():
    gear()
    globe()
    badge("icons/info", (50, 120, 210), (30, 80, 160),
          [disc(8, 4.6, 1.2), rect(7.0, 6.6, 9.0, 12.2)])
    badge("shareoverlays/invalid", (240, 140, 30), (190, 95, 10),
          [rect(7.0, 3.2, 9.0, 9.4), disc(8, 11.9, 1.2)])


if __name__ == "__main__":
    main()
