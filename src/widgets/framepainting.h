#pragma once
#include <QRect>
#include <QSize>

class QPainter;

// Width of the drop shadow around a frameless window's painted frame: the title bar and the
// resize borders sit inside it.
constexpr int kFrameShadow = 3;

// The painting of the frameless windows' frame. The rounded outlines are antialiased only
// at their corners: between them their pixels are whole rows and columns, drawn as
// rectangles of the same brushes, which gives the same pixels for a fraction of the work.

// True when the painter's pixels are the device's own, at most moved by whole pixels. Only
// then are the pieces' plain fills the pixels of the outlines drawn whole: on a scaled
// screen (a device pixel ratio other than 1) the outlines land elsewhere in the device's
// pixels, so the frame and the panels are drawn whole there.
bool paintsDevicePixels(const QPainter *painter);

// The window's rounded frame, its fill and its drop shadow (only an edge when maximized);
// the fill keeps out of the covered area, which the window paints opaque, edge included.
void paintFrame(QPainter *painter, const QRect &window, const QRect &covered, bool maximized);

// The top of a title bar of the given size: a light highlight, the window's edge and a
// light line inside it.
void paintTitleBarTop(QPainter *painter, const QSize &bar);
