// rawpicture <picture.png> <output>: writes the picture as the PNG reader decodes it, in
// the form readPicture() takes back without any image reader (core/pngpicture).
#include "core/rawpicture.h"

#include <QFile>
#include <QImageReader>

#include <QtEndian>

#include <cstdio>

namespace {
// Whether the PNG file names its resolution (a "pHYs" chunk): without one the reader
// gives the default of wherever it runs, which the program's may differ from.
bool namesResolution(const QByteArray &png)
{
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "pHYs")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        at += 12 + qsizetype(length);
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rawpicture <picture.png> <output>\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "rawpicture: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    const bool resolution = in.open(QIODevice::ReadOnly) && namesResolution(in.readAll());
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(rawPicture(image, resolution)) < 0) {
        std::fprintf(stderr, "rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
