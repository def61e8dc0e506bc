#pragma once
#include <QByteArray>
#include <QImage>

// A picture kept decoded: a QImage's size, format, resolution, colour table and pixels as
// bytes, read back without any image reader. The pictures the start shows are kept so
// beside their PNG files (":/raw/<path below resources>", see readPicture): the first
// picture read through Qt's image readers lists and inspects every image-format plugin.
// Without a resolution, the image read back keeps the default one of where it is read.
QByteArray rawPicture(const QImage &image, bool withResolution = true);
// Null unless the bytes are one whole raw picture.
QImage fromRawPicture(const QByteArray &bytes);
