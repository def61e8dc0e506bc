#!/usr/bin/env python3
"""Draws the pictures of the transfer dialogs.

Run from anywhere: python3 resources/scripts/draw_transfer_dialog_pictures.py
Writes wdialog/overwrite, wdialog/ok, wdialog/requestfiles and wdialog/shutdown.png
(48x48 PNG) with the shapes of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid, union,  # noqa: E402
                                  vgradient)

PAPER = [(0, (255, 255, 255, 1)), (1, (222, 226, 232, 1))]
ORANGE = [(0, (255, 214, 120, 1)), (0.44, (253, 170, 50, 1)), (1, (230, 120, 10, 1))]
GREEN = [(0, (150, 225, 120, 1)), (0.44, (80, 180, 60, 1)), (1, (40, 130, 30, 1))]
BLUE = [(0, (150, 195, 245, 1)), (0.44, (70, 135, 220, 1)), (1, (35, 85, 170, 1))]


def sheet(c, x0, y0, x1, y1):
    """A page with a folded corner."""
    page = polygon([(x0, y0), (x1 - 7, y0), (x1, y0 + 7), (x1, y1), (x0, y1)])
    c.fill(polygon([(x0 + 1, y0 + 1), (x1 - 6, y0 + 1), (x1 + 1, y0 + 8), (x1 + 1, y1 + 1), (x0 + 1, y1 + 1)]),
           solid(0, 0, 0, 0.18))
    c.fill(page, vgradient(y0, y1, PAPER))
    c.fill(polygon([(x1 - 7, y0), (x1, y0 + 7), (x1 - 7, y0 + 7)]), solid(190, 196, 205))
    for i in range(3):
        y = y0 + 13 + i * 5
        c.fill(rounded_rect(x0 + 4, y, x1 - 5, y + 1.6, 0.8), solid(150, 160, 175, 0.8))


def arrow_down(c, cx, top, bottom, stops):
    shaft = rounded_rect(cx - 4, top, cx + 4, bottom - 8, 1.5)
    head = polygon([(cx - 10, bottom - 10), (cx + 10, bottom - 10), (cx, bottom)])
    c.fill(union(shaft, head), vgradient(top, bottom, stops))
    c.fill(outline(union(shaft, head), union(rounded_rect(cx - 3, top + 1, cx + 3, bottom - 9, 1),
                                             polygon([(cx - 8, bottom - 9), (cx + 8, bottom - 9), (cx, bottom - 1.5)]))),
           solid(120, 60, 0, 0.55))


def overwrite():
    """Two sheets, the newer one sliding over the older."""
    c = Canvas(48, 48)
    sheet(c, 4, 3, 28, 33)
    sheet(c, 18, 13, 42, 44)
    arrow_down(c, 12, 30, 46, ORANGE)
    c.save("wdialog/overwrite")


def ok():
    """A green disc with a white tick."""
    c = Canvas(48, 48)
    c.fill(circle(24, 25, 21), solid(0, 0, 0, 0.18))
    c.fill(circle(24, 24, 21), vgradient(3, 45, GREEN))
    c.fill(outline(circle(24, 24, 21), circle(24, 24, 20)), solid(20, 90, 20, 0.9))
    c.fill(union(segment(13, 25, 21, 33, 4.5), segment(21, 33, 35, 15, 4.5)), solid(255, 255, 255))
    c.fill(rounded_rect(10, 6, 38, 18, 6, "tl tr"), solid(255, 255, 255, 0.18))
    c.save("wdialog/ok")


def request_files():
    """A folder with an arrow coming out of it."""
    c = Canvas(48, 48)
    back = rounded_rect(3, 12, 45, 44, 3)
    tab = rounded_rect(3, 8, 20, 16, 2.5, "tl tr")
    c.fill(union(rounded_rect(4, 13, 46, 45, 3), rounded_rect(4, 9, 21, 17, 2.5, "tl tr")), solid(0, 0, 0, 0.18))
    c.fill(union(back, tab), vgradient(8, 44, [(0, (250, 215, 120, 1)), (1, (215, 160, 50, 1))]))
    c.fill(rounded_rect(3, 18, 45, 44, 3), vgradient(18, 44, [(0, (255, 230, 150, 1)), (1, (235, 185, 70, 1))]))
    arrow_down(c, 24, 4, 30, BLUE)
    c.save("wdialog/requestfiles")


def shutdown():
    """A power symbol on a dark disc."""
    c = Canvas(48, 48)
    c.fill(circle(24, 25, 21), solid(0, 0, 0, 0.2))
    c.fill(circle(24, 24, 21), vgradient(3, 45, [(0, (110, 115, 125, 1)), (0.44, (60, 64, 72, 1)),
                                                (1, (35, 37, 42, 1))]))
    ring = outline(circle(24, 26, 12), circle(24, 26, 8.5))
    gap = polygon([(24, 26), (14, 8), (34, 8)])
    c.fill(lambda x, y: ring(x, y) and not gap(x, y), solid(255, 190, 80))
    c.fill(rounded_rect(22.2, 9, 25.8, 26, 1.8), solid(255, 190, 80))
    c.fill(rounded_rect(10, 6, 38, 18, 6, "tl tr"), solid(255, 255, 255, 0.12))
    c.save("wdialog/shutdown.png")


if __name__ == "__main__":
    overwrite()
    ok()
    request_files()
    shutdown()
