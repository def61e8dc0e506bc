/*
 * Paints a vertical gradient computed from the widget's current rectangle on each paint, so that
 * it spans the full height after a resize.
 */
#include "profiles/ui/wgradbg.h"

#include <QLinearGradient>
#include <QPainter>

WGradBg::WGradBg(QWidget *parent)
    : QWidget(parent)
{ }

void WGradBg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, rect().bottom(), 0, rect().top());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(242, 242, 242, 255));
    painter.fillRect(rect(), gradient);
}
