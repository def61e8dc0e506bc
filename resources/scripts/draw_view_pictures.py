#!/usr/bin/env python3
"""Draws the pictures of the item views (our own artwork).

Run from the repository root: python3 resources/scripts/draw_view_pictures.py
Writes resources/largeicons/users: the drag picture of several rows, three figures.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_user_pictures import BLUE, BLUE_DARK, RED, ROOT, Canvas, person  # noqa: E402


def main():
    c = Canvas(64, 64)
    person(c, 40, 0, 14, BLUE_DARK, False, BLUE_DARK)
    person(c, 40, 24, 14, RED, True, (120, 25, 20, 255))
    person(c, 46, 9, 18, BLUE, False, BLUE_DARK)
    c.png(os.path.join(ROOT, 'largeicons', 'users'))


if __name__ == '__main__':
    main()
