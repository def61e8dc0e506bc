#pragma once
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>

// Pictures fitted and framed for the labels and items that show them. Below the windows:
// users and communities fit their pictures without one.

// A picture in one of the label frame styles: 0 plain, 1 photo frame with a shadow, 2 and
// 3 a tile with rounded corners on the avatar background. For styles 0 and 1 a valid
// maximum size bounds the result.
QImage frameImage(const QImage &picture, qint32 style, const QSize &maximumSize);

// Fits a picture to a target for a frame style: a picture larger than the target on
// either side is cropped centrally to the target's proportions and scaled to it, a
// smaller one is centred on a canvas of the target's size (not for style 0), then the
// frame style is applied. Style 1 neither crops nor centres.
QImage fitImage(const QImage &image, int width, int height, int style);
QImage fitImage(const QImage &image, const QSize &size, int style);
QImage fitImage(const QImage &image, const QRect &rect, int style);
QPixmap fitPixmap(const QPixmap &pixmap, int width, int height, int style);
QPixmap fitPixmap(const QPixmap &pixmap, const QSize &size, int style);
QPixmap fitPixmap(const QPixmap &pixmap, const QRect &rect, int style);
