/*
 * Sets up a fixed tool bar with small icons, paints its background itself, and can exchange the
 * tail of its actions while the front stays.
 */
#include "widgets/wtoolbar.h"

#include <QLabel>
#include <QPainter>

WToolBar::WToolBar(QWidget *parent)
    : WToolBar(Qt::ToolButtonTextBesideIcon, parent)
{ }

WToolBar::WToolBar(Qt::ToolButtonStyle style, QWidget *parent)
    : QToolBar(parent)
{
    setIconSize(QSize(16, 16));
    setMovable(false);
    setToolButtonStyle(style);
}

void WToolBar::addSpace()
{
    addWidget(new QLabel(QStringLiteral(" "), this));
}

// Removes from the end back to the separator: A, B, separator, X with Z as the new action becomes
// A, B, separator, Z. A separator that is not in the bar stops nothing, so the whole bar is
// emptied first. Removed actions are not deleted.
void WToolBar::replaceActionsAfter(QAction *separator, const QList<QAction *> &actions)
{
    const QList<QAction *> shown = this->actions();
    for (qsizetype i = shown.size() - 1; i >= 0 && shown.at(i) != separator; --i)
        removeAction(shown.at(i));
    removeAction(separator);
    addAction(separator);
    addActions(actions);
}

void WToolBar::paintEvent(QPaintEvent *)

{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(232, 232, 232));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(200, 200, 200));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
