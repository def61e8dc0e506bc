#!/usr/bin/env python3
"""Draws the pictures of users, groups and their overlay marks (our own artwork).

Run from the repository root: python3 resources/scripts/draw_user_pictures.py
Writes PNG files under resources/avatars, resources/icons and resources/overlays.
Only the standard library is used: shapes are sampled 4 x 4 per pixel and written
with zlib.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
SS = 4  # samples per pixel edge


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, colour):
        """Paints colour (r, g, b, a 0..255) where inside(x, y) holds, with coverage."""
        r, g, b, a = colour
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = hits / (SS * SS) * a / 255.0
                pr, pg, pb, pa = self.px[y][x]
                na = cov + pa * (1 - cov)
                if na <= 0:
                    continue
                mix = lambda c, pc: (c * cov + pc * pa * (1 - cov)) / na
                self.px[y][x] = (mix(r, pr), mix(g, pg), mix(b, pb), na)

    def png(self, path):
        raw = b''
        for row in self.px:
            raw += b'\0' + b''.join(struct.pack('BBBB', int(round(r)), int(round(g)),
                                                int(round(b)), int(round(a * 255)))
                                    for r, g, b, a in row)

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

        data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def either(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def person(c, s, ox, oy, colour, female, dark):
    """A figure in a box of size s at (ox, oy): head and body."""
    head = circle(ox + s * 0.5, oy + s * 0.3, s * 0.2)
    if female:
        body = both(lambda x, y: abs(x - (ox + s * 0.5)) <= (y - (oy + s * 0.5)) * 0.75 + s * 0.08,
                    rect(ox, oy + s * 0.52, ox + s, oy + s))
        hair = both(circle(ox + s * 0.5, oy + s * 0.3, s * 0.26), lambda x, y: y <= oy + s * 0.36)
        c.fill(hair, dark)
    else:
        body = both(ellipse(ox + s * 0.5, oy + s * 1.0, s * 0.38, s * 0.45), rect(ox, oy + s * 0.52, ox + s, oy + s))
    c.fill(body, colour)
    c.fill(head, colour)


RED, RED_DARK = (200, 50, 45, 255), (120, 25, 20, 255)
BLUE, BLUE_DARK = (45, 110, 200, 255), (20, 55, 120, 255)
BG = (232, 236, 242, 255)


def avatar(path, colour, dark, female=None, group=False):
    c = Canvas(81, 81)
    c.fill(rect(0, 0, 81, 81), BG)
    if group:
        person(c, 50, 2, 22, dark, False, dark)
        person(c, 50, 29, 22, dark, True, dark)
        person(c, 56, 12, 25, colour, False, dark)
    else:
        person(c, 70, 5.5, 8, colour, bool(female), dark)
    c.png(path)


def icon16(path, colour, dark, female):
    c = Canvas(16, 16)
    person(c, 16, 0, 0, colour, female, dark)
    c.png(path)


def mark(path, colour, shape):
    c = Canvas(8, 8)
    c.fill(circle(4, 4, 4), (255, 255, 255, 255))
    c.fill(circle(4, 4, 3.2), colour)
    if shape == 'plus':
        c.fill(either(rect(3.3, 1.5, 4.7, 6.5), rect(1.5, 3.3, 6.5, 4.7)), (255, 255, 255, 255))
    elif shape == 'cross':
        c.fill(lambda x, y: abs((x - 4) - (y - 4)) < 0.9 or abs((x - 4) + (y - 4)) < 0.9, (255, 255, 255, 255))
    elif shape == 'bar':
        c.fill(rect(1.5, 3.3, 6.5, 4.7), (255, 255, 255, 255))
    elif shape == 'arrow':
        c.fill(lambda x, y: y >= 2 and abs(x - 4) <= (y - 2) * 0.8 and y <= 6, (255, 255, 255, 255))
    c.png(path)


def status(path, colour):
    c = Canvas(7, 7)
    c.fill(circle(3.5, 3.5, 3.5), (255, 255, 255, 255))
    c.fill(circle(3.5, 3.5, 2.7), colour)
    c.png(path)


def main():
    p = lambda *parts: os.path.join(ROOT, *parts)
    avatar(p('avatars', 'maleuser'), BLUE, BLUE_DARK, female=False)
    avatar(p('avatars', 'femaleuser'), BLUE, BLUE_DARK, female=True)
    avatar(p('avatars', 'user'), (130, 140, 155, 255), (80, 88, 100, 255), female=False)
    avatar(p('avatars', 'group'), BLUE, BLUE_DARK, group=True)
    avatar(p('avatars', 'quorl'), (60, 150, 90, 255), (30, 90, 50, 255), group=True)
    icon16(p('icons', 'user_red_male'), RED, RED_DARK, False)
    icon16(p('icons', 'user_red_female'), RED, RED_DARK, True)
    icon16(p('icons', 'user_blue_male'), BLUE, BLUE_DARK, False)
    icon16(p('icons', 'user_blue_female'), BLUE, BLUE_DARK, True)
    c = Canvas(16, 16)
    person(c, 11, 0, 3, BLUE_DARK, False, BLUE_DARK)
    person(c, 12, 4, 4, BLUE, True, BLUE_DARK)
    c.png(p('icons', 'group'))
    c = Canvas(16, 16)
    person(c, 11, 0, 3, (30, 90, 50, 255), False, (30, 90, 50, 255))
    person(c, 12, 4, 4, (60, 150, 90, 255), False, (30, 90, 50, 255))
    c.png(p('icons', 'quorl'))
    mark(p('overlays', 'userinvited.png'), (230, 160, 30, 255), 'arrow')
    mark(p('overlays', 'userrefused.png'), (200, 50, 45, 255), 'cross')
    mark(p('overlays', 'userinviteme.png'), (60, 160, 80, 255), 'plus')
    mark(p('overlays', 'userbanned.png'), (90, 90, 90, 255), 'bar')
    status(p('overlays', 'status_here'), (70, 190, 70, 255))
    status(p('overlays', 'status_busy'), (220, 60, 50, 255))


if __name__ == '__main__':
    main()
