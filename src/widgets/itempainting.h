#pragma once
#include <QImage>
#include <QSize>

class QPainter;
class QStyleOption;

// The program's own look for items and pictures: free functions without state that leave
// the painter as they found it.

// Background of a selected, hovered or pressed item; nothing for any other state.
void paintItemBackground(QPainter *painter, const QStyleOption &option, bool rounded);

// A picture in one of the label frame styles: 0 plain, 1 photo frame with a shadow, 2 and
// 3 a tile with rounded corners on the avatar background. For styles 0 and 1 a valid
// maximum size bounds the result.
QImage frameImage(const QImage &picture, qint32 style, const QSize &maximumSize);
