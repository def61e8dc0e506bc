#include "core/picturefit.h"

#include "core/pngpicture.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// The coverage of the avatar's rounded corners in an image of one size: the alpha of each
// pixel. Made anew each time: kept, it held heap pages the start needs for more.
QImage roundedMask(const QSize &size)
{
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 79.5, 79.5), 5.5, 5.5);
    p.end();
    return mask;
}

// x's four channels times a / 255, rounded as the raster painter rounds them.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// The picture cut to the rounded mask and laid over the tile. A picture already in 32 bits a
// pixel is done in one pass with no painter: the same pixels as drawing the mask over the
// picture (destination in) and the picture over the tile (source over). Other pictures keep
// the painters: their conversion gives pixels of its own.
QImage roundedOnTile(QImage picture, const QImage &tile)
{
    const QImage mask = roundedMask(picture.size());
    const bool opaque = picture.format() == QImage::Format_RGB32;
    if (!opaque && picture.format() != QImage::Format_ARGB32_Premultiplied) {
        QImage cut = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&cut);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        QImage result = tile;
        QPainter p(&result);
        p.drawImage(0, 0, cut);
        p.end();
        return result;
    }
    QImage result = tile;
    const int width = qMin(picture.width(), result.width());
    const int height = qMin(picture.height(), result.height());
    const quint32 filled = opaque ? 0xff000000u : 0u;
    const uchar *from = picture.constBits();
    const uchar *cover = mask.constBits();
    uchar *to = result.bits();
    for (int y = 0; y < height; ++y) {
        const auto *source = reinterpret_cast<const quint32 *>(from + y * picture.bytesPerLine());
        const auto *coverage = reinterpret_cast<const quint32 *>(cover + y * mask.bytesPerLine());
        auto *target = reinterpret_cast<quint32 *>(to + y * result.bytesPerLine());
        for (int x = 0; x < width; ++x) {
            // Most of the tile is wholly in or wholly out of the mask.
            const quint32 c = coverage[x] >> 24;
            if (c == 0)
                continue;
            quint32 cut = source[x] | filled;
            if (c != 255)
                cut = byteMul(cut, c);
            const quint32 alpha = cut >> 24;
            if (alpha == 255)
                target[x] = cut;
            else if (alpha != 0)
                target[x] = cut + byteMul(target[x], 255 - alpha);
        }
    }
    return result;
}

} // namespace

QImage frameImage(const QImage &picture, qint32 style, const QSize &maximumSize)
{
    if (picture.isNull())
        return picture;
    if (style == 2 || style == 3) {
        // Read as the PNG it is, once: a picture loaded by name alone, or with a format the
        // reader may detect again, first asks every image-format plugin (and loads them all).
        static const QImage tile =
            readPicture(QStringLiteral(":/avatars/background")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (tile.isNull())
            return picture;
        return roundedOnTile(picture.scaled(tile.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation),
                             tile);
    }

    const QSize extra = style == 1 ? QSize(8, 8) : QSize(0, 0);
    const QPoint offset = style == 1 ? QPoint(3, 3) : QPoint(0, 0);
    QImage image = picture;
    if (maximumSize.isValid()) {
        const QSize room = maximumSize - extra;
        if (image.width() > room.width() || image.height() > room.height())
            image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage result(image.size() + extra, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter p(&result);
    if (style == 1) {
        const int w = result.width();
        const int h = result.height();
        p.setPen(QColor(140, 140, 140));
        p.setBrush(Qt::white);
        p.drawRect(0, 0, w - 3, h - 3);
        p.setPen(QColor(0, 0, 0, 64));
        p.drawLine(2, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, 2, w - 2, h - 3);
        p.setPen(QColor(0, 0, 0, 32));
        p.drawLine(3, h - 1, w - 3, h - 1);
        p.drawLine(w - 1, 3, w - 1, h - 3);
    }
    p.drawImage(offset, image);
    p.end();
    return result;
}

QImage fitImage(const QImage &source, int w, int h, int style)
{
    if (source.isNull())
        return source;
    QImage image = source;
    if ((image.width() != w || image.height() != h) && style != 1 && w > 0 && h > 0) {
        if (image.width() > w || image.height() > h) {
            int cropWidth = image.width();
            int cropHeight = image.height();
            if (image.width() > image.height()) {
                const double f = double(image.height()) / h;
                cropWidth = int(w * f);
            } else {
                const double f = double(image.width()) / w;
                cropHeight = int(h * f);
            }
            // A target of other proportions than the picture's never reads past its edges.
            cropWidth = qMin(cropWidth, image.width());
            cropHeight = qMin(cropHeight, image.height());
            const int left = qMax(0, (image.width() - cropWidth) / 2);
            const int top = qMax(0, (image.height() - cropHeight) / 2);
            image = image.copy(left, top, cropWidth, cropHeight)
                        .scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } else if (style != 0) {
            QImage canvas(w, h, QImage::Format_ARGB32);
            canvas.fill(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
            QPainter painter(&canvas);
            painter.drawImage((w - image.width()) / 2, (h - image.height()) / 2, image);
            painter.end();
            image = canvas;
        }
    }
    if (style != 0 && !image.isNull())
        image = frameImage(image, style, QSize(w, h));
    return image;
}

QImage fitImage(const QImage &image, const QSize &size, int style)
{
    return fitImage(image, size.width(), size.height(), style);
}

QImage fitImage(const QImage &image, const QRect &rect, int style)
{
    return fitImage(image, rect.width(), rect.height(), style);
}

QPixmap fitPixmap(const QPixmap &pixmap, int width, int height, int style)
{
    if (pixmap.isNull())
        return pixmap;
    return QPixmap::fromImage(fitImage(pixmap.toImage(), width, height, style));
}

QPixmap fitPixmap(const QPixmap &pixmap, const QSize &size, int style)
{
    return fitPixmap(pixmap, size.width(), size.height(), style);
}

QPixmap fitPixmap(const QPixmap &pixmap, const QRect &rect, int style)
{
    return fitPixmap(pixmap, rect.width(), rect.height(), style);
}
