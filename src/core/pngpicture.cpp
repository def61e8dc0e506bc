/*
 * Reads PNG pictures and builds icons from them late. An icon holds an engine with a function
 * instead of a picture; the first drawing or query passes through icon(), which runs that function
 * once and keeps the result for later calls. File icons end in readPicture by way of pngPixmap: it
 * tries a decoded copy in the resources, then decodes the PNG. Greying stands apart and works on
 * pixels already loaded.
 */
#include "core/pngpicture.h"

#include "core/rawpicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QResource>

namespace {

// An icon made when first drawn or asked about: read from its file, as an icon made from a
// file name is, but read as PNG; or drawn by the function given. Everything else is the
// plain icon's own doing (sizes, the disabled look).
class PngIconEngine : public KDeferredIconEngine
{
public:
    explicit PngIconEngine(const QString &fileName)
        : mMake([fileName] {
            const QPixmap pixmap = pngPixmap(fileName);
            return pixmap.isNull() ? QIcon() : QIcon(pixmap);
        })
    { }
    explicit PngIconEngine(std::function<QIcon()> make)
        : mMake(std::move(make))
    { }

    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("PngIconEngine"); }
    // A copy taken before the first use runs the function for itself; a later one carries the
    // finished icon along.
    QIconEngine *clone() const override { return new PngIconEngine(*this); }

protected:
    QIcon &icon() override
    {
        // The flag, not the icon, records the attempt: a function that returned a null icon, for a
        // missing file say, is not run again on each repaint.
        if (!mRead) {
            mRead = true;
            mIcon = mMake();
        }
        return mIcon;
    }

private:
    std::function<QIcon()> mMake;
    QIcon mIcon;
    bool mRead = false;
};

} // namespace

void KDeferredIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap KDeferredIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap KDeferredIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return icon().pixmap(size, scale, mode, state);
}

QSize KDeferredIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QList<QSize> KDeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QImage readPicture(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String(":/"))) {
        // ":/tray/a.png" loses its first two characters and is looked up as ":/raw/tray/a.png".
        // The bytes are wrapped without a copy, so a compressed entry, whose data is not the
        // picture itself, has to go to the PNG reader below.
        const QResource raw(QStringLiteral(":/raw/") + QStringView(fileName).mid(2));
        if (raw.isValid() && raw.compressionAlgorithm() == QResource::NoCompression) {
            const QImage image =
                fromRawPicture(QByteArray::fromRawData(reinterpret_cast<const char *>(raw.data()), raw.size()));
            if (!image.isNull())
                return image;
        }
    }
    // A missing picture reads as none, quietly, as a pixmap made from its name does.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&file, "png");
    // With detection on, the reader could try other formats when the content is not PNG; off, such
    // a file gives a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap pngPixmap(const QString &fileName)
{
    return QPixmap::fromImage(readPicture(fileName));
}

QIcon pngIcon(const QString &fileName)
{
    return QIcon(new PngIconEngine(fileName));
}

QIcon iconWhenDrawn(std::function<QIcon()> make)
{
    return QIcon(new PngIconEngine(std::move(make)));
}

QPixmap greyedPixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    // Gives one QRgb per pixel, as the loop below casts, with colours not multiplied by alpha.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // A colour table from black through the disabled window colour to white.
    const QColor window = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Window);
    const int red = window.red();
    const int green = window.green();
    const int blue = window.blue();
    uchar reds[256];
    uchar greens[256];
    uchar blues[256];
    for (int i = 0; i < 128; ++i) {
        reds[i] = uchar((red * (i << 1)) >> 8);
        greens[i] = uchar((green * (i << 1)) >> 8);
        blues[i] = uchar((blue * (i << 1)) >> 8);
        reds[i + 128] = uchar(qMin(red + (i << 1), 255));
        greens[i + 128] = uchar(qMin(green + (i << 1), 255));
        blues[i + 128] = uchar(qMin(blue + (i << 1), 255));
    }
    int intensity = (77 * red + 150 * green + 28 * blue) / 255;
    // A strongly coloured window shifts the table dark, a dark one light: more contrast.
    const int factor = 191;
    if ((red - factor > green && red - factor > blue) || (green - factor > red && green - factor > blue)
        || (blue - factor > red && blue - factor > green))
        intensity = qMin(255, intensity + 91);
    else if (intensity <= 128)
        intensity -= 51;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Stays inside the tables: intensity runs from -51 to 255, so the index runs from 45
            // to 232. For a window of 240, 240, 240 intensity is 240: black gets index 50 and
            // becomes 93, white gets 135 and becomes 254.
            const uint index = uint(qGray(pixel) / 3 + (130 - intensity / 3));
            line[x] = qRgba(reds[index], greens[index], blues[index], qAlpha(pixel));
        }
    }
    QPixmap greyed = QPixmap::fromImage(image);
    greyed.setDevicePixelRatio(pixmap.devicePixelRatio());
    return greyed;
}
