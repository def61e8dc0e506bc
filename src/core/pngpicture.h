#pragma once
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QString>

#include <functional>

// Our own PNG pictures, read as PNG. A picture or icon made from a file name alone first
// asks every image-format plugin whether it knows the file, which loads them all (and
// the libraries behind them) before the first window: time the start does not need.
QPixmap pngPixmap(const QString &fileName);
// The picture as pngPixmap reads it, as an image: a picture of the resources that is kept
// decoded (core/rawpicture) is taken as it is, without any image reader.
QImage readPicture(const QString &fileName);
QIcon pngIcon(const QString &fileName);
// The picture greyed and lightened against the window colour, as a disabled icon is drawn.
// Done here rather than through QIcon::Disabled: a disabled icon is greyed by the Widgets
// style, which the logic does not have.
QPixmap greyedPixmap(const QPixmap &pixmap);
// An icon drawn by `make` when it is first drawn or asked about: for icons a start shows
// no window of, yet hands to its actions.
QIcon iconWhenDrawn(std::function<QIcon()> make);

// An icon engine that hands every drawing and every question to an icon it makes when
// first asked (icon()): the plain icon's own doing then (sizes, the disabled look).
class KDeferredIconEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

protected:
    virtual QIcon &icon() = 0;
};
