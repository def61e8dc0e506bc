#!/usr/bin/env python3
"""Draws the pictures of the blog page and its editors.

Run from anywhere: python3 resources/scripts/draw_blog_pictures.py
Writes actions/home.png, actions/addticket, actions/addcomment and actions/writeticket
(16x16) and wdialog/blogcomment.png (48x48) below resources/, with the shapes and canvas
of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid,  # noqa: E402
                                  union, vgradient)

DARK = (60, 60, 60)
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
ORANGE = [(0, (255, 200, 90, 1)), (1, (225, 120, 10, 1))]
RED = [(0, (235, 80, 55, 1)), (1, (185, 20, 0, 1))]
PAPER = [(0, (255, 255, 255, 1)), (1, (225, 230, 238, 1))]


def page(c, x0, y0, x1, y1):
    """A sheet with a folded corner and three text lines."""
    sheet = polygon([(x0, y0), (x1 - 3, y0), (x1, y0 + 3), (x1, y1), (x0, y1)])
    c.fill(sheet, solid(*DARK))
    c.fill(polygon([(x0 + 1, y0 + 1), (x1 - 3.4, y0 + 1), (x1 - 1, y0 + 3.4), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)]),
           vgradient(y0, y1, PAPER))
    c.fill(polygon([(x1 - 3.4, y0 + 1), (x1 - 1, y0 + 3.4), (x1 - 3.4, y0 + 3.4)]), solid(170, 175, 185))
    for i, y in enumerate((y0 + 5, y0 + 7.5, y0 + 10)):
        if y + 1 < y1 - 1:
            c.fill(rounded_rect(x0 + 2.5, y, x1 - (2.5 if i else 4.5), y + 1, 0.3), solid(140, 150, 165))


def plus(c, cx, cy):
    c.fill(circle(cx, cy, 3.9), solid(20, 90, 10))
    c.fill(circle(cx, cy, 3.3), vgradient(cy - 4, cy + 4, GREEN))
    c.fill(union(rounded_rect(cx - 2.2, cy - 0.6, cx + 2.2, cy + 0.6, 0.2),
                 rounded_rect(cx - 0.6, cy - 2.2, cx + 0.6, cy + 2.2, 0.2)), solid(255, 255, 255))


def bubble(c, x0, y0, x1, y1, tail, stops, edge):
    """A speech bubble with its tail at the lower left."""
    r = (y1 - y0) * 0.45
    shape = union(rounded_rect(x0, y0, x1, y1, r), polygon(tail))
    c.fill(shape, solid(*edge))
    inner = union(rounded_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, r - 1),
                  polygon([(tail[0][0] + 0.8, tail[0][1] - 1), (tail[1][0] + 0.6, tail[1][1] - 1.4),
                           (tail[2][0] - 0.6, tail[2][1] - 1)]))
    c.fill(inner, vgradient(y0, y1, stops))


def draw():
    # Home: a house with a red roof.
    c = Canvas(16, 16)
    c.fill(polygon([(8, 1.2), (15.4, 8.2), (13.4, 8.2), (8, 3.4), (2.6, 8.2), (0.6, 8.2)]), vgradient(1, 9, RED))
    c.fill(rounded_rect(11, 2, 12.8, 6, 0.2), solid(150, 40, 20))
    c.fill(polygon([(3.2, 8), (8, 3.8), (12.8, 8), (12.8, 15), (3.2, 15)]), solid(*DARK))
    c.fill(polygon([(4.2, 8.4), (8, 5.1), (11.8, 8.4), (11.8, 14), (4.2, 14)]),
           vgradient(5, 14, [(0, (255, 240, 200, 1)), (1, (230, 200, 140, 1))]))
    c.fill(rounded_rect(6.6, 9.6, 9.4, 15, 0.4, "tl tr"), vgradient(9, 15, BLUE))
    c.save("actions/home.png")

    # Add ticket: a sheet with a green plus.
    c = Canvas(16, 16)
    page(c, 1, 0.5, 12, 14.5)
    plus(c, 11.6, 11.6)
    c.save("actions/addticket")

    # Write ticket: a sheet with a pencil across it.
    c = Canvas(16, 16)
    page(c, 1, 0.5, 12, 15)
    c.fill(polygon([(6, 15.4), (6.6, 12.8), (13.4, 6), (15.4, 8), (8.6, 14.8)]), solid(90, 60, 20))
    c.fill(polygon([(6.9, 14.5), (7.3, 13), (13.4, 6.9), (14.5, 8), (8.4, 14.1)]), vgradient(6, 15, ORANGE))
    c.fill(polygon([(6, 15.4), (6.6, 12.8), (8.6, 14.8)]), solid(*DARK))
    c.save("actions/writeticket")

    # Add comment: a speech bubble with a green plus.
    c = Canvas(16, 16)
    bubble(c, 0.5, 1, 13.5, 10.5, [(2.5, 9), (2, 14), (7, 9.5)], BLUE, (30, 70, 140))
    for x in (4, 7, 10):
        c.fill(circle(x, 5.8, 1), solid(255, 255, 255))
    plus(c, 11.6, 11.6)
    c.save("actions/addcomment")

    # The comment editor's picture: two bubbles of a conversation and a pencil.
    c = Canvas(48, 48)
    bubble(c, 12, 3, 46, 25, [(38, 22), (42, 31), (30, 24)],
           [(0, (255, 230, 160, 1)), (1, (240, 180, 60, 1))], (160, 100, 20))
    c.fill(union(circle(22, 14, 2.2), circle(29, 14, 2.2), circle(36, 14, 2.2)), solid(160, 100, 20, 0.8))
    bubble(c, 2, 17, 36, 39, [(8, 36), (6, 46), (16, 37)], BLUE, (30, 70, 140))
    for y in (25, 30):
        c.fill(rounded_rect(9, y, 29 if y == 25 else 24, y + 2, 1), solid(255, 255, 255, 0.95))
    c.fill(segment(28, 46, 45, 29, 6.5), solid(60, 40, 20, 0.9))
    c.fill(segment(29, 45, 44, 30, 5), vgradient(29, 45, ORANGE))
    c.fill(polygon([(25.5, 48), (27, 41.5), (32, 46.5)]), solid(245, 220, 180))
    c.fill(polygon([(25.5, 48), (26.2, 45.3), (28.2, 47.3)]), solid(40, 40, 40))
    c.save("wdialog/blogcomment.png")


if __name__ == "__main__":
    draw()
