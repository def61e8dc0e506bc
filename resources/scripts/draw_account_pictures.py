#!/usr/bin/env python3
"""Draws the pictures of the account dialogs: the key of the password dialogs and the
numbered steps of the account creation form.

Run from anywhere: python3 resources/scripts/draw_account_pictures.py
Writes wdialog/retrievepassword and wcreateuser/1, 2 and 3 below resources/.
"""
import math

from draw_widget_pictures import (DARK, PRESSED, Canvas, circle, four_stops, outline, polygon, rounded_rect,
                                  segment, solid, union, vgradient)


def arc(cx, cy, r, start, end, width, steps=24):
    """A stroked arc from angle start to end (degrees, clockwise from the right, y down)."""
    pieces = []
    for i in range(steps):
        a0 = math.radians(start + (end - start) * i / steps)
        a1 = math.radians(start + (end - start) * (i + 1) / steps)
        pieces.append(segment(cx + r * math.cos(a0), cy + r * math.sin(a0),
                              cx + r * math.cos(a1), cy + r * math.sin(a1), width))
    return union(*pieces)


def draw_key():
    # An envelope with a golden key lying across it.
    c = Canvas(48, 48)
    envelope = rounded_rect(3, 12, 41, 40, 3)
    c.fill(rounded_rect(4, 13, 42, 41, 3), solid(0, 0, 0, 0.18))
    c.fill(envelope, vgradient(12, 40, [(0, (255, 255, 255, 1)), (1, (225, 228, 233, 1))]))
    c.fill(outline(envelope, rounded_rect(4, 13, 40, 39, 2)), solid(*DARK, 0.8))
    c.fill(union(segment(4, 13.5, 22, 28, 1.2), segment(40, 13.5, 22, 28, 1.2)), solid(*DARK, 0.7))
    ring = outline(circle(33, 30, 8), circle(33, 30, 3.6))
    shaft = polygon([(27.5, 33.5), (30.5, 36.5), (16, 47), (13, 44)])
    teeth = union(polygon([(18.5, 41.5), (21, 44), (18.5, 46.5), (16, 44)]),
                  polygon([(22.5, 38.5), (25, 41), (23, 43), (20.5, 40.5)]))
    gold = vgradient(22, 47, [(0, (255, 214, 90, 1)), (0.5, (247, 168, 15, 1)), (1, (196, 120, 0, 1))])
    key = union(ring, shaft, teeth)
    c.fill(key, gold)
    c.fill(outline(circle(33, 30, 8), circle(33, 30, 7.1)), solid(150, 90, 0, 0.9))
    c.save("wdialog/retrievepassword")


def draw_steps():
    # Orange discs with a white figure drawn from strokes.
    figures = {
        1: [segment(12, 7, 12, 17.5, 2.4), segment(12, 7, 9, 9.5, 2.2)],
        2: [arc(12, 10, 3.6, 200, 380, 2.3), segment(15.4, 11.2, 8.6, 17.2, 2.3), segment(8.6, 17.2, 15.6, 17.2, 2.3)],
        3: [arc(12, 9.6, 3.1, 200, 450, 2.2), arc(12, 14.4, 3.3, 270, 520, 2.2)],
    }
    for number, strokes in figures.items():
        c = Canvas(24, 24)
        c.fill(circle(12, 12.6, 11), solid(0, 0, 0, 0.2))
        c.fill(circle(12, 12, 11), four_stops(24, PRESSED))
        c.fill(outline(circle(12, 12, 11), circle(12, 12, 10.1)), solid(190, 110, 0, 0.9))
        c.fill(union(*strokes), solid(255, 255, 255))
        c.save(f"wcreateuser/{number}")


if __name__ == "__main__":
    draw_key()
    draw_steps()
