#!/usr/bin/env python3
"""Draws the pictures of the title bar, dialogs, error balloon and overlays.

Run from anywhere: python3 resources/scripts/draw_widget_pictures.py
Writes PNG files below resources/ (title/, logos/, wdialog/, werror/, overlays/,
avatars/background, actions/, wrating/, wgroupbox/, wlineedit/, icons/warning_16x16.png).
Everything is drawn from shapes here, supersampled 4x4 for smooth edges.
"""
import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SS = 4


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, inside, colour, box=None):
        """Paints colour(x, y) -> (r, g, b, a 0..1) where inside(x, y) holds."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = colour(x + 0.5, y + 0.5)
                a *= hits / (SS * SS)
                p = self.px[y * self.w + x]
                out_a = a + p[3] * (1 - a)
                if out_a <= 0:
                    continue
                for i, c in enumerate((r, g, b)):
                    p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
                p[3] = out_a

    def save(self, rel):
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes((clamp8(r), clamp8(g), clamp8(b), clamp8(a * 255)))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def clamp8(v):
    return max(0, min(255, int(round(v))))


# Shapes: predicates over a point.
def rounded_rect(x0, y0, x1, y1, r, corners="tl tr bl br"):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        for name, cx, cy in (("tl", x0 + r, y0 + r), ("tr", x1 - r, y0 + r),
                             ("bl", x0 + r, y1 - r), ("br", x1 - r, y1 - r)):
            if name not in corners:
                continue
            if (name[1] == "l" and x < cx or name[1] == "r" and x > cx) and \
               (name[0] == "t" and y < cy or name[0] == "b" and y > cy):
                return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        return True
    return inside


def outline(shape_out, shape_in):
    return lambda x, y: shape_out(x, y) and not shape_in(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def solid(r, g, b, a=1.0):
    return lambda x, y: (r, g, b, a)


def vgradient(top, bottom, stops):
    """stops: list of (position, (r, g, b, a)) over the span top..bottom."""
    def colour(x, y):
        t = (y - top) / max(1e-6, bottom - top)
        t = max(0.0, min(1.0, t))
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if t <= p1:
                f = 0 if p1 == p0 else (t - p0) / (p1 - p0)
                return tuple(c0[i] + (c1[i] - c0[i]) * f for i in range(4))
        return stops[-1][1]
    return colour


def four_stops(h, colours, alpha=1.0):
    return vgradient(0, h, [(p, c + (alpha,)) for p, c in zip((0, 0.43, 0.44, 1), colours)])


HOVER = [(252, 249, 244), (253, 241, 210), (251, 211, 135), (253, 246, 187)]
PRESSED = [(250, 244, 233), (252, 228, 165), (247, 168, 15), (251, 237, 119)]
CLOSE_HOVER = [(250, 170, 150), (236, 96, 70), (201, 27, 0), (224, 80, 50)]
CLOSE_PRESSED = [(210, 90, 70), (180, 30, 10), (150, 15, 0), (190, 50, 25)]
DARK = (55, 55, 55)


# Title bar buttons: they hang from the top edge, the outer ones rounded at the bottom.
def title_button(name, w, corners):
    h = 16
    body = rounded_rect(0.5, -5, w - 0.5, h - 0.5, 4.5, corners)
    inner = rounded_rect(1.5, -5, w - 1.5, h - 1.5, 3.5, corners)
    frame = Canvas(w, h)
    frame.fill(outline(body, inner), solid(*DARK, 0.75))
    frame.fill(outline(inner, rounded_rect(2.5, -5, w - 2.5, h - 2.5, 2.5, corners)),
               solid(255, 255, 255, 0.45))
    frame.save(f"title/{name}frame.png")
    hover_colours, pressed_colours = (CLOSE_HOVER, CLOSE_PRESSED) if name.startswith("close") else (HOVER, PRESSED)
    for suffix, colours in (("hover", hover_colours), ("pressed", pressed_colours)):
        c = Canvas(w, h)
        c.fill(body, four_stops(h, colours))
        c.save(f"title/{name}{suffix}.png")


def glyph(name, w, shapes):
    h = 17
    c = Canvas(w, h)
    # A light halo first so the glyph reads on both grey and orange.
    for s, halo in shapes:
        c.fill(halo, solid(255, 255, 255, 0.7))
    for s, _ in shapes:
        c.fill(s, solid(*DARK))
    c.save(f"title/{name}.png")


def draw_title():
    title_button("close", 31, "br")
    title_button("closealone", 31, "bl br")
    title_button("max", 22, "")
    title_button("min", 22, "bl")
    cx, cy = 15.5, 8.0
    glyph("close", 31, [(segment(cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5, 2.0), segment(cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5, 4.0)),
                        (segment(cx - 3.5, cy + 3.5, cx + 3.5, cy - 3.5, 2.0), segment(cx - 3.5, cy + 3.5, cx + 3.5, cy - 3.5, 4.0))])
    m = 11.0
    box = outline(rounded_rect(m - 4.5, 4, m + 4.5, 12.5, 1), rounded_rect(m - 3.5, 6, m + 3.5, 11.5, 0.5))
    glyph("max", 22, [(box, rounded_rect(m - 5.5, 3, m + 5.5, 13.5, 2))])
    back = outline(rounded_rect(m - 2.5, 3.5, m + 4.5, 9.5, 1), rounded_rect(m - 1.5, 5, m + 3.5, 8.5, 0.5))
    front = outline(rounded_rect(m - 4.5, 6.5, m + 2.5, 12.5, 1), rounded_rect(m - 3.5, 8, m + 1.5, 11.5, 0.5))
    glyph("normal", 22, [(union(back, front), rounded_rect(m - 5.5, 2.5, m + 5.5, 13.5, 2))])
    glyph("min", 22, [(rounded_rect(m - 4.5, 10.5, m + 4.5, 12.5, 0.5), rounded_rect(m - 5.5, 9.5, m + 5.5, 13.5, 1))])


# A tiny pixel font for the word mark, lower case, 7 rows with descender-free letters.
FONT = {
    "t": [" x  ", " x  ", "xxx ", " x  ", " x  ", " x  ", "  xx"],
    "e": ["    ", "    ", " xx ", "x  x", "xxxx", "x   ", " xxx"],
    "s": ["    ", "    ", " xxx", "x   ", " xx ", "   x", "xxx "],
    "a": ["    ", "    ", "xxx ", "   x", " xxx", "x  x", " xxx"],
    "l": ["x   ", "x   ", "x   ", "x   ", "x   ", "x   ", " xx "],
    "o": ["    ", "    ", " xx ", "x  x", "x  x", "x  x", " xx "],
    "m": ["     ", "     ", "xx x ", "x x x", "x x x", "x x x", "x x x"],
}


def draw_logo():
    w, h = 63, 19
    c = Canvas(w, h)
    # The mark: three woven tiles, orange over grey.
    tiles = [((8.5, 2.5), (253, 170, 50)), ((4.0, 9.5), (120, 120, 120)), ((13.0, 9.5), (244, 129, 32))]
    for (tx, ty), col in tiles:
        d = polygon([(tx, ty), (tx + 4.5, ty + 4), (tx, ty + 8), (tx - 4.5, ty + 4)])
        c.fill(d, vgradient(ty, ty + 8, [(0, tuple(min(255, v + 50) for v in col) + (1,)), (1, col + (1,))]))
        c.fill(outline(d, polygon([(tx, ty + 1), (tx + 3.4, ty + 4), (tx, ty + 7), (tx - 3.4, ty + 4)])),
               solid(*DARK, 0.8))
    x = 19
    for i, ch in enumerate("tessaloom"):
        rows = FONT[ch]
        colour = (244, 129, 32) if i >= 5 else DARK
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "x":
                    c.fill(rounded_rect(x + rx, 6 + ry, x + rx + 1, 7 + ry, 0), solid(*colour))
        x += len(rows[0]) + 1 if ch != "m" else len(rows[0])
    c.save("logos/logo_text.png")


def draw_dialog_pictures():
    # Error: a red disc with a white exclamation mark.
    c = Canvas(48, 48)
    c.fill(circle(24, 25, 21), solid(0, 0, 0, 0.18))
    c.fill(circle(24, 24, 21), vgradient(3, 45, [(0, (240, 90, 60, 1)), (0.44, (215, 40, 10, 1)), (1, (170, 20, 0, 1))]))
    c.fill(outline(circle(24, 24, 21), circle(24, 24, 20)), solid(120, 10, 0, 0.9))
    c.fill(rounded_rect(21, 10, 27, 29, 3), solid(255, 255, 255))
    c.fill(circle(24, 35.5, 3.3), solid(255, 255, 255))
    c.fill(rounded_rect(10, 6, 38, 18, 6, "tl tr"), solid(255, 255, 255, 0.18))
    c.save("wdialog/error")

    # Password request: a padlock.
    c = Canvas(48, 48)
    shackle = outline(rounded_rect(13, 4, 35, 30, 11, "tl tr"), rounded_rect(17.5, 8.5, 30.5, 30, 6.5, "tl tr"))
    c.fill(shackle, vgradient(4, 24, [(0, (200, 200, 200, 1)), (1, (110, 110, 110, 1))]))
    body = rounded_rect(7, 21, 41, 45, 4)
    c.fill(body, four_stops(48, PRESSED))
    c.fill(outline(body, rounded_rect(8, 22, 40, 44, 3)), solid(*DARK, 0.9))
    c.fill(union(circle(24, 30.5, 3.5), polygon([(22.2, 31), (25.8, 31), (26.5, 39), (21.5, 39)])), solid(*DARK))
    c.save("wdialog/requestpassword")

    # Balloon warning: a pale triangle with a red mark, made to sit on the red balloon.
    c = Canvas(24, 22)
    tri = polygon([(12, 0.8), (23.2, 21.2), (0.8, 21.2)])
    c.fill(tri, vgradient(1, 21, [(0, (255, 250, 210, 1)), (1, (253, 214, 120, 1))]))
    c.fill(rounded_rect(10.6, 6.5, 13.4, 15.5, 1.3), solid(201, 27, 0))
    c.fill(circle(12, 18, 1.6), solid(201, 27, 0))
    c.save("werror/warning")

    # External link overlay: a white tile with an orange arrow leaving it.
    c = Canvas(10, 10)
    c.fill(rounded_rect(0.5, 0.5, 9.5, 9.5, 1.5), solid(255, 255, 255))
    c.fill(outline(rounded_rect(0.5, 0.5, 9.5, 9.5, 1.5), rounded_rect(1.5, 1.5, 8.5, 8.5, 0.8)), solid(*DARK, 0.8))
    c.fill(union(segment(3, 7, 7, 3, 1.4), polygon([(4, 2.2), (7.8, 2.2), (7.8, 6)])), solid(244, 129, 32))
    c.save("overlays/external_link")


def draw_signin_pictures():
    # Avatar background: the 80x80 tile sits at the top left, its shadow shows at right
    # and bottom.
    c = Canvas(81, 81)
    c.fill(rounded_rect(1, 1, 81, 81, 6.5), solid(0, 0, 0, 0.22))
    c.fill(rounded_rect(0.5, 0.5, 80, 80, 5.5), solid(236, 236, 236))
    c.save("avatars/background")

    # Options: a cog wheel.
    c = Canvas(16, 16)
    teeth = [segment(8 + 4.2 * math.cos(a), 8 + 4.2 * math.sin(a), 8 + 6.9 * math.cos(a), 8 + 6.9 * math.sin(a), 2.4)
             for a in (i * math.pi / 4 for i in range(8))]
    wheel = outline(union(circle(8, 8, 5.2), *teeth), circle(8, 8, 2.2))
    c.fill(wheel, solid(*DARK))
    c.save("title/options")

    # Quit: the power sign, a ring open at the top with a bar through the gap.
    c = Canvas(16, 16)
    ring = outline(circle(8, 8.6, 6.4), circle(8, 8.6, 4.6))
    gap = polygon([(8, 8.6), (3.6, 0), (12.4, 0)])
    c.fill(lambda x, y: ring(x, y) and not gap(x, y), solid(*DARK))
    c.fill(segment(8, 1.4, 8, 8.2, 1.9), solid(*DARK))
    c.save("title/quit")

    # Delete: a red disc with a white cross.
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7.2), vgradient(1, 15, [(0, (235, 80, 55, 1)), (1, (185, 20, 0, 1))]))
    c.fill(union(segment(5.2, 5.2, 10.8, 10.8, 2.0), segment(5.2, 10.8, 10.8, 5.2, 2.0)), solid(255, 255, 255))
    c.save("actions/delete.png")


def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = outer if i % 2 == 0 else inner
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(points)


def person(cx, top, scale=1.0):
    head = circle(cx, top + 2.6 * scale, 2.4 * scale)
    body = rounded_rect(cx - 4.2 * scale, top + 5.6 * scale, cx + 4.2 * scale, top + 11.5 * scale, 3.2 * scale, "tl tr")
    return head, body


def draw_kit_pictures():
    # Rating stars, 16x16: on (orange), on under the mouse (lighter), off (grey outline) and
    # hovered (pale orange).
    gold = [(255, 236, 140), (253, 200, 60), (244, 150, 20), (250, 190, 60)]
    light = [(255, 248, 200), (255, 226, 120), (251, 190, 80), (253, 220, 130)]
    for name, colours, edge in (("staron", gold, (200, 110, 10)), ("staronover", light, (220, 140, 40)),
                                ("starover", HOVER, (230, 160, 80)),
                                ("staroff", [(250, 250, 250), (236, 236, 236), (220, 220, 220), (235, 235, 235)],
                                 (170, 170, 170))):
        c = Canvas(16, 16)
        c.fill(star(8, 8.6, 7.6, 3.3), solid(*edge))
        c.fill(star(8, 8.6, 6.2, 2.6), four_stops(16, colours))
        c.save(f"wrating/{name}.png")

    # Who may see a section, 16x16: nobody but me (one person with a lock), my users (two
    # people), all (a globe).
    c = Canvas(16, 16)
    head, body = person(6.5, 1.5)
    c.fill(union(head, body), solid(120, 120, 120))
    c.fill(rounded_rect(9, 8.5, 15.5, 15, 1), four_stops(16, PRESSED))
    c.fill(outline(rounded_rect(9, 8.5, 15.5, 15, 1), rounded_rect(9.8, 9.3, 14.7, 14.2, 0.6)), solid(*DARK))
    c.fill(outline(rounded_rect(10.4, 5.2, 14.1, 10, 1.8, "tl tr"), rounded_rect(11.4, 6.2, 13.1, 10, 0.8, "tl tr")),
           solid(*DARK))
    c.save("wgroupbox/visible_myuser.png")

    c = Canvas(16, 16)
    h2, b2 = person(10.5, 1.0, 0.9)
    c.fill(union(h2, b2), solid(150, 150, 150))
    h1, b1 = person(5.8, 3.5)
    c.fill(union(circle(5.8, 6.1, 3.4), rounded_rect(0.6, 8.1, 11, 16, 4, "tl tr")), solid(255, 255, 255))
    c.fill(union(h1, b1), solid(244, 129, 32))
    c.save("wgroupbox/visible_users.png")

    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7), vgradient(1, 15, [(0, (150, 210, 245, 1)), (1, (30, 120, 190, 1))]))
    land = union(polygon([(4, 4), (8, 3), (8.5, 6), (6, 8), (6.5, 11), (4, 10), (2.5, 7)]),
                 polygon([(10, 7), (13.5, 6.5), (14, 10), (11, 13), (10, 10)]))
    c.fill(lambda x, y: land(x, y) and circle(8, 8, 7)(x, y), solid(110, 180, 60))
    c.fill(outline(circle(8, 8, 7), circle(8, 8, 6.2)), solid(20, 80, 140))
    c.save("wgroupbox/visible_all.png")

    # Line edit buttons, 11x11: a magnifier and a cross in a grey disc.
    c = Canvas(11, 11)
    c.fill(outline(circle(4.5, 4.5, 4), circle(4.5, 4.5, 2.6)), solid(*DARK))
    c.fill(segment(7.2, 7.2, 10.2, 10.2, 2.2), solid(*DARK))
    c.save("wlineedit/search")
    c = Canvas(11, 11)
    c.fill(circle(5.5, 5.5, 5.3), solid(150, 150, 150))
    c.fill(union(segment(3.4, 3.4, 7.6, 7.6, 1.5), segment(3.4, 7.6, 7.6, 3.4, 1.5)), solid(255, 255, 255))
    c.save("wlineedit/clear")

    # Warning, 16x16: an orange triangle with a dark mark.
    c = Canvas(16, 16)
    tri = polygon([(8, 0.6), (15.6, 15), (0.4, 15)])
    c.fill(tri, solid(190, 110, 0))
    c.fill(polygon([(8, 2.4), (14.1, 14), (1.9, 14)]), vgradient(2, 14, [(0, (255, 226, 120, 1)), (1, (250, 170, 30, 1))]))
    c.fill(rounded_rect(7.1, 5.5, 8.9, 10.5, 0.9), solid(*DARK))
    c.fill(circle(8, 12.2, 1.0), solid(*DARK))
    c.save("icons/warning_16x16.png")


if __name__ == "__main__":
    draw_title()
    draw_logo()
    draw_dialog_pictures()
    draw_signin_pictures()
    draw_kit_pictures()
