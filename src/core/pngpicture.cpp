#include "core/pngpicture.h"

#include "core/rawpicture.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QResource>

namespace {

// An icon made when first drawn or asked about: read from its file, as an icon made from a
// file name is, but read as PNG; or drawn by the function given. Everything else is the
// plain icon's own doing (sizes, the disabled look).
class PngIconEngine : public QIconEngine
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

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("PngIconEngine"); }
    QIconEngine *clone() const override { return new PngIconEngine(*this); }

private:
    QIcon &icon()
    {
        if (!mRead) {
            mRead = true;
            mIcon = mMake();
        }
        return mIcon;
    }

    std::function<QIcon()> mMake;
    QIcon mIcon;
    bool mRead = false;
};

} // namespace

QImage readPicture(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String(":/"))) {
        const QResource raw(QStringLiteral(":/raw/") + QStringView(fileName).mid(2));
        if (raw.isValid() && raw.compressionAlgorithm() == QResource::NoCompression) {
            const QImage image =
                fromRawPicture(QByteArray::fromRawData(reinterpret_cast<const char *>(raw.data()), raw.size()));
            if (!image.isNull())
                return image;
        }
    }
    QImageReader reader(fileName, "png");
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
