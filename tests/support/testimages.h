#pragma once
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace TestImages {
// The bytes of a square PNG of one colour, as a file or a download hands them over.
QByteArray png(const QColor &colour, int size);
// An image in a format ("PNG", "JPEG"), at a quality (-1: the writer's default).
QByteArray encode(const QImage &image, const char *format, int quality = -1);
// Pixels that do not compress: files of a wanted size come from few of them.
QImage noise(const QSize &size, quint32 seed = 1);
// The PNG grown to exactly `size` bytes by a text chunk before its end; empty when it
// is already larger.
QByteArray padPng(const QByteArray &png, qsizetype size);
// An animated GIF of `frames` frames (two colours, drawn without compression) grown to
// exactly `size` bytes by comment blocks; empty when that size cannot hold it.
QByteArray animatedGif(const QSize &size, int frames, qsizetype bytes);
// A GIF of one frame without a delay: a still picture.
QByteArray stillGif(const QSize &size);
// Whether this process has loaded an image-format plugin: reading a picture or an icon by
// its file name alone loads them all, with the libraries behind them.
bool imagePluginLoaded();
}
