#!/usr/bin/env python3
"""Draws the pictures of the My Network pane and the network tree's alerts.

Run from anywhere: python3 resources/scripts/draw_network_pictures.py
Writes actions/add.png, actions/creategroup.png, icons/alert-folder.png and
icons/alert-blog.png (16x16) below
resources/, with the shapes of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, rounded_rect, segment, solid,  # noqa: E402
                                  union, vgradient, person)

DARK = (60, 60, 60)
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
ORANGE = [(0, (255, 200, 90, 1)), (1, (225, 120, 10, 1))]
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
FOLDER = [(0, (255, 225, 130, 1)), (1, (230, 170, 40, 1))]
WHITE = (255, 255, 255)


def plus(cx, cy, arm, width):
    return union(segment(cx - arm, cy, cx + arm, cy, width), segment(cx, cy - arm, cx, cy + arm, width))


def draw():
    # Add: a green plus in a round badge.
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7), vgradient(1, 15, GREEN))
    c.fill(outline(circle(8, 8, 7), circle(8, 8, 6.2)), solid(30, 110, 20))
    c.fill(plus(8, 8, 3.8, 2.2), solid(*WHITE))
    c.save("actions/add.png")

    # Create group: two people side by side and a small green plus.
    c = Canvas(16, 16)
    for cx, colour in ((5.0, BLUE), (10.5, ORANGE)):
        head, body = person(cx, 2.5, 0.8)
        c.fill(union(head, body), vgradient(2, 15, colour))
    c.fill(circle(12.5, 12.5, 3.4), solid(*WHITE))
    c.fill(plus(12.5, 12.5, 2.2, 1.5), vgradient(9, 16, GREEN))
    c.save("actions/creategroup.png")

    # New files in a contact's folders: a folder with an orange star.
    c = Canvas(16, 16)
    c.fill(rounded_rect(1, 4, 7, 7, 1, "tl tr"), solid(200, 140, 20))
    c.fill(rounded_rect(1, 6, 13, 14, 1.2), vgradient(6, 14, FOLDER))
    c.fill(outline(rounded_rect(1, 6, 13, 14, 1.2), rounded_rect(1.8, 6.8, 12.2, 13.2, 0.6)), solid(190, 130, 20))
    c.fill(circle(12, 4.5, 3.5), vgradient(1, 8, [(0, (255, 120, 60, 1)), (1, (210, 40, 0, 1))]))
    c.fill(plus(12, 4.5, 1.8, 1.1), solid(*WHITE))
    c.save("icons/alert-folder.png")

    # New posts in a contact's blog: a written page with the same orange star.
    c = Canvas(16, 16)
    c.fill(rounded_rect(2, 2, 12, 15, 1.2), solid(*WHITE))
    c.fill(outline(rounded_rect(2, 2, 12, 15, 1.2), rounded_rect(2.8, 2.8, 11.2, 14.2, 0.6)), solid(*DARK))
    for y in (6.5, 9, 11.5):
        c.fill(segment(4.2, y, 9.8, y, 1.1), vgradient(5, 13, BLUE))
    c.fill(circle(12, 4.5, 3.5), vgradient(1, 8, [(0, (255, 120, 60, 1)), (1, (210, 40, 0, 1))]))
    c.fill(plus(12, 4.5, 1.8, 1.1), solid(*WHITE))
    c.save("icons/alert-blog.png")


if __name__ == "__main__":
    draw()
