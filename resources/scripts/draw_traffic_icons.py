#!/usr/bin/env python3
"""Draws the state icons of transfers: an upload, a download, each also stopped, and a
completed transfer.

Run from anywhere: python3 resources/scripts/draw_traffic_icons.py
Writes traffics/upload, abortedupload, download, aborteddownload and completed (16x16)
below resources/, with the shapes and canvas of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_action_icons import arrow_down, arrow_up  # noqa: E402
from draw_widget_pictures import Canvas, segment, solid, union, vgradient  # noqa: E402

RED = [(0, (235, 80, 55, 1)), (1, (185, 20, 0, 1))]
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
GREY = [(0, (190, 190, 190, 1)), (1, (120, 120, 120, 1))]
DARK = (60, 60, 60)


def stopped(c):
    # A dark cross over the lower right corner.
    c.fill(union(segment(9.5, 9.5, 14.5, 14.5, 2.0), segment(14.5, 9.5, 9.5, 14.5, 2.0)), solid(*DARK))


def draw():
    c = Canvas(16, 16)
    c.fill(arrow_up(8, 1.5, 14.5, 4.0, 6.0), vgradient(1, 15, RED))
    c.save("traffics/upload")

    c = Canvas(16, 16)
    c.fill(arrow_up(6.5, 1.5, 14.5, 4.0, 5.5), vgradient(1, 15, GREY))
    stopped(c)
    c.save("traffics/abortedupload")

    c = Canvas(16, 16)
    c.fill(arrow_down(8, 1.5, 14.5, 4.0, 6.0), vgradient(1, 15, BLUE))
    c.save("traffics/download")

    c = Canvas(16, 16)
    c.fill(arrow_down(6.5, 1.5, 14.5, 4.0, 5.5), vgradient(1, 15, GREY))
    stopped(c)
    c.save("traffics/aborteddownload")

    c = Canvas(16, 16)
    c.fill(union(segment(2.5, 8.5, 6.5, 12.5, 2.6), segment(6.5, 12.5, 13.5, 3.5, 2.6)), vgradient(2, 14, GREEN))
    c.save("traffics/completed")


if __name__ == "__main__":
    draw()
