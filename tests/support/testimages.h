#pragma once
#include <QByteArray>
#include <QColor>
#include <QImage>

class QWidget;

namespace TestImages {
// The bytes of a square PNG of one colour, as a file or a download hands them over.
QByteArray png(const QColor &colour, int size);
// What a widget and its children paint over a background of this colour.
QImage render(QWidget *widget, const QColor &background);
}
