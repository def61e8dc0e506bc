#!/usr/bin/env python3
"""Draws the pictures of the item browser and its details pane (our own artwork).

Run from anywhere: python3 resources/scripts/draw_browser_pictures.py
Writes actions/display (16x16: the Display button), witemdetails/on and off (the page
bullets) and largeicons/items (64x64: several items selected) below resources/.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import Canvas, circle, outline, rounded_rect, solid, union, vgradient  # noqa: E402

DARK = (60, 60, 60)
ORANGE = [(0, (253, 200, 110, 1)), (1, (247, 150, 15, 1))]
PAPER = [(0, (255, 255, 255, 1)), (1, (226, 230, 236, 1))]


def draw_display():
    # Four tiles: the view modes.
    c = Canvas(16, 16)
    for x, y in ((1, 1), (9, 1), (1, 9), (9, 9)):
        tile = rounded_rect(x, y, x + 6, y + 6, 1.2)
        c.fill(tile, vgradient(y, y + 6, [(0, (120, 175, 235, 1)), (1, (35, 95, 175, 1))]))
        c.fill(outline(tile, rounded_rect(x + 0.8, y + 0.8, x + 5.2, y + 5.2, 0.6)), solid(*DARK, 0.7))
    c.save('actions/display')


def draw_bullets():
    on = Canvas(6, 6)
    on.fill(circle(3, 3, 2.6), vgradient(0, 6, ORANGE))
    on.save('witemdetails/on')
    off = Canvas(6, 6)
    off.fill(circle(3, 3, 2.6), solid(190, 190, 190))
    off.fill(outline(circle(3, 3, 2.6), circle(3, 3, 1.9)), solid(150, 150, 150))
    off.save('witemdetails/off')


def draw_items():
    # Three sheets fanned out.
    c = Canvas(64, 64)
    for dx, dy in ((20, 4), (12, 12), (4, 20)):
        sheet = rounded_rect(dx, dy, dx + 36, dy + 40, 3)
        c.fill(rounded_rect(dx + 1, dy + 1, dx + 37, dy + 41, 3), solid(0, 0, 0, 0.15))
        c.fill(sheet, vgradient(dy, dy + 40, PAPER))
        c.fill(outline(sheet, rounded_rect(dx + 1, dy + 1, dx + 35, dy + 39, 2)), solid(*DARK, 0.75))
    lines = union(*[rounded_rect(10, 30 + 6 * i, 34, 32 + 6 * i, 1) for i in range(4)])
    c.fill(lines, vgradient(30, 54, ORANGE))
    c.save('largeicons/items')


def main():
    draw_display()
    draw_bullets()
    draw_items()


if __name__ == '__main__':
    main()
