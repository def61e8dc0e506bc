#!/usr/bin/env python3
"""Draws the pictures of the main window: its history buttons, breadcrumb, shortcut bar
and About dialog.

Run from anywhere: python3 resources/scripts/draw_mainwindow_pictures.py
Writes actions/back.png, actions/forward.png, wpath/*, largeactions/* (32x32) and
logos/small.png, logos/about.png, and the search results' largeicons/search.png (48x48) below
resources/, with the shapes and canvas of
draw_widget_pictures.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid,  # noqa: E402
                                  union, vgradient, person)

DARK = (60, 60, 60)
GREY = (110, 110, 110)
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
ORANGE = [(0, (255, 200, 90, 1)), (1, (225, 120, 10, 1))]
PINK = [(0, (250, 160, 200, 1)), (1, (205, 60, 130, 1))]
FOLDER = [(0, (255, 225, 130, 1)), (1, (230, 170, 40, 1))]
WHITE = (255, 255, 255)


def arrow_left(x0, x1, cy, width, head):
    return union(rounded_rect(x0 + head - 0.5, cy - width / 2, x1, cy + width / 2, 0.6),
                 polygon([(x0 + head, cy - head), (x0 + head, cy + head), (x0, cy)]))


def arrow_right(x0, x1, cy, width, head):
    return union(rounded_rect(x0, cy - width / 2, x1 - head + 0.5, cy + width / 2, 0.6),
                 polygon([(x1 - head, cy - head), (x1 - head, cy + head), (x1, cy)]))


def weave(c, cx, cy, r, disc, thread):
    c.fill(circle(cx, cy, r), vgradient(cy - r, cy + r, disc))
    k = r * 0.35
    w = r * 0.12
    threads = union(*(rounded_rect(cx + d - w, cy - r, cx + d + w, cy + r, w / 2) for d in (-k, k)),
                    *(rounded_rect(cx - r, cy + d - w, cx + r, cy + d + w, w / 2) for d in (-k, k)))
    inner = circle(cx, cy, r * 0.85)
    c.fill(lambda x, y: threads(x, y) and inner(x, y), solid(*thread))


def draw_history():
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7.4), vgradient(0, 16, BLUE))
    c.fill(arrow_left(3.2, 12.6, 8, 2.6, 4.2), solid(*WHITE))
    c.save("actions/back.png")
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7.4), vgradient(0, 16, BLUE))
    c.fill(arrow_right(3.4, 12.8, 8, 2.6, 4.2), solid(*WHITE))
    c.save("actions/forward.png")


def draw_breadcrumb():
    # Home: a small house.
    c = Canvas(16, 16)
    c.fill(polygon([(1, 8), (8, 1.5), (15, 8)]), vgradient(1, 8, [(0, (235, 80, 55, 1)), (1, (185, 20, 0, 1))]))
    c.fill(rounded_rect(3, 7.5, 13, 14.5, 0.6), vgradient(7, 15, FOLDER))
    c.fill(rounded_rect(6.8, 10, 9.2, 14.5, 0.4), solid(150, 90, 20))
    c.save("wpath/home.png")
    # The up arrow that stands for the hidden crumbs.
    c = Canvas(16, 16)
    c.fill(union(rounded_rect(6.8, 6, 9.2, 14, 0.5), polygon([(3, 7), (13, 7), (8, 1.5)])), solid(*GREY))
    c.save("wpath/back.png")
    # The separator after a crumb.
    c = Canvas(8, 16)
    c.fill(polygon([(2, 4.5), (6, 8), (2, 11.5)]), solid(*GREY))
    c.save("wpath/rightarrow.png")


def draw_shortcuts():
    # My Shared Folders: a folder with a green plus.
    c = Canvas(32, 32)
    c.fill(rounded_rect(2, 6, 14, 12, 2, "tl tr"), solid(200, 140, 20))
    c.fill(rounded_rect(2, 9, 30, 28, 2.4), vgradient(9, 28, FOLDER))
    c.fill(outline(rounded_rect(2, 9, 30, 28, 2.4), rounded_rect(3.4, 10.4, 28.6, 26.6, 1.4)), solid(190, 130, 20))
    c.fill(circle(23, 22, 7.5), solid(*WHITE))
    c.fill(circle(23, 22, 6.5), vgradient(15, 29, GREEN))
    c.fill(union(rounded_rect(22, 18, 24, 26, 0.5), rounded_rect(19, 21, 27, 23, 0.5)), solid(*WHITE))
    c.save("largeactions/newsharedfolder")

    # My Transfers: a green arrow down beside a blue arrow up.
    c = Canvas(32, 32)
    c.fill(union(rounded_rect(7, 3, 13, 20, 1), polygon([(3, 18), (17, 18), (10, 29)])), vgradient(3, 29, GREEN))
    c.fill(union(rounded_rect(19, 12, 25, 29, 1), polygon([(15, 14), (29, 14), (22, 3)])), vgradient(3, 29, BLUE))
    c.save("largeactions/transfers")

    # Search files: a sheet under a magnifier.
    c = Canvas(32, 32)
    c.fill(polygon([(4, 2), (17, 2), (22, 7), (22, 28), (4, 28)]), solid(250, 250, 250))
    c.fill(outline(polygon([(4, 2), (17, 2), (22, 7), (22, 28), (4, 28)]),
                   polygon([(5.2, 3.2), (16.5, 3.2), (20.8, 7.5), (20.8, 26.8), (5.2, 26.8)])), solid(140, 140, 140))
    for y in (9, 13, 17):
        c.fill(rounded_rect(7, y - 0.6, 17, y + 0.6, 0.4), solid(170, 170, 170))
    c.fill(segment(22, 22, 29, 29, 3.6), vgradient(20, 30, ORANGE))
    c.fill(outline(circle(18, 18, 7), circle(18, 18, 5)), solid(*DARK))
    c.fill(circle(18, 18, 5), solid(200, 225, 250, 0.7))
    c.save("largeactions/searchfiles")


def draw_search_results():
    # The results page: the same sheet under a magnifier, 48 by 48.
    k = 1.5
    c = Canvas(48, 48)
    sheet = [(4 * k, 2 * k), (17 * k, 2 * k), (22 * k, 7 * k), (22 * k, 28 * k), (4 * k, 28 * k)]
    inner = [(5.2 * k, 3.2 * k), (16.5 * k, 3.2 * k), (20.8 * k, 7.5 * k), (20.8 * k, 26.8 * k), (5.2 * k, 26.8 * k)]
    c.fill(polygon(sheet), solid(250, 250, 250))
    c.fill(outline(polygon(sheet), polygon(inner)), solid(140, 140, 140))
    for y in (9, 13, 17):
        c.fill(rounded_rect(7 * k, y * k - 0.9, 17 * k, y * k + 0.9, 0.6), solid(170, 170, 170))
    c.fill(segment(22 * k, 22 * k, 29 * k, 29 * k, 3.6 * k), vgradient(20 * k, 30 * k, ORANGE))
    c.fill(outline(circle(18 * k, 18 * k, 7 * k), circle(18 * k, 18 * k, 5 * k)), solid(*DARK))
    c.fill(circle(18 * k, 18 * k, 5 * k), solid(200, 225, 250, 0.7))
    c.save("largeicons/search.png")

    # My Profile: a person with a pencil, in blue for a man and pink for a woman.
    for name, colours in (("editprofile_man", BLUE), ("editprofile_woman", PINK)):
        c = Canvas(32, 32)
        head, body = person(13, 3, 2.0)
        c.fill(union(head, body), vgradient(3, 27, colours))
        c.fill(polygon([(16, 30), (17, 25.2), (26.8, 15.4), (30.6, 19.2), (20.8, 29)]), vgradient(15, 30, ORANGE))
        c.fill(polygon([(16, 30), (17, 25.2), (20.8, 29)]), solid(*DARK))
        c.save("largeactions/" + name)

    # Invite: a person with a green plus.
    c = Canvas(32, 32)
    head, body = person(13, 3, 2.0)
    c.fill(union(head, body), vgradient(3, 27, BLUE))
    c.fill(circle(24, 23, 7.5), solid(*WHITE))
    c.fill(circle(24, 23, 6.5), vgradient(16, 30, GREEN))
    c.fill(union(rounded_rect(23, 19, 25, 27, 0.5), rounded_rect(20, 22, 28, 24, 0.5)), solid(*WHITE))
    c.save("largeactions/adduser")

    # Contact us: a speech bubble with a question mark.
    c = Canvas(32, 32)
    c.fill(union(rounded_rect(2, 3, 30, 22, 5), polygon([(8, 20), (15, 20), (6, 30)])), vgradient(3, 30, BLUE))
    c.fill(outline(circle(16, 10, 4.2), circle(16, 10, 2.4)), solid(*WHITE))
    c.fill(polygon([(10, 6), (16, 10), (16, 0)]), vgradient(3, 30, BLUE))
    c.fill(rounded_rect(15, 12.6, 17, 15.5, 0.5), solid(*WHITE))
    c.fill(circle(16, 18, 1.3), solid(*WHITE))
    c.save("largeactions/contactus")


def draw_logos():
    c = Canvas(16, 16)
    weave(c, 8, 8, 7.4, [(0, (60, 170, 160, 1)), (1, (32, 128, 120, 1))], (250, 250, 245))
    c.save("logos/small.png")
    c = Canvas(64, 64)
    weave(c, 32, 32, 29, [(0, (60, 170, 160, 1)), (1, (32, 128, 120, 1))], (250, 250, 245))
    c.fill(outline(circle(32, 32, 30), circle(32, 32, 28.6)), solid(20, 90, 84))
    c.save("logos/about.png")


if __name__ == "__main__":
    draw_history()
    draw_breadcrumb()
    draw_shortcuts()
    draw_search_results()
    draw_logos()
