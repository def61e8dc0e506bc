#!/usr/bin/env python3
"""Draws the chat's pictures: the eleven smileys and the network tree's chat alerts.

Run from anywhere: python3 resources/scripts/draw_chat_pictures.py
Writes smileys/<name>.png and icons/alert-chat-private.png, icons/alert-chat-public.png
(16x16), the page's actions, and wdialog/chat.png (48x48) below resources/, with the
shapes of draw_widget_pictures.py.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid,  # noqa: E402
                                  star, union, vgradient)

FACE = [(0, (255, 232, 110, 1)), (1, (240, 175, 30, 1))]
EDGE = (170, 110, 10)
INK = (70, 45, 10)
RED = [(0, (255, 110, 120, 1)), (1, (200, 20, 40, 1))]
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
WHITE = (255, 255, 255)


def arc(cx, cy, r, start, end, width, steps=10):
    """A curve along a circle from angle start to end (degrees, 0 = right, 90 = down)."""
    pts = [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
            cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]
    return union(*[segment(a[0], a[1], b[0], b[1], width) for a, b in zip(pts, pts[1:])])


def face(c):
    c.fill(circle(8, 8, 7.2), vgradient(1, 15, FACE))
    c.fill(outline(circle(8, 8, 7.2), circle(8, 8, 6.4)), solid(*EDGE))


def eyes(c, wink=False):
    c.fill(circle(5.6, 6.2, 1.0), solid(*INK))
    if wink:
        c.fill(segment(9.4, 6.4, 11.4, 6.0, 0.9), solid(*INK))
    else:
        c.fill(circle(10.4, 6.2, 1.0), solid(*INK))


def smiley(name, mouth, wink=False, extra=None):
    c = Canvas(16, 16)
    face(c)
    eyes(c, wink)
    mouth(c)
    if extra:
        extra(c)
    c.save("smileys/%s.png" % name)


def draw():
    smiley("happy", lambda c: c.fill(arc(8, 8.2, 3.6, 25, 155, 1.1), solid(*INK)))
    smiley("unhappy", lambda c: c.fill(arc(8, 14.2, 3.6, 215, 325, 1.1), solid(*INK)))
    smiley("wink", lambda c: c.fill(arc(8, 8.2, 3.6, 25, 155, 1.1), solid(*INK)), wink=True)
    smiley("smile", lambda c: c.fill(arc(8, 7.0, 4.2, 55, 125, 1.0), solid(*INK)))
    smiley("veryHappy", lambda c: (c.fill(polygon([(4.0, 9.0), (12.0, 9.0), (10.5, 12.2), (5.5, 12.2)]), solid(*INK)),
                                   c.fill(polygon([(5.0, 9.6), (11.0, 9.6), (10.6, 10.4), (5.4, 10.4)]), solid(*WHITE))))
    smiley("wonder", lambda c: (c.fill(circle(8, 11, 1.9), solid(*INK)), c.fill(circle(8, 11, 1.0), solid(150, 40, 30))))
    smiley("tongue", lambda c: (c.fill(segment(5.0, 10.2, 11.0, 10.2, 1.0), solid(*INK)),
                                c.fill(rounded_rect(8.0, 10.2, 11.0, 13.6, 1.4), solid(230, 80, 90))))
    smiley("whistle", lambda c: (c.fill(circle(9.5, 10.8, 1.4), solid(*INK)),
                                 c.fill(segment(12.2, 9.0, 14.6, 7.6, 0.8), solid(60, 120, 200)),
                                 c.fill(segment(12.4, 11.0, 15.0, 11.0, 0.8), solid(60, 120, 200))))

    # Heart, star and clock: the pictures that are not faces.
    c = Canvas(16, 16)
    heart = union(circle(5.4, 6.0, 3.4), circle(10.6, 6.0, 3.4), polygon([(2.2, 7.2), (13.8, 7.2), (8.0, 14.2)]))
    c.fill(heart, vgradient(2, 14, RED))
    c.save("smileys/heart.png")

    c = Canvas(16, 16)
    c.fill(star(8, 8.4, 7.2, 3.0), vgradient(1, 15, FACE))
    c.fill(outline(star(8, 8.4, 7.2, 3.0), star(8, 8.4, 6.0, 2.4)), solid(*EDGE))
    c.save("smileys/star.png")

    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7.2), vgradient(1, 15, BLUE))
    c.fill(circle(8, 8, 5.8), solid(*WHITE))
    c.fill(union(segment(8, 8, 8, 3.8, 1.1), segment(8, 8, 11.0, 9.6, 1.1)), solid(40, 40, 40))
    c.save("smileys/clock.png")

    # The network tree's alerts: a speech bubble, orange for a contact's private chat,
    # green for the public chat.
    for name, colour, edge in (("alert-chat-private", [(0, (255, 200, 90, 1)), (1, (225, 120, 10, 1))], (180, 90, 0)),
                               ("alert-chat-public", GREEN, (30, 110, 20))):
        c = Canvas(16, 16)
        bubble = union(rounded_rect(1, 2, 15, 11, 2.5), polygon([(4, 10), (8, 10), (3.5, 14.5)]))
        c.fill(bubble, vgradient(2, 14, colour))
        c.fill(outline(bubble, union(rounded_rect(1.8, 2.8, 14.2, 10.2, 1.8),
                                     polygon([(4.8, 9.5), (7.2, 9.5), (4.4, 12.6)]))), solid(*edge))
        for x in (5, 8, 11):
            c.fill(circle(x, 6.5, 1.0), solid(*WHITE))
        c.save("icons/%s.png" % name)


def draw_page_actions():
    """The chat page's actions: Bell, Delete history and Make me turn (16x16)."""
    c = Canvas(16, 16)
    bell = union(circle(8, 6.0, 4.2), polygon([(3.8, 6.0), (12.2, 6.0), (14.0, 12.0), (2.0, 12.0)]))
    c.fill(bell, vgradient(1, 13, FACE))
    c.fill(outline(bell, union(circle(8, 6.0, 3.4), polygon([(4.6, 6.0), (11.4, 6.0), (13.0, 11.2), (3.0, 11.2)]))),
           solid(*EDGE))
    c.fill(circle(8, 13.3, 1.6), solid(*EDGE))
    c.fill(circle(8, 1.6, 1.1), solid(*EDGE))
    c.save("actions/bell.png")

    c = Canvas(16, 16)
    page = rounded_rect(2, 1, 12, 15, 1.2)
    c.fill(page, solid(*WHITE))
    c.fill(outline(page, rounded_rect(2.8, 1.8, 11.2, 14.2, 0.8)), solid(120, 120, 120))
    for y in (4, 6.5, 9):
        c.fill(segment(4.5, y, 9.5, y, 0.9), solid(150, 150, 150))
    c.fill(union(segment(8.5, 9.5, 14.5, 15.0, 2.0), segment(14.5, 9.5, 8.5, 15.0, 2.0)), vgradient(9, 15, RED))
    c.save("actions/removehistory.png")

    c = Canvas(16, 16)
    c.fill(arc(8, 8, 5.5, 200, 340, 1.8), vgradient(1, 15, BLUE))
    c.fill(polygon([(12.0, 3.0), (15.2, 6.6), (10.6, 7.4)]), vgradient(1, 15, BLUE))
    c.fill(arc(8, 8, 5.5, 20, 160, 1.8), vgradient(1, 15, GREEN))
    c.fill(polygon([(4.0, 13.0), (0.8, 9.4), (5.4, 8.6)]), vgradient(1, 15, GREEN))
    c.save("actions/makemeturn")


def draw_dialog_picture():
    """The shortcut dialogs' side picture (48x48): a speech bubble holding a smiley."""
    c = Canvas(48, 48)
    bubble = union(rounded_rect(3, 5, 45, 35, 8), polygon([(11, 32), (22, 32), (8, 44)]))
    c.fill(union(rounded_rect(4, 6, 46, 36, 8), polygon([(12, 33), (23, 33), (9, 45)])), solid(0, 0, 0, 0.18))
    c.fill(bubble, vgradient(5, 44, BLUE))
    c.fill(outline(bubble, union(rounded_rect(4.2, 6.2, 43.8, 33.8, 7),
                                 polygon([(12.2, 31.5), (20.8, 31.5), (10.2, 41.6)]))), solid(20, 50, 120, 0.9))
    c.fill(circle(24, 20, 11), vgradient(9, 31, FACE))
    c.fill(outline(circle(24, 20, 11), circle(24, 20, 10)), solid(*EDGE))
    c.fill(circle(20.2, 16.6, 1.5), solid(*INK))
    c.fill(circle(27.8, 16.6, 1.5), solid(*INK))
    c.fill(arc(24, 19.5, 5.8, 25, 155, 1.7), solid(*INK))
    c.fill(rounded_rect(8, 7, 40, 15, 5, "tl tr"), solid(255, 255, 255, 0.16))
    c.save("wdialog/chat.png")


if __name__ == "__main__":
    draw()
    draw_page_actions()
    draw_dialog_picture()
