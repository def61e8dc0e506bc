#!/usr/bin/env python3
"""Draws the pictures of the object page and its news page (our own artwork).

Run from anywhere: python3 resources/scripts/draw_page_pictures.py
Writes images/bg.png, the header band's picture (320 x 91, tiled across the band), below
resources/.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import Canvas, solid, vgradient  # noqa: E402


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
    header()


if __name__ == "__main__":
    main()
