#!/usr/bin/env python3
"""Draws the picture of the dialog that answers invitations.

Run from anywhere: python3 resources/scripts/draw_invitation_pictures.py
Writes wdialog/answerinvitations (48x48 PNG): a person with an envelope, drawn with the
shapes of draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_command_pictures import BLUE, figure  # noqa: E402
from draw_widget_pictures import Canvas, polygon, rounded_rect, segment, solid, union, vgradient  # noqa: E402


def envelope(c):
    """A letter at the lower right, its flap folded down."""
    c.fill(rounded_rect(21, 27, 47, 46, 2), solid(60, 60, 60, 0.35))
    c.fill(rounded_rect(22, 27, 46, 45, 2), vgradient(27, 45, [(0, (255, 255, 250, 1)), (1, (225, 222, 205, 1))]))
    c.fill(union(segment(23, 28.5, 34, 37, 1.4), segment(45, 28.5, 34, 37, 1.4)), solid(150, 140, 110, 0.9))
    c.fill(polygon([(22, 45), (31, 37), (32.5, 38.5), (24, 45)]), solid(190, 180, 150, 0.7))
    c.fill(polygon([(46, 45), (37, 37), (35.5, 38.5), (44, 45)]), solid(190, 180, 150, 0.7))


if __name__ == "__main__":
    c = Canvas(48, 48)
    figure(c, BLUE)
    envelope(c)
    c.save("wdialog/answerinvitations")
