#!/usr/bin/env python3
"""Draws the pictures of the share tree.

Writes ../shareoverlays/{write,writeprotected,protected}[16] (PNG: 16 pixels for the
16-pixel rows, 32 for the others) and ../icons/{folders,sharedfolder}.ico (16 and 32
pixels, 32-bit BMP entries). Plain Python (zlib, struct) so nothing else is needed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def png_bytes(size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            raw.extend(pixels[y * size + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (size, pixels); 32-bit BMP entries with an empty AND mask."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, bodies = b"", b""
    for size, pixels in images:
        bmp = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        for y in reversed(range(size)):
            for x in range(size):
                r, g, b, a = pixels[y * size + x]
                bmp += bytes((b, g, r, a))
        mask_row = ((size + 31) // 32) * 4
        bmp += b"\x00" * (mask_row * size)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(bmp), offset + len(bodies))
        bodies += bmp
    return head + entries + bodies


def canvas(size, shapes):
    """shapes: (inside(u, v) in unit coordinates, colour) painted in order, 4x4 samples."""
    pixels = []
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0.0
            for inside, colour in shapes:
                hit = 0
                for sy in range(4):
                    for sx in range(4):
                        if inside((x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size):
                            hit += 1
                cover = hit / 16 * (colour[3] / 255 if len(colour) > 3 else 1)
                r = r * (1 - cover) + colour[0] * cover
                g = g * (1 - cover) + colour[1] * cover
                b = b * (1 - cover) + colour[2] * cover
                a = a * (1 - cover) + 255 * cover
            pixels.append((int(r), int(g), int(b), int(a)))
    return pixels


def rect(x0, y0, x1, y1):
    return lambda u, v: x0 <= u < x1 and y0 <= v < y1


def ring(cx, cy, r0, r1):
    return lambda u, v: r0 * r0 <= (u - cx) ** 2 + (v - cy) ** 2 < r1 * r1


def pen_shapes():
    # A green pencil from the lower left corner: writing allowed.
    def along(u, v):
        return ((u - 0.04) + (0.96 - v)) / 2

    def across(u, v):
        return abs((u - 0.04) - (0.96 - v))

    def outline(u, v):
        return 0.0 < along(u, v) < 0.5 and across(u, v) < min(0.2, 0.2 + (along(u, v) - 0.12) * 2.2)

    def body(u, v):
        return 0.13 < along(u, v) < 0.46 and across(u, v) < 0.12

    def tip(u, v):
        return 0.03 < along(u, v) < 0.12 and across(u, v) < 0.12

    return [(outline, (20, 60, 20)), (body, (70, 170, 60)), (tip, (235, 215, 170))]


def lock_shapes():
    # A golden padlock in the lower right quarter: a password guards the folder.
    return [
        (ring(0.75, 0.62, 0.09, 0.16), (90, 70, 20)),
        (rect(0.52, 0.64, 0.98, 0.98), (90, 70, 20)),
        (rect(0.56, 0.68, 0.94, 0.94), (235, 190, 60)),
        (rect(0.73, 0.74, 0.77, 0.88), (90, 70, 20)),
    ]


def folder_shapes(accent):
    return [
        (rect(0.06, 0.18, 0.44, 0.30), (160, 120, 40)),
        (rect(0.06, 0.26, 0.94, 0.86), (160, 120, 40)),
        (rect(0.10, 0.30, 0.90, 0.82), (240, 200, 100)),
        (rect(0.10, 0.30, 0.90, 0.40), accent),
    ]


def main():
    overlays = {
        "write": pen_shapes(),
        "protected": lock_shapes(),
        "writeprotected": pen_shapes() + lock_shapes(),
    }
    for name, shapes in overlays.items():
        for suffix, size in (("16", 16), ("", 32)):
            with open(os.path.join(ROOT, "shareoverlays", name + suffix), "wb") as f:
                f.write(png_bytes(size, canvas(size, shapes)))
    # Several folders behind one another for the user roots; one blue-banded folder for a share.
    roots = [(rect(0.02, 0.08, 0.62, 0.62), (160, 120, 40)), (rect(0.05, 0.12, 0.59, 0.58), (225, 185, 90))]
    roots += [(lambda u, v, s=s: s((u - 0.2) / 0.8, (v - 0.2) / 0.8), c) for s, c in folder_shapes((200, 160, 70))]
    for name, shapes in (("folders.ico", roots), ("sharedfolder.ico", folder_shapes((70, 120, 200)))):
        with open(os.path.join(ROOT, "icons", name), "wb") as f:
            f.write(ico_bytes([(16, canvas(16, shapes)), (32, canvas(32, shapes))]))


if __name__ == "__main__":
    main()
