#!/usr/bin/env python3
"""Draws the pictures of the deletion question and of the surname, notes and status dialogs.

Run from anywhere: python3 resources/scripts/draw_command_pictures.py
Writes wdialog/deleteuser, wdialog/edituser and wdialog/editmyuser (48x48 PNG) with the
shapes of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid, union,  # noqa: E402
                                  vgradient)

BLUE = [(0, (120, 170, 235, 1)), (1, (40, 95, 185, 1))]
RED = [(0, (240, 120, 100, 1)), (1, (190, 40, 20, 1))]


def figure(c, stops):
    """A person seen from the front, filling the left two thirds of the picture."""
    head = circle(20, 14, 8.5)
    body = rounded_rect(5, 25, 35, 46, 12, "tl tr")
    c.fill(union(circle(20, 15, 8.5), rounded_rect(5, 26, 35, 47, 12, "tl tr")), solid(0, 0, 0, 0.15))
    c.fill(head, vgradient(5, 23, stops))
    c.fill(body, vgradient(25, 46, stops))
    c.fill(outline(head, circle(20, 14, 7.6)), solid(20, 40, 80, 0.5))
    c.fill(outline(body, rounded_rect(6, 26, 34, 46, 11, "tl tr")), solid(20, 40, 80, 0.5))


def pencil(c):
    """A pencil across the lower right corner."""
    c.fill(segment(27, 45, 45, 27, 6.5), solid(60, 40, 20, 0.9))
    c.fill(segment(28, 44, 44, 28, 5), vgradient(28, 44, [(0, (255, 214, 90, 1)), (1, (240, 160, 30, 1))]))
    c.fill(polygon([(24.5, 47.5), (26, 40.5), (31.5, 46)]), solid(245, 220, 180))
    c.fill(polygon([(24.5, 47.5), (25.2, 44.5), (27.5, 46.8)]), solid(40, 40, 40))
    c.fill(segment(42, 30, 45, 27, 5), solid(230, 120, 130))


def cross(c):
    """A red disc with a white cross at the lower right."""
    c.fill(circle(36, 36, 11.5), solid(120, 10, 0, 0.9))
    c.fill(circle(36, 36, 10.5), vgradient(25, 47, [(0, (240, 90, 60, 1)), (1, (180, 20, 0, 1))]))
    c.fill(union(segment(31, 31, 41, 41, 3.2), segment(41, 31, 31, 41, 3.2)), solid(255, 255, 255))


if __name__ == "__main__":
    c = Canvas(48, 48)
    figure(c, BLUE)
    cross(c)
    c.save("wdialog/deleteuser")

    c = Canvas(48, 48)
    figure(c, BLUE)
    pencil(c)
    c.save("wdialog/edituser")

    c = Canvas(48, 48)
    figure(c, RED)
    pencil(c)
    c.save("wdialog/editmyuser")
