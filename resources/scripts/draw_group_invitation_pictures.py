#!/usr/bin/env python3
"""Draws the pictures of the invitation wizard and of the community-joining wizard.

Run from anywhere: python3 resources/scripts/draw_group_invitation_pictures.py
Writes wdialog/adduser and wdialog/joinquorl (48x48 PNG), and the row of the invitation
wizard's first page, winvite/blog, chat, mail, people, photos and web (24x24 PNG): plain
pictures of our own for the ways friends are reached, with the shapes of
draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_command_pictures import BLUE, figure  # noqa: E402
from draw_widget_pictures import (Canvas, circle, outline, person, polygon, rounded_rect, segment,  # noqa: E402
                                  solid, union, vgradient)

GREEN = [(0, (130, 215, 110, 1)), (1, (40, 150, 40, 1))]
ORANGE = [(0, (255, 200, 110, 1)), (1, (225, 120, 30, 1))]
PURPLE = [(0, (200, 160, 235, 1)), (1, (120, 70, 185, 1))]


def plus(c):
    """A green disc with a white plus at the lower right."""
    c.fill(circle(36, 36, 11.5), solid(20, 80, 10, 0.9))
    c.fill(circle(36, 36, 10.5), vgradient(25, 47, GREEN))
    c.fill(union(segment(36, 30, 36, 42, 3.2), segment(30, 36, 42, 36, 3.2)), solid(255, 255, 255))


def small_person(c, cx, top, scale, stops):
    head, body = person(cx, top, scale)
    c.fill(union(head, body), vgradient(top, top + 11.5 * scale, stops))
    c.fill(outline(head, circle(cx, top + 2.6 * scale, 2.4 * scale - 0.8)), solid(20, 40, 80, 0.5))


def draw_adduser():
    c = Canvas(48, 48)
    figure(c, BLUE)
    plus(c)
    c.save("wdialog/adduser")


def draw_joinquorl():
    """Three people side by side, the one in front larger."""
    c = Canvas(48, 48)
    small_person(c, 12, 8, 2.4, GREEN)
    small_person(c, 36, 8, 2.4, ORANGE)
    small_person(c, 24, 14, 2.9, BLUE)
    c.save("wdialog/joinquorl")


def draw_row():
    grey = solid(90, 90, 90, 0.9)
    # blog: a page with lines of text.
    c = Canvas(24, 24)
    c.fill(rounded_rect(4, 2, 20, 22, 1.5), grey)
    c.fill(rounded_rect(5, 3, 19, 21, 1), solid(255, 255, 250))
    for y in (7, 10, 13, 16):
        c.fill(segment(7.5, y, 16.5 if y != 16 else 12.5, y, 1.2), solid(120, 140, 180))
    c.save("winvite/blog")
    # chat: a speech bubble.
    c = Canvas(24, 24)
    bubble = union(rounded_rect(2, 3, 22, 16, 4), polygon([(6, 15), (5, 21), (11, 15.5)]))
    c.fill(bubble, vgradient(3, 21, BLUE))
    for x in (8, 12, 16):
        c.fill(circle(x, 9.5, 1.4), solid(255, 255, 255))
    c.save("winvite/chat")
    # mail: an envelope.
    c = Canvas(24, 24)
    c.fill(rounded_rect(2, 5, 22, 19, 1.5), solid(150, 140, 110))
    c.fill(rounded_rect(3, 6, 21, 18, 1), vgradient(6, 18, [(0, (255, 255, 250, 1)), (1, (225, 222, 205, 1))]))
    c.fill(union(segment(3.5, 6.5, 12, 13, 1.2), segment(20.5, 6.5, 12, 13, 1.2)), solid(150, 140, 110))
    c.save("winvite/mail")
    # people: two persons.
    c = Canvas(24, 24)
    small_person(c, 8, 3, 1.4, GREEN)
    small_person(c, 15.5, 5, 1.5, ORANGE)
    c.save("winvite/people")
    # photos: a framed landscape.
    c = Canvas(24, 24)
    c.fill(rounded_rect(2, 4, 22, 20, 1.5), grey)
    c.fill(rounded_rect(3, 5, 21, 19, 1), vgradient(5, 19, [(0, (170, 210, 245, 1)), (1, (230, 240, 250, 1))]))
    c.fill(polygon([(3, 19), (9, 10), (14, 16), (17, 13), (21, 19)]), vgradient(10, 19, GREEN))
    c.fill(circle(16.5, 8.5, 1.8), solid(255, 210, 60))
    c.save("winvite/photos")
    # web: a globe.
    c = Canvas(24, 24)
    c.fill(circle(12, 12, 10), vgradient(2, 22, PURPLE))
    ring = solid(255, 255, 255, 0.8)
    c.fill(outline(circle(12, 12, 9.5), circle(12, 12, 8.6)), ring)
    c.fill(segment(2.5, 12, 21.5, 12, 0.9), ring)
    c.fill(segment(12, 2.5, 12, 21.5, 0.9), ring)
    c.fill(segment(4.5, 7, 19.5, 7, 0.8), ring)
    c.fill(segment(4.5, 17, 19.5, 17, 0.8), ring)
    c.save("winvite/web")


if __name__ == "__main__":
    draw_adduser()
    draw_joinquorl()
    draw_row()
