#!/usr/bin/env python3
"""Draws the program's icon for the desktop (menus, launchers, the software centre).

Run from anywhere: python3 resources/scripts/draw_desktop_icons.py
Writes desktop/icons/<size>.png below resources/ for each size of the hicolor theme that
`cmake --install` fills: the weave of the window icon (tray/opened_16x16.png), drawn
again at each size rather than scaled, with the shapes and canvas of
draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import Canvas, circle, rounded_rect, solid, union, vgradient  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
TEAL = [(0, (48, 158, 148, 1)), (1, (22, 100, 94, 1))]
THREAD = (250, 250, 245)
RIM = (16, 84, 78)


def draw(size):
    s = size / 16.0
    c = Canvas(size, size)
    # From 32 pixels on, a darker rim and a gradient give the disc some depth; below, the
    # plain disc of the window icon stays readable.
    if size >= 32:
        c.fill(circle(8 * s, 8 * s, 7.6 * s), solid(*RIM))
        c.fill(circle(8 * s, 8 * s, 7.1 * s), vgradient(0.6 * s, 15.4 * s, TEAL))
    else:
        c.fill(circle(8 * s, 8 * s, 7.3 * s), vgradient(0.7 * s, 15.3 * s, TEAL))
    # Two warp and two weft threads crossing like a weave, kept inside the disc.
    half = 0.9 * s
    threads = union(*(rounded_rect(k * s - half, 2 * s, k * s + half, 14 * s, 0.4 * s) for k in (5.5, 10.5)),
                    *(rounded_rect(2 * s, k * s - half, 14 * s, k * s + half, 0.4 * s) for k in (5.5, 10.5)))
    inner = circle(8 * s, 8 * s, 6.2 * s)
    c.fill(lambda x, y: threads(x, y) and inner(x, y), solid(*THREAD))
    return c


def main():
    for size in SIZES:
        draw(size).save(os.path.join("desktop", "icons", "%d.png" % size))


if __name__ == "__main__":
    main()
