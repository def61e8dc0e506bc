#!/usr/bin/env python3
"""Draws the application's window icon and the "updating" spinner.

Writes ../tray/opened_16x16.png and ../icons/updating_16x16.gif next to this folder.
Plain Python (zlib, struct) so nothing else is needed to draw them again.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SIZE = 16


def write_png(path, pixels):
    """pixels: SIZE*SIZE tuples (r, g, b, a), row by row."""
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)
        for x in range(SIZE):
            raw.extend(pixels[y * SIZE + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def coverage(inside, x, y, samples=4):
    hit = 0
    for sy in range(samples):
        for sx in range(samples):
            if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                hit += 1
    return hit / (samples * samples)


def draw_opened():
    teal = (32, 128, 120)
    white = (250, 250, 245)
    centre = SIZE / 2

    def disc(px, py):
        return (px - centre) ** 2 + (py - centre) ** 2 <= 7.3 ** 2

    def thread(px, py):
        # Two warp and two weft threads crossing like a weave.
        return any(abs(px - c) <= 0.9 for c in (5.5, 10.5)) or any(abs(py - c) <= 0.9 for c in (5.5, 10.5))

    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            a = coverage(disc, x, y)
            t = coverage(lambda px, py: disc(px, py) and thread(px, py), x, y)
            if a == 0:
                pixels.append((0, 0, 0, 0))
                continue
            mix = t / a
            colour = tuple(round(teal[i] * (1 - mix) + white[i] * mix) for i in range(3))
            pixels.append(colour + (round(255 * a),))
    write_png(os.path.join(ROOT, "tray", "opened_16x16.png"), pixels)


def lzw_literals(indices, min_code_size):
    """LZW data that holds every index as a literal, clearing the table often enough
    that the code width never grows: any GIF reader decodes it."""
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    bits = 0
    count = 0
    out = bytearray()

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    for i, index in enumerate(indices):
        if i % 4 == 0:
            put(clear)
        put(index)
    put(end)
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for start in range(0, len(out), 255):
        part = out[start:start + 255]
        blocks.append(len(part))
        blocks.extend(part)
    blocks.append(0)
    return bytes(blocks)


def draw_updating():
    frames = 8
    # Index 0 is transparent; 1..7 go from dark (the leading dot) to light.
    palette = [(255, 255, 255)] + [(40 + 28 * i, 70 + 24 * i, 90 + 22 * i) for i in range(7)]
    centre = (SIZE - 1) / 2
    dots = [(centre + 5.2 * math.cos(2 * math.pi * k / frames - math.pi / 2),
             centre + 5.2 * math.sin(2 * math.pi * k / frames - math.pi / 2)) for k in range(frames)]

    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0)  # global table of 8 colours
    for colour in palette:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for f in range(frames):
        indices = []
        for y in range(SIZE):
            for x in range(SIZE):
                shade = 0
                for k, (dx, dy) in enumerate(dots):
                    if (x - dx) ** 2 + (y - dy) ** 2 <= 1.8 ** 2:
                        age = (f - k) % frames
                        shade = min(age + 1, 7)
                indices.append(shade)
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 10) + b"\x00\x00"  # 100 ms, restore
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += b"\x03" + lzw_literals(indices, 3)
    data += b"\x3B"
    with open(os.path.join(ROOT, "icons", "updating_16x16.gif"), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    draw_opened()
    draw_updating()
