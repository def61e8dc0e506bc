/*
 * DrawChildren without DrawWindowBackground leaves the given colour visible wherever the widget
 * paints nothing itself.
 */
#include "testrender.h"

#include <QWidget>

QImage TestRender::render(QWidget *widget, const QColor &background)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
