#pragma once
#include <QRect>
#include <QSize>

class QPainter;

// The painting of the frameless windows' frame. The rounded outlines are antialiased only
// at their corners: between them their pixels are whole rows and columns, drawn as
// rectangles of the same brushes, which gives the same pixels for a fraction of the work.

// The window's rounded frame, its fill and its drop shadow (only an edge when maximized);
// the fill keeps out of the covered area, which the window paints opaque, edge included.
void paintFrame(QPainter *painter, const QRect &window, const QRect &covered, bool maximized);

// The top of a title bar of the given size: a light highlight, the window's edge and a
// light line inside it.
void paintTitleBarTop(QPainter *painter, const QSize &bar);
