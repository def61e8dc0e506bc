#!/usr/bin/env python3
"""Draws the pictures of the program-wide actions and of the tray icon.

Run from anywhere: python3 resources/scripts/draw_action_icons.py
Writes actions/* (16x16), largeactions/downloads (32x32) and tray/*_16x16.png below
resources/, with the shapes and canvas of draw_widget_pictures.py.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_widget_pictures import (Canvas, circle, outline, polygon, rounded_rect, segment, solid,  # noqa: E402
                                  union, vgradient, person)

DARK = (60, 60, 60)
BLUE = [(0, (110, 170, 235, 1)), (1, (30, 90, 170, 1))]
GREEN = [(0, (130, 210, 90, 1)), (1, (40, 140, 30, 1))]
ORANGE = [(0, (255, 200, 90, 1)), (1, (225, 120, 10, 1))]
RED = [(0, (235, 80, 55, 1)), (1, (185, 20, 0, 1))]
FOLDER = [(0, (255, 225, 130, 1)), (1, (230, 170, 40, 1))]
TEAL = (32, 128, 120)
WHITE = (255, 255, 255)


def folder(c, x0=1, y0=3, x1=15, y1=14):
    c.fill(rounded_rect(x0, y0, x0 + 6, y0 + 3, 1, "tl tr"), solid(200, 140, 20))
    c.fill(rounded_rect(x0, y0 + 2, x1, y1, 1.2), vgradient(y0, y1, FOLDER))
    c.fill(outline(rounded_rect(x0, y0 + 2, x1, y1, 1.2), rounded_rect(x0 + 0.8, y0 + 2.8, x1 - 0.8, y1 - 0.8, 0.6)),
           solid(190, 130, 20))


def arrow_down(cx, top, bottom, width=3.2, head=4.4):
    return union(rounded_rect(cx - width / 2, top, cx + width / 2, bottom - head + 0.5, 0.6),
                 polygon([(cx - head, bottom - head), (cx + head, bottom - head), (cx, bottom)]))


def arrow_up(cx, top, bottom, width=3.2, head=4.4):
    return union(rounded_rect(cx - width / 2, top + head - 0.5, cx + width / 2, bottom, 0.6),
                 polygon([(cx - head, top + head), (cx + head, top + head), (cx, top)]))


def pause_bars():
    return union(rounded_rect(4, 3, 7, 13, 0.8), rounded_rect(9, 3, 12, 13, 0.8))


def play_triangle(x0=4, y0=2.5, x1=13.5, y1=13.5):
    return polygon([(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)])


def pencil():
    return polygon([(3, 13), (3.6, 10.4), (11.4, 2.6), (13.4, 4.6), (5.6, 12.4)])


def save(c, name):
    c.save(name)


def draw_actions():
    # Quit: the power sign in red.
    c = Canvas(16, 16)
    ring = outline(circle(8, 8.6, 6.4), circle(8, 8.6, 4.6))
    gap = polygon([(8, 8.6), (3.6, 0), (12.4, 0)])
    c.fill(lambda x, y: ring(x, y) and not gap(x, y), vgradient(1, 15, RED))
    c.fill(segment(8, 1.4, 8, 8.2, 1.9), vgradient(1, 15, RED))
    save(c, "actions/quit.png")

    # Open with shell: a window with an arrow leaving it.
    c = Canvas(16, 16)
    c.fill(outline(rounded_rect(1, 3, 13, 15, 1), rounded_rect(2.4, 5.5, 11.6, 13.6, 0.4)), solid(*DARK))
    c.fill(rounded_rect(1, 3, 13, 5.5, 1, "tl tr"), vgradient(3, 6, BLUE))
    c.fill(union(segment(7, 9, 14, 2, 1.8), polygon([(9.5, 1), (15, 1), (15, 6.5)])), vgradient(1, 10, GREEN))
    save(c, "actions/open")

    # Go to his location: a map pin.
    c = Canvas(16, 16)
    c.fill(union(circle(8, 6, 5), polygon([(3.6, 7.6), (12.4, 7.6), (8, 15.2)])), vgradient(1, 15, RED))
    c.fill(circle(8, 6, 2), solid(*WHITE))
    save(c, "actions/gotolocation.png")

    # Share on a social site: a blue square with a white "f"-like hook.
    c = Canvas(16, 16)
    c.fill(rounded_rect(1, 1, 15, 15, 2.5), vgradient(1, 15, BLUE))
    c.fill(union(segment(9.6, 6, 9.6, 15, 2.2), segment(7, 8.4, 12.6, 8.4, 1.8),
                 lambda x, y: outline(circle(12.6, 5.4, 3), circle(12.6, 5.4, 1.1))(x, y) and x < 12.6 and y < 5.4),
           solid(*WHITE))
    save(c, "actions/facebook")

    # Parent folder: a folder with an upward arrow.
    c = Canvas(16, 16)
    folder(c)
    c.fill(arrow_up(8, 4.5, 13, 2.4, 3.4), solid(*DARK))
    save(c, "actions/parentfolder")

    # Browse: an open folder and a magnifier.
    c = Canvas(16, 16)
    folder(c, 1, 2, 13, 12)
    c.fill(outline(circle(10, 10, 3.6), circle(10, 10, 2.3)), solid(*DARK))
    c.fill(circle(10, 10, 2.3), solid(200, 230, 255, 0.9))
    c.fill(segment(12.6, 12.6, 15, 15, 2.2), solid(*DARK))
    save(c, "actions/browse.png")

    # Rename: a pencil over a text line.
    c = Canvas(16, 16)
    c.fill(rounded_rect(1, 13.6, 15, 15, 0.6), solid(150, 150, 150))
    c.fill(pencil(), vgradient(2, 13, ORANGE))
    c.fill(polygon([(3, 13), (3.6, 10.4), (5.6, 12.4)]), solid(*DARK))
    save(c, "actions/rename.png")

    # Customize: a paint brush over a swatch.
    c = Canvas(16, 16)
    c.fill(rounded_rect(1, 9, 8, 15, 1), solid(110, 180, 60))
    c.fill(rounded_rect(5, 11, 12, 15, 1), solid(80, 140, 220))
    c.fill(segment(6, 9, 13.5, 1.5, 2.2), solid(150, 100, 50))
    c.fill(circle(5.6, 9.4, 2.2), solid(220, 60, 60))
    save(c, "actions/customize")

    # Start download: a green arrow down onto a tray.
    c = Canvas(16, 16)
    c.fill(arrow_down(8, 1, 12), vgradient(1, 12, GREEN))
    c.fill(rounded_rect(2, 13, 14, 15, 0.8), solid(*DARK))
    save(c, "actions/download")

    # Modify shared folder: a folder with a pencil.
    c = Canvas(16, 16)
    folder(c, 0.5, 2, 12.5, 12)
    c.fill(pencil(), vgradient(2, 13, BLUE))
    save(c, "actions/editfolder")

    # Set as folder thumbnail: a small picture on a folder.
    c = Canvas(16, 16)
    folder(c)
    c.fill(rounded_rect(6, 7, 14, 13, 0.6), solid(*WHITE))
    c.fill(rounded_rect(7, 8, 13, 12, 0.2), vgradient(8, 12, BLUE))
    c.fill(polygon([(7, 12), (9.5, 9), (12, 12)]), solid(60, 150, 50))
    save(c, "actions/setasfolderthumbnail")

    # Create a container: a folder with a green plus.
    c = Canvas(16, 16)
    folder(c, 0.5, 3, 12.5, 13)
    c.fill(union(rounded_rect(11, 8, 13.4, 16, 0.5), rounded_rect(8.2, 10.8, 16, 13.2, 0.5)), vgradient(8, 16, GREEN))
    save(c, "actions/createcontainer.png")

    # Upload files: a page with a blue arrow up.
    c = Canvas(16, 16)
    c.fill(polygon([(2, 1), (9, 1), (12, 4), (12, 15), (2, 15)]), solid(250, 250, 250))
    c.fill(outline(polygon([(2, 1), (9, 1), (12, 4), (12, 15), (2, 15)]),
                   polygon([(2.8, 1.8), (8.6, 1.8), (11.2, 4.4), (11.2, 14.2), (2.8, 14.2)])), solid(120, 120, 120))
    c.fill(arrow_up(11, 5, 15.5, 2.6, 3.8), vgradient(5, 16, BLUE))
    save(c, "actions/uploadobject")

    # Pause / resume, for uploads (blue) and downloads (green).
    for name, colours, shape in (("pauseupload", BLUE, pause_bars()), ("resumeupload", BLUE, play_triangle()),
                                 ("pausedownload", GREEN, pause_bars()), ("resumedownload", GREEN, play_triangle())):
        c = Canvas(16, 16)
        c.fill(shape, vgradient(2, 14, colours))
        save(c, "actions/" + name)

    # Play download: an orange disc with a white triangle.
    c = Canvas(16, 16)
    c.fill(circle(8, 8, 7.2), vgradient(1, 15, ORANGE))
    c.fill(play_triangle(6, 4.5, 12, 11.5), solid(*WHITE))
    save(c, "actions/play.png")

    # Shut down when done: a screen with the power sign; crossed out to cancel it.
    for name, crossed in (("shutdownatend.png", False), ("cancelshutdownatend.png", True)):
        c = Canvas(16, 16)
        c.fill(rounded_rect(1, 2, 15, 12, 1), solid(*DARK))
        c.fill(rounded_rect(2.2, 3.2, 13.8, 10.8, 0.4), vgradient(3, 11, BLUE))
        c.fill(rounded_rect(5, 13, 11, 15, 0.6), solid(*DARK))
        ring = outline(circle(8, 7.2, 2.8), circle(8, 7.2, 1.8))
        c.fill(lambda x, y: ring(x, y) and not (abs(x - 8) < 1.2 and y < 7.2), solid(*WHITE))
        c.fill(segment(8, 3.8, 8, 7, 1.0), solid(*WHITE))
        if crossed:
            c.fill(segment(2, 14, 14, 2, 2.2), vgradient(1, 15, RED))
        save(c, "actions/" + name)

    # Invite a user: a person with a green plus; accept: with a green tick.
    for name, mark in (("inviteuser.png", "plus"), ("acceptuser.png", "tick")):
        c = Canvas(16, 16)
        head, body = person(6.5, 1.5, 1.05)
        c.fill(union(head, body), vgradient(1, 14, BLUE))
        if mark == "plus":
            c.fill(union(rounded_rect(11.6, 8, 13.8, 16, 0.5), rounded_rect(8.7, 10.9, 16, 13.1, 0.5)),
                   vgradient(8, 16, GREEN))
        else:
            c.fill(union(segment(9, 12, 11, 14.4, 2.0), segment(11, 14.4, 15.2, 8.6, 2.0)), vgradient(8, 16, GREEN))
        save(c, "actions/" + name)

    # Send message: a speech bubble.
    c = Canvas(16, 16)
    c.fill(union(rounded_rect(1, 2, 15, 11, 2.5), polygon([(4, 10), (8, 10), (3, 15)])), vgradient(2, 15, BLUE))
    for y in (5, 7.6):
        c.fill(rounded_rect(4, y - 0.6, 12, y + 0.6, 0.5), solid(*WHITE))
    save(c, "actions/sendmessage.png")

    # Edit my details: a person with a pencil; edit details: a card with a pencil.
    c = Canvas(16, 16)
    head, body = person(6, 1.5, 1.0)
    c.fill(union(head, body), vgradient(1, 14, GREEN))
    c.fill(polygon([(8, 15), (8.5, 12.6), (13.4, 7.7), (15.3, 9.6), (10.4, 14.5)]), vgradient(7, 15, ORANGE))
    save(c, "actions/editmydetails")
    c = Canvas(16, 16)
    c.fill(rounded_rect(1, 3, 13, 13, 1), solid(245, 245, 245))
    c.fill(outline(rounded_rect(1, 3, 13, 13, 1), rounded_rect(1.8, 3.8, 12.2, 12.2, 0.5)), solid(130, 130, 130))
    for y in (6, 8.4, 10.8):
        c.fill(rounded_rect(3, y - 0.5, 9, y + 0.5, 0.4), solid(150, 150, 150))
    c.fill(polygon([(8, 15), (8.5, 12.6), (13.4, 7.7), (15.3, 9.6), (10.4, 14.5)]), vgradient(7, 15, ORANGE))
    save(c, "actions/editdetails.png")

    # Downloads folder for the main window's bar, 32x32: a folder with a green arrow.
    c = Canvas(32, 32)
    c.fill(rounded_rect(2, 6, 14, 12, 2, "tl tr"), solid(200, 140, 20))
    c.fill(rounded_rect(2, 9, 30, 28, 2.4), vgradient(9, 28, FOLDER))
    c.fill(outline(rounded_rect(2, 9, 30, 28, 2.4), rounded_rect(3.4, 10.4, 28.6, 26.6, 1.4)), solid(190, 130, 20))
    c.fill(arrow_down(16, 2, 24, 6, 8), vgradient(2, 24, GREEN))
    save(c, "largeactions/downloads")


def weave(c, disc_colour, thread_colour):
    c.fill(circle(8, 8, 7.3), solid(*disc_colour))
    threads = union(*(rounded_rect(k - 0.9, 2, k + 0.9, 14, 0.4) for k in (5.5, 10.5)),
                    *(rounded_rect(2, k - 0.9, 14, k + 0.9, 0.4) for k in (5.5, 10.5)))
    c.fill(lambda x, y: threads(x, y) and circle(8, 8, 6.2)(x, y), solid(*thread_colour))


def draw_tray():
    # Signed out: the weave of the opened picture in greys.
    c = Canvas(16, 16)
    weave(c, (150, 150, 150), (235, 235, 235))
    save(c, "tray/closed_16x16.png")
    # Away: the weave in teal under an orange moon.
    c = Canvas(16, 16)
    weave(c, TEAL, (250, 250, 245))
    moon = lambda x, y: circle(12, 4, 4)(x, y) and not circle(14, 2.6, 3.2)(x, y)
    c.fill(moon, vgradient(0, 8, ORANGE))
    save(c, "tray/away_16x16.png")
    # Badges, drawn over the icon: a bubble in the lower right corner, red for a private
    # message and blue for a public one; transparent elsewhere.
    for name, colours in (("privatemsg_16x16.png", RED), ("publicmsg_16x16.png", BLUE)):
        c = Canvas(16, 16)
        c.fill(union(rounded_rect(6, 6.5, 16, 13.5, 2.2), polygon([(8, 12.5), (11, 12.5), (7.5, 16)])), solid(*WHITE))
        c.fill(union(rounded_rect(7, 7.5, 15, 12.5, 1.6), polygon([(9, 12), (11, 12), (8.4, 14.8)])),
               vgradient(7, 15, colours))
        for x in (9, 11, 13):
            c.fill(circle(x, 10, 0.75), solid(*WHITE))
        save(c, "tray/" + name)


if __name__ == "__main__":
    draw_actions()
    draw_tray()
