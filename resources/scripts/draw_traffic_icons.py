#!/usr/bin/env python3
"""Draws the state icons of transfers: an upload, a download, each also stopped, and a
completed transfer.

Run from anywhere: python3 resources/scripts/draw_traffic_icons.py
Writes traffics/upload, abortedupload, download, aborteddownload and completed (16x16)
below resources/, with the shapes and canvas of draw_widget_pictures.py; and the pictures
of the transfers page: its four categories (wtraffics/, 16x16, and largeicons/, 48x48),
the whole page (largeicons/transfers.png) and the tool bar's clean-up button
(actions/deleteunused).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_action_icons import arrow_down, arrow_up, play_triangle  # noqa: E402
from draw_widget_pictures import (Canvas, circle, outline, rounded_rect, segment, solid, union,  # noqa: E402
                                  vgradient)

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


def scaled(shape, k):
    return lambda x, y: shape(x / k, y / k)


def category(c, k, kind):
    """One category picture on a 16-unit grid scaled by k."""
    if kind == "downloads":
        c.fill(scaled(arrow_down(8, 1, 15, 4.4, 6.5), k), vgradient(k, 15 * k, BLUE))
    elif kind == "uploads":
        c.fill(scaled(arrow_up(8, 1, 15, 4.4, 6.5), k), vgradient(k, 15 * k, RED))
    elif kind == "httpuploads":
        # A globe with an upload arrow over its right side.
        c.fill(scaled(circle(7, 9, 6), k), vgradient(3 * k, 15 * k, [(0, (150, 200, 240, 1)), (1, (50, 110, 180, 1))]))
        c.fill(scaled(outline(circle(7, 9, 6), circle(7, 9, 5.2)), k), solid(40, 80, 140))
        c.fill(scaled(union(segment(1.5, 9, 12.5, 9, 0.8), segment(7, 3.2, 7, 14.8, 0.8)), k), solid(40, 80, 140))
        c.fill(scaled(arrow_up(12.5, 0.5, 9, 2.4, 3.4), k), vgradient(0, 9 * k, RED))
    else:
        # A screen with a play sign: the preview in a local player.
        c.fill(scaled(rounded_rect(1, 2.5, 15, 13.5, 1.5), k), vgradient(2 * k, 14 * k, GREY))
        c.fill(scaled(rounded_rect(2.2, 3.7, 13.8, 12.3, 0.8), k), solid(40, 40, 40))
        c.fill(scaled(play_triangle(6, 5, 11.5, 11), k), vgradient(5 * k, 11 * k, GREEN))


def draw_page():
    for kind, large in (("downloads", "download"), ("uploads", "upload"), ("httpuploads", "httpupload"),
                        ("localuploads", "localupload")):
        c = Canvas(16, 16)
        category(c, 1, kind)
        c.save("wtraffics/" + kind)
        c = Canvas(48, 48)
        category(c, 3, kind)
        c.save("largeicons/" + large + ".png")

    # The whole page: a download and an upload side by side.
    c = Canvas(48, 48)
    c.fill(scaled(arrow_down(5, 1, 15, 3.6, 4.8), 3), vgradient(3, 45, BLUE))
    c.fill(scaled(arrow_up(11, 1, 15, 3.6, 4.8), 3), vgradient(3, 45, RED))
    c.save("largeicons/transfers.png")

    # Clean-up: a broom's head over a finished tick.
    c = Canvas(16, 16)
    c.fill(union(segment(2.5, 9.5, 5.5, 12.5, 2.2), segment(5.5, 12.5, 11.5, 5.5, 2.2)), vgradient(5, 13, GREEN))
    c.fill(union(segment(10, 10, 14.5, 14.5, 1.8), segment(14.5, 10, 10, 14.5, 1.8)), solid(201, 27, 0))
    c.save("actions/deleteunused")


if __name__ == "__main__":
    draw()
    draw_page()
