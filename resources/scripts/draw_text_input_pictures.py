#!/usr/bin/env python3
"""Draws the pictures of the rich-text input and of the customization dialog.

Run from anywhere: python3 resources/scripts/draw_text_input_pictures.py
Writes actions/bold.png, actions/italic.png, actions/underline.png, actions/addlink,
icons/colorpicker (16x16), wdialog/addlink.png and wdialog/customize (48x48) with the
shapes of draw_widget_pictures.py.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid, union,  # noqa: E402
                                  vgradient)

INK = (40, 44, 52)
BLUE = [(0, (150, 195, 245, 1)), (0.44, (70, 135, 220, 1)), (1, (35, 85, 170, 1))]
GOLD = [(0, (255, 236, 140, 1)), (0.5, (250, 200, 50, 1)), (1, (215, 150, 10, 1))]


def half_ring(cx, cy, r_out, r_in, x_min):
    """The right half of a ring, from x_min on."""
    ring = outline(circle(cx, cy, r_out), circle(cx, cy, r_in))
    return lambda x, y: x >= x_min and ring(x, y)


def bold():
    c = Canvas(16, 16)
    stem = rounded_rect(3, 2, 6.5, 14, 0.5)
    top = union(rounded_rect(3, 2, 8.5, 5, 0.3), rounded_rect(3, 6.8, 8.5, 8.8, 0.3),
                half_ring(8.3, 5.4, 3.4, 1.6, 8.3))
    bottom = union(rounded_rect(3, 11, 9, 14, 0.3), half_ring(8.8, 10.6, 3.5, 1.7, 8.8))
    c.fill(union(stem, top, bottom), solid(*INK))
    c.save("actions/bold.png")


def italic():
    c = Canvas(16, 16)
    c.fill(union(segment(9.5, 2.8, 6.5, 13.2, 2.2), segment(7.5, 2.5, 12.5, 2.5, 1.6),
                 segment(3.5, 13.5, 8.5, 13.5, 1.6)), solid(*INK))
    c.save("actions/italic.png")


def underline():
    c = Canvas(16, 16)
    bowl = lambda x, y: y >= 7.5 and outline(circle(8, 7.5, 4.6), circle(8, 7.5, 2.6))(x, y)
    c.fill(union(rounded_rect(3.4, 1.5, 5.4, 7.6, 0.3), rounded_rect(10.6, 1.5, 12.6, 7.6, 0.3), bowl), solid(*INK))
    c.fill(rounded_rect(2.5, 13.6, 13.5, 15, 0.4), solid(35, 85, 170))
    c.save("actions/underline.png")


def chain(ox, oy, s, stroke):
    """Two chain links at 45 degrees in a 16-unit square at (ox, oy), s pixels a unit."""
    def ring(cx, cy, length, width):
        a = math.radians(-45)
        ca, sa = math.cos(a), math.sin(a)

        def shape(x, y, grow):
            u = (x - cx) * ca + (y - cy) * sa
            v = -(x - cx) * sa + (y - cy) * ca
            du = max(0.0, abs(u) - (length / 2 - width / 2))
            return math.hypot(du, v) <= width / 2 + grow
        return lambda x, y: shape(x, y, 0) and not shape(x, y, -stroke)
    return union(ring(ox + 5.6 * s, oy + 10.4 * s, 9 * s, 5.4 * s), ring(ox + 10.4 * s, oy + 5.6 * s, 9 * s, 5.4 * s))


def addlink():
    c = Canvas(16, 16)
    c.fill(chain(0, 0, 1, 1.7), solid(35, 85, 170))
    c.save("actions/addlink")


def colorpicker():
    """A pipette from the top right; the input paints the colour in the lower right quarter."""
    c = Canvas(16, 16)
    c.fill(segment(8.2, 1.8, 5.6, 4.4, 3.6), solid(*INK))
    c.fill(segment(5.8, 4.2, 1.8, 8.6, 1.8), solid(150, 160, 175))
    c.fill(outline(segment(5.8, 4.2, 1.8, 8.6, 2.4), segment(5.8, 4.2, 1.8, 8.6, 1.4)), solid(*INK, 0.8))
    c.save("icons/colorpicker")


def dialog_addlink():
    c = Canvas(48, 48)
    c.fill(circle(24, 25, 21), solid(0, 0, 0, 0.18))
    c.fill(circle(24, 24, 21), vgradient(3, 45, BLUE))
    c.fill(outline(circle(24, 24, 21), circle(24, 24, 20)), solid(20, 50, 120, 0.9))
    c.fill(chain(10, 10, 1.75, 3.2), solid(255, 255, 255))
    c.fill(rounded_rect(10, 6, 38, 18, 6, "tl tr"), solid(255, 255, 255, 0.18))
    c.save("wdialog/addlink.png")


def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = outer if i % 2 == 0 else inner
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(points)


def customize():
    """A framed picture with a gold star on its corner."""
    c = Canvas(48, 48)
    c.fill(rounded_rect(5, 7, 39, 39, 2), solid(0, 0, 0, 0.2))
    c.fill(rounded_rect(4, 6, 38, 38, 2), solid(250, 250, 250))
    c.fill(outline(rounded_rect(4, 6, 38, 38, 2), rounded_rect(5, 7, 37, 37, 1.5)), solid(120, 125, 135))
    c.fill(rounded_rect(8, 10, 34, 34, 0.5), vgradient(10, 34, [(0, (150, 200, 245, 1)), (1, (90, 150, 220, 1))]))
    c.fill(circle(27, 16, 3.2), solid(255, 220, 90))
    hills = union(circle(13, 40, 14), circle(31, 44, 14))
    c.fill(lambda x, y: hills(x, y) and 8 <= x <= 34 and y <= 34, solid(80, 150, 70))
    c.fill(star(36, 35, 11.5, 4.8), solid(0, 0, 0, 0.2))
    c.fill(star(35, 34, 11.5, 4.8), vgradient(23, 45, GOLD))
    c.fill(outline(star(35, 34, 11.5, 4.8), star(35, 34, 10.3, 4.1)), solid(170, 110, 0, 0.9))
    c.save("wdialog/customize")


if __name__ == "__main__":
    bold()
    italic()
    underline()
    addlink()
    colorpicker()
    dialog_addlink()
    customize()
