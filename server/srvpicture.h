#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// A small picture drawn by the server itself and written as PNG. The server has no
// fonts (it links no Qt Gui): text is drawn from a 5 x 7 dot font of its own, printable
// ASCII; any other character shows as "?".
class SrvPicture
{
public:
    SrvPicture(int width, int height, uint32_t rgba);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void fill(int x, int y, int width, int height, uint32_t rgba);
    // Clears the pixels outside a quarter circle of this radius at the bottom-left corner.
    void roundBottomLeft(int radius);
    void drawText(int x, int y, const QString &text, int scale, uint32_t rgba);
    QByteArray png() const;

    // The size text takes at a scale: each dot is scale x scale pixels.
    static int textWidth(const QString &text, int scale);
    static int textHeight(int scale) { return 7 * scale; }

private:
    int mWidth;
    int mHeight;
    QVector<uint32_t> mPixels;
};
