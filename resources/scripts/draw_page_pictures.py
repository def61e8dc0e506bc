#!/usr/bin/env python3
"""Draws the pictures of the object page and its news page (our own artwork).

Run from anywhere: python3 resources/scripts/draw_page_pictures.py
Writes actions/back.png and actions/forward.png (16x16) and images/bg.png, the header
band's picture (320 x 91, tiled across the band), below resources/.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import Canvas, polygon, rounded_rect, solid, union, vgradient  # noqa: E402

BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]


def arrow(c, pointing_left):
    def mirrored(shape):
        return (lambda x, y: shape(16 - x, y)) if not pointing_left else shape
    shape = union(polygon([(1.5, 8), (8, 2), (8, 14)]), rounded_rect(7, 5.6, 14.5, 10.4, 1))
    c.fill(mirrored(shape), vgradient(2, 14, BLUE))


def header():
    w, h = 320, 91
    c = Canvas(w, h)
    c.fill(lambda x, y: True, vgradient(0, h, [(0, (253, 246, 226, 1)), (0.6, (250, 232, 190, 1)),
                                               (1, (245, 214, 160, 1))]))
    # Faint woven threads: two families of soft waves that repeat every 320 pixels.
    for k in range(6):
        phase = k * 2 * math.pi / 6

        def wave(x, y, phase=phase, k=k):
            centre = h * (k + 0.5) / 6 + 6 * math.sin(2 * math.pi * x / w * 2 + phase)
            return abs(y - centre) < 1.4
        c.fill(wave, solid(255, 255, 255, 0.35))
    c.save(os.path.join("images", "bg.png"))


def main():
    for name, left in (("back", True), ("forward", False)):
        c = Canvas(16, 16)
        arrow(c, left)
        c.save(os.path.join("actions", name + ".png"))
    header()


if __name__ == "__main__":
    main()
