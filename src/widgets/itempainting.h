#pragma once
#include "core/picturefit.h"

class QColor;
class QIcon;
class QPainter;
class QRect;
class QString;
class QStyleOption;

// The program's own look for items and pictures: free functions without state that leave
// the painter as they found it.

// Background of a selected, hovered or pressed item; nothing for any other state.
void paintItemBackground(QPainter *painter, const QStyleOption &option, bool rounded);

// The network tree's glossy background of a selected, hovered or pressed row; selected rows
// stay orange whether or not the view has the focus.
void paintGlossyItemBackground(QPainter *painter, const QStyleOption &option);

// A translucent reddish box over a drop target.
void paintDropHighlight(QPainter *painter, const QStyleOption &option);

// The rounded white frame of a flat field, darker while the option is On (focused).
void paintFieldFrame(QPainter *painter, const QStyleOption &option);

// A glossy progress bar; colour is Qt::blue, Qt::red or Qt::green (any other gives the
// fill no colours of its own). A fraction of 0 still fills a one-pixel sliver.
void paintProgressBar(QPainter *painter, const QRect &rect, double fraction, const QColor &colour);

// frameImage, which users' pictures need without any window, is in core/picturefit.h.

// Adds every image of a multi-image file (an icon file of several sizes) to the icon.
void addIconImages(QIcon &icon, const QString &fileName);
