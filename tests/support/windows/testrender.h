#pragma once
#include <QColor>
#include <QImage>

class QWidget;

namespace TestRender {
// What a widget and its children paint over a background of this colour.
QImage render(QWidget *widget, const QColor &background);
}
