/*
 * Lets the user pick a colour and shows it as a disc on the button's icon. A click or the shortcut
 * triggers the default action, which opens the colour dialog; setColor() then stores a changed
 * colour, redraws the icon and emits colorChanged().
 */
#include "widgets/wcolorbutton.h"

#include "core/pngpicture.h"

#include <QAction>
#include <QColorDialog>
#include <QKeySequence>
#include <QPainter>

WColorButton::WColorButton(QWidget *parent)
    : QToolButton(parent)
{
    const QKeySequence sequence(QStringLiteral("Ctrl+F"));
    auto *action = new QAction(tr("Text color (%1)").arg(sequence.toString(QKeySequence::PortableText)), this);
    action->setShortcut(sequence);
    connect(action, &QAction::triggered, this, &WColorButton::chooseColor);
    // Must come before updateIcon(), which puts the picture on the default action.
    setDefaultAction(action);
    mColor = Qt::black;
    updateIcon();
}

void WColorButton::setColor(const QColor &color)
{
    if (color == mColor)
        return;
    mColor = color;
    updateIcon();
    emit colorChanged();
}

void WColorButton::chooseColor()
{
    const QColor color = QColorDialog::getColor(mColor, parentWidget());
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (color.isValid())
        setColor(color);
}

void WColorButton::updateIcon()
{
    QPixmap picture = pngPixmap(QStringLiteral(":/icons/colorpicker"));
    if (picture.isNull())
        return;
    // Serves as both offset and diameter: a picture 32 wide gives 16, a disc from 15.5 to 31.5.
    const int h = picture.width() / 2;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(mColor);
    painter.setPen(QColor(128, 128, 128, 255));
    painter.drawEllipse(QRectF(h - 1, h - 1, h, h).translated(0.5, 0.5));
    painter.end();
    if (defaultAction())
        defaultAction()->setIcon(QIcon(picture));
}
