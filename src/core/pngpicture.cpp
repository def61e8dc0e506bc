#include "core/pngpicture.h"

#include <QImageReader>

QPixmap pngPixmap(const QString &fileName)
{
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon pngIcon(const QString &fileName)
{
    const QPixmap pixmap = pngPixmap(fileName);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
