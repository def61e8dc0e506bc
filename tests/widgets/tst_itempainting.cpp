/*
 * Drives the painting, framing, fitting, raw picture, icon and greying functions through Qt Test
 * and judges them by the pixels they leave in small images. Painted backgrounds are sampled at
 * chosen points against fixed colours, while framing and fitting are compared pixel by pixel with
 * slower reference versions kept here. Where a slot has a partner ending in _data, that one runs
 * first and the slot then runs once for each row it added. A failed check returns from the slot at
 * once, so anything global that a slot changes has to be put back before its checks.
 */
#include "core/pngpicture.h"
#include "core/rawpicture.h"
#include "testimages.h"
#include "widgets/itempainting.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QImageReader>
#include <QPixmapCache>
#include <QPainter>
#include <QRandomGenerator>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
using State = QStyle::State;

// The default fill is a dark colour that none of the expected backgrounds use, so a pixel still
// holding it was not painted. Every pixel is set, since a new QImage starts with undefined
// contents.
QImage canvas(int w, int h, const QColor &fill = QColor(10, 20, 30))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Without a position the option stays Invalid, as the tests of a lone item use it; the row test
// passes Beginning, Middle and End.
QStyleOptionViewItem itemOption(const QRect &rect, State state,
                                QStyleOptionViewItem::ViewItemPosition position = QStyleOptionViewItem::Invalid)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = state;
    option.viewItemPosition = position;
    return option;
}

// Close enough for a gradient sampled between its stops.
bool near(QRgb pixel, const QColor &expected, int tolerance = 6)
{
    // Each channel is judged by itself and alpha is left out. A tolerance of 0 asks for the exact
    // colour. Negated, the test means that at least one channel is further away than the
    // tolerance.
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
        && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// The framing as first written, with a mask image, a painter composite and two image draws:
// the faster framing must give the very same images.
QImage referenceFrameImage(const QImage &picture, qint32 style, const QSize &maximumSize)
{
    // Styles 2 and 3 have a reference here. A null picture or another style goes to frameImage
    // itself, so with style 1 a comparison tests the fitting around the framing and not the
    // framing.
    if (picture.isNull() || (style != 2 && style != 3))
        return frameImage(picture, style, maximumSize);
    QImage background =
        readPicture(QStringLiteral(":/avatars/background")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Expanding makes the picture cover the tile in both directions and overhang in one if its
    // shape differs: 120x90 on an 81x81 tile becomes 108x81. It is later drawn from the top left
    // corner, so the overhang falls off at the right or the bottom.
    QImage scaled = picture.scaled(background.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(scaled.size(), QImage::Format_ARGB32_Premultiplied);
    // What the rounded rectangle does not cover must have alpha 0, because that alpha decides
    // which parts of the picture survive.
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The rectangle runs from 0.5 to 80 in both directions. Antialiasing therefore covers row
        // and column 0 by half, and row and column 80 not at all, where the tile shows through.
        p.drawRoundedRect(QRectF(0.5, 0.5, 79.5, 79.5), 5.5, 5.5);
    }
    {
        QPainter p(&scaled);
        // DestinationIn keeps the picture's own pixels and multiplies them by the mask's alpha.
        // The mask's white is never seen.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    QPainter p(&background);
    p.drawImage(0, 0, scaled);
    // The painter is ended while the image it draws on is still in place, before that image is
    // handed out.
    p.end();
    return background;
}

// Fitting as first written, framing with the framing above.
QImage referenceFitImage(const QImage &source, const QSize &size, int style)
{
    const int w = size.width();
    const int h = size.height();
    QImage image = source;
    // Style 1 is not fitted here; its target goes on to frameImage as the maximum size. An empty
    // target is left alone as well, which also keeps the divisions below from dividing by zero.
    if ((image.width() != w || image.height() != h) && style != 1 && w > 0 && h > 0) {
        // Being too large in one direction is enough to be cropped and scaled, even if the other
        // direction would fit.
        if (image.width() > w || image.height() > h) {
            int cropWidth = image.width();
            int cropHeight = image.height();
            // The longer side is cut to the target's shape: 300x300 into 60x40 keeps int(40 * 300
            // / 60) = 200 rows, and the 300x200 piece scales to exactly 60x40.
            if (image.width() > image.height())
                cropWidth = int(w * (double(image.height()) / h));
            else
                cropHeight = int(h * (double(image.width()) / w));
            // The cut can come out longer than the picture: 120x90 into 60x40 asks for 60 * 90 /
            // 40 = 135 columns and gets the 120 there are. The whole picture is then scaled with
            // its shape kept, to 53x40, so the result may be smaller than the target.
            cropWidth = qMin(cropWidth, image.width());
            cropHeight = qMin(cropHeight, image.height());
            // The piece is taken from the middle; with an odd remainder the extra pixel is lost at
            // the right or the bottom.
            const int left = qMax(0, (image.width() - cropWidth) / 2);
            const int top = qMax(0, (image.height() - cropHeight) / 2);
            image = image.copy(left, top, cropWidth, cropHeight)
                        .scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } else if (style != 0) {
            // A picture that fits is not enlarged but centred on the window colour: 40x40 in 81x81
            // starts at (81 - 40) / 2 = 20 and leaves 21 pixels on the far side. With style 0 it
            // keeps its own size and gets no border.
            QImage canvas(w, h, QImage::Format_ARGB32);
            canvas.fill(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
            QPainter painter(&canvas);
            painter.drawImage((w - image.width()) / 2, (h - image.height()) / 2, image);
            painter.end();
            image = canvas;
        }
    }
    // The framing comes last, on the picture already fitted, so with styles 2 and 3 the result
    // takes the tile's size whatever target was asked for.
    if (style != 0 && !image.isNull())
        image = referenceFrameImage(image, style, size);
    return image;
}

// Noise of every colour and alpha, then held in the format asked (opaque formats drop the alpha).
QImage noise(const QSize &size, QImage::Format format, quint32 seed)
{
    // A fixed seed gives the same pixels on every run, so a failing row can be run again by
    // itself.
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Whole 32-bit pixels can be written through this pointer because the image is still
        // ARGB32 here; the conversion to the wanted format follows once all lines are filled.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            quint32 pixel = random.generate();
            // Whole and no alpha are the common cases: a third of the pixels each.
            const int kind = int(pixel % 3);
            // The remaining third keeps its random alpha. Pixels made clear keep their random
            // colour below alpha 0, which puts to the test code that mixes in colour without
            // regard to alpha.
            if (kind == 0)
                pixel |= 0xff000000u;
            else if (kind == 1)
                pixel &= 0x00ffffffu;
            line[x] = pixel;
        }
    }
    return image.convertToFormat(format);
}

// Empty when both images are the same to the byte, else where they first differ.
QString difference(const QImage &a, const QImage &b)
{
    // This comes first because the loop below reads both images with the bounds of the first.
    // Images that show the same colours through different colour tables count as different.
    if (a.format() != b.format() || a.size() != b.size() || a.colorTable() != b.colorTable())
        return QStringLiteral("format %1 / %2, size %3x%4 / %5x%6")
            .arg(a.format())
            .arg(b.format())
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    // A pixel of no alpha shows nothing whatever colour it keeps; which colour that is
    // depends on the drawing path the processor gets (seen differ on a machine without
    // the vector units of this one), so such pixels count as equal.
    bool invisibleDiffer = false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Reading through pixel() gives plain ARGB for every format, so the same loop serves
            // indexed, grey and premultiplied images.
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (pa == pb)
                continue;
            if (qAlpha(pa) == 0 && qAlpha(pb) == 0) {
                invisibleDiffer = true;
                continue;
            }
            return QStringLiteral("at %1,%2: %3 / %4").arg(x).arg(y).arg(pa, 8, 16).arg(pb, 8, 16);
        }
    // Getting here means that no visible pixel differs. The stricter comparison then catches
    // stored values that pixel() maps to one colour, as can happen with premultiplied data. It is
    // skipped once a clear pixel was excused, since that pixel alone would make it fail.
    return invisibleDiffer || a == b ? QString() : QStringLiteral("bytes");
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel));
}

// An icon file of several sizes, each image stored as PNG data.
QByteArray icoFile(const QList<int> &sizes)
{
    // The six header bytes are a reserved zero, the type 1 for icons and the number of images,
    // each 16 bits wide and little endian.
    QByteArray header(6, '\0');
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(quint16(sizes.size()), header.data() + 4);
    QByteArray entries;
    QByteArray images;
    // Image data begins after the header and one 16-byte entry per image: with three sizes the
    // first offset is 6 + 16 * 3 = 54.
    int offset = 6 + 16 * int(sizes.size());
    for (int size : sizes) {
        // The size is also the red value, so a test can tell from one pixel which of the stored
        // images it was given.
        const QByteArray png = TestImages::png(QColor(size, 100, 200), size);
        QByteArray entry(16, '\0');
        // Width and height have one byte each in an entry, so the sizes passed must stay below
        // 256.
        entry[0] = char(size);
        entry[1] = char(size);
        qToLittleEndian<quint16>(1, entry.data() + 4);
        qToLittleEndian<quint16>(32, entry.data() + 6);
        // An entry ends with the length of its image and the offset from the start of the file.
        // The offset must grow by exactly that length for the next entry to find its data.
        qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
        qToLittleEndian<quint32>(quint32(offset), entry.data() + 12);
        entries += entry;
        images += png;
        offset += int(png.size());
    }
    return header + entries + images;
}
} // namespace

// The item painting functions, sampled against the colours of the program's look.
class tst_ItemPainting : public QObject
{
    Q_OBJECT

private slots:
    // Pressed is expected to look like selected, and hovering to look the same with and without
    // focus. The last row gives focus and enabled alone, which must paint nothing.
    void itemBackground_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        const int selected = QStyle::State_Selected;
        QTest::newRow("selected with focus") << (selected | QStyle::State_HasFocus) << true << QColor(244, 190, 144)
                                             << QColor(252, 248, 200) << QColor(253, 244, 152);
        QTest::newRow("selected without focus")
            << selected << true << QColor(190, 190, 190) << QColor(248, 248, 248) << QColor(244, 244, 244);
        QTest::newRow("pressed with focus") << int(QStyle::State_Sunken | QStyle::State_HasFocus) << true
                                            << QColor(244, 190, 144) << QColor(252, 248, 200) << QColor(253, 244, 152);
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << true << QColor(244, 225, 207)
                                 << QColor(255, 254, 244) << QColor(254, 250, 214);
        QTest::newRow("hovered with focus") << int(QStyle::State_MouseOver | QStyle::State_HasFocus) << true
                                            << QColor(244, 225, 207) << QColor(255, 254, 244) << QColor(254, 250, 214);
        QTest::newRow("none") << int(QStyle::State_HasFocus | QStyle::State_Enabled) << false << QColor() << QColor()
                              << QColor();
    }

    // The border must match exactly on the top, right and bottom edges, while the fill is sampled
    // just inside it, with some tolerance as it is a gradient. In a rectangle of 100x41 the last
    // column is 99 and the last row 40, so this also shows that the border lies inside the
    // rectangle.
    void itemBackground()
    {
        QFETCH(int, state);
        QFETCH(bool, painted);
        QFETCH(QColor, border);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        for (bool rounded : {false, true}) {
            QImage image = canvas(100, 41);
            QPainter painter(&image);
            paintItemBackground(&painter, itemOption(QRect(0, 0, 100, 41), State(state)), rounded);
            painter.end();
            if (!painted) {
                // The whole image is compared, so one stray pixel anywhere is enough to fail.
                QCOMPARE(image, canvas(100, 41));
                continue;
            }
            QVERIFY2(near(image.pixel(50, 0), border, 0), qPrintable(describe(image.pixel(50, 0))));
            QVERIFY2(near(image.pixel(99, 20), border, 0), qPrintable(describe(image.pixel(99, 20))));
            QVERIFY2(near(image.pixel(50, 40), border, 0), qPrintable(describe(image.pixel(50, 40))));
            QVERIFY2(near(image.pixel(50, 1), top), qPrintable(describe(image.pixel(50, 1))));
            QVERIFY2(near(image.pixel(50, 39), bottom), qPrintable(describe(image.pixel(50, 39))));
            // Square corners for a plain rectangle, the backdrop shows at rounded ones.
            QCOMPARE(near(image.pixel(0, 0), border, 0), !rounded);
        }
    }

    void glossyBackground_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("upperMiddle");
        QTest::addColumn<QColor>("lowerMiddle");
        QTest::addColumn<QColor>("bottom");
        // All the rows share the top colour, and the selected and pressed ones share the other
        // three as well, with or without focus. Hovering has a lighter border and paler colours
        // from the middle down.
        const QColor pTop(250, 244, 233), pMid1(252, 228, 165), pMid2(247, 168, 15), pBottom(251, 237, 119);
        QTest::newRow("selected with focus") << int(QStyle::State_Selected | QStyle::State_HasFocus)
                                             << QColor(140, 140, 140) << pTop << pMid1 << pMid2 << pBottom;
        // The network tree keeps its orange rows when it loses the focus.
        QTest::newRow("selected without focus")
            << int(QStyle::State_Selected) << QColor(140, 140, 140) << pTop << pMid1 << pMid2 << pBottom;
        QTest::newRow("pressed") << int(QStyle::State_Sunken) << QColor(140, 140, 140) << pTop << pMid1 << pMid2
                                 << pBottom;
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << QColor(166, 166, 166) << pTop
                                 << QColor(252, 232, 188) << QColor(251, 215, 140) << QColor(253, 245, 186);
    }

    void glossyBackground()
    {
        QFETCH(int, state);
        QFETCH(QColor, border);
        QFETCH(QColor, top);
        QFETCH(QColor, upperMiddle);
        QFETCH(QColor, lowerMiddle);
        QFETCH(QColor, bottom);
        // 101 pixels high: the rows sit on the stops 0, 0.43, 0.44 and 1 of the gradient.
        QImage image = canvas(60, 101);
        QPainter painter(&image);
        // A known brush is set beforehand so that the check after painting can tell whether the
        // caller's brush was given back. The antialiasing hint is checked the same way.
        painter.setBrush(Qt::NoBrush);
        paintGlossyItemBackground(&painter, itemOption(QRect(0, 0, 60, 101), State(state)));
        QCOMPARE(painter.brush().style(), Qt::NoBrush);
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        QVERIFY2(near(image.pixel(30, 0), border, 0), qPrintable(describe(image.pixel(30, 0))));
        // A pure white line lies directly inside the border, so the gradient is sampled from row 2
        // on.
        QVERIFY2(near(image.pixel(30, 1), Qt::white, 0), qPrintable(describe(image.pixel(30, 1))));
        QVERIFY2(near(image.pixel(30, 2), top), qPrintable(describe(image.pixel(30, 2))));
        // Rows 42 and 45 lie on either side of the sharp step in the gradient, which falls at
        // about rows 43 and 44 of 101. Swapped or missing stops would show here.
        QVERIFY2(near(image.pixel(30, 42), upperMiddle, 8), qPrintable(describe(image.pixel(30, 42))));
        QVERIFY2(near(image.pixel(30, 45), lowerMiddle, 8), qPrintable(describe(image.pixel(30, 45))));
        QVERIFY2(near(image.pixel(30, 98), bottom, 8), qPrintable(describe(image.pixel(30, 98))));

        // Focus without selection, press or hover must leave the canvas as it was.
        QImage none = canvas(60, 20);
        QPainter p2(&none);
        paintGlossyItemBackground(&p2, itemOption(QRect(0, 0, 60, 20), QStyle::State_HasFocus));
        p2.end();
        QCOMPARE(none, canvas(60, 20));
    }

    // Three cells of one selected row: the middle one runs past both its edges, clipped.
    void rowCellsReadAsOneShape_data()
    {
        QTest::addColumn<bool>("glossy");
        QTest::newRow("item") << false;
        QTest::newRow("glossy") << true;
    }

    void rowCellsReadAsOneShape()
    {
        QFETCH(bool, glossy);
        const State state = QStyle::State_Selected | QStyle::State_HasFocus;
        QImage image = canvas(90, 20);
        QPainter painter(&image);
        // The cells touch without overlapping: columns 0 to 29, 30 to 59 and 60 to 89. The meeting
        // edges are therefore the column pairs 29, 30 and 59, 60.
        const QRect cells[3] = {QRect(0, 0, 30, 20), QRect(30, 0, 30, 20), QRect(60, 0, 30, 20)};
        const QStyleOptionViewItem::ViewItemPosition positions[3] = {
            QStyleOptionViewItem::Beginning, QStyleOptionViewItem::Middle, QStyleOptionViewItem::End};
        for (int i = 0; i < 3; ++i) {
            const QStyleOptionViewItem option = itemOption(cells[i], state, positions[i]);
            if (glossy)
                paintGlossyItemBackground(&painter, option);
            else
                paintItemBackground(&painter, option, true);
        }
        // A clip left on the painter would cut off whatever the caller draws next.
        QVERIFY(!painter.hasClipping());
        painter.end();
        const QColor border = glossy ? QColor(140, 140, 140) : QColor(244, 190, 144);
        // No vertical border at the cells' meeting edges, and the middle cell's top corners
        // are square: its background runs on into the neighbours.
        for (int x : {29, 30, 59, 60})
            QVERIFY2(!near(image.pixel(x, 10), border, 20), qPrintable(describe(image.pixel(x, 10))));
        // The top border must reach the first and the last column of the middle cell; a rounded
        // corner would leave the backdrop or a blend there.
        QVERIFY2(near(image.pixel(30, 0), border, 0), qPrintable(describe(image.pixel(30, 0))));
        QVERIFY2(near(image.pixel(59, 0), border, 0), qPrintable(describe(image.pixel(59, 0))));
        // The outer ends are rounded.
        QVERIFY(!near(image.pixel(0, 0), border, 30));
        QVERIFY(!near(image.pixel(89, 0), border, 30));
        // Nothing outside the middle cell when it is painted alone.
        QImage alone = canvas(90, 20);
        // Painted in a row, a neighbour could hide what the middle cell spills over its edges, so
        // it is painted once more on a fresh canvas.
        QPainter p2(&alone);
        const QStyleOptionViewItem middle = itemOption(cells[1], state, QStyleOptionViewItem::Middle);
        if (glossy)
            paintGlossyItemBackground(&p2, middle);
        else
            paintItemBackground(&p2, middle, true);
        p2.end();
        // The one-pixel canvas gives the backdrop as a raw pixel value, which makes this an exact
        // comparison, alpha included.
        QCOMPARE(alone.pixel(29, 10), canvas(1, 1).pixel(0, 0));
        QCOMPARE(alone.pixel(60, 10), canvas(1, 1).pixel(0, 0));
        QVERIFY(near(alone.pixel(30, 0), border, 0));
    }

    // Covers two small painters: the drop highlight must give back the antialiasing hint, and the
    // field frame is tried with and without State_On. The expected edge of the highlight follows
    // from blending: red at alpha 96 leaves 255 - 96 = 159 of the white in green and blue.
    void dropHighlightAndFieldFrame()
    {
        QImage image = canvas(40, 20, Qt::white);
        QPainter painter(&image);
        QStyleOption option;
        option.rect = QRect(0, 0, 40, 20);
        paintDropHighlight(&painter, option);
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        // Red at alpha 96 over white on the edge, a pale translucent fill inside.
        QVERIFY2(near(image.pixel(20, 0), QColor(255, 159, 159), 3), qPrintable(describe(image.pixel(20, 0))));
        QVERIFY2(near(image.pixel(20, 10), QColor(254, 243, 239), 2), qPrintable(describe(image.pixel(20, 10))));

        for (bool on : {false, true}) {
            // The canvas is black here, so the white expected in the middle has to come from the
            // frame's own fill.
            QImage field = canvas(60, 24, Qt::black);
            QPainter p(&field);
            QStyleOption frame;
            frame.rect = QRect(0, 0, 60, 24);
            frame.state = on ? QStyle::State_On : QStyle::State_None;
            paintFieldFrame(&p, frame);
            p.end();
            const int grey = on ? 100 : 160;
            QVERIFY2(near(field.pixel(30, 0), QColor(grey, grey, grey), 0), qPrintable(describe(field.pixel(30, 0))));
            QVERIFY2(near(field.pixel(30, 12), Qt::white, 0), qPrintable(describe(field.pixel(30, 12))));
            // Two fading shade rings inside the border.
            const int ring1 = qRound(255 - (255 - grey) * 0.13);
            // The rings are the border's grey at 13 and 6 percent over white: grey 100 gives 235
            // and 246, grey 160 gives 243 and 249.
            const int ring2 = qRound(255 - (255 - grey) * 0.06);
            QVERIFY2(near(field.pixel(30, 1), QColor(ring1, ring1, ring1), 2),
                     qPrintable(describe(field.pixel(30, 1))));
            QVERIFY2(near(field.pixel(30, 2), QColor(ring2, ring2, ring2), 2),
                     qPrintable(describe(field.pixel(30, 2))));
        }
    }

    // The colour passed in picks a set of shades and is not painted as it is: pure blue is
    // expected as a light blue above the middle and a darker one below.
    void progressBar_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("upper");
        QTest::addColumn<QColor>("lower");
        QTest::newRow("blue") << QColor(Qt::blue) << QColor(139, 211, 232) << QColor(0, 156, 204);
        QTest::newRow("red") << QColor(Qt::red) << QColor(240, 120, 120) << QColor(184, 11, 11);
        QTest::newRow("green") << QColor(Qt::green) << QColor(138, 217, 113) << QColor(40, 161, 0);
    }

    // Paints the same bar at 0, 1 and 0.5 and samples it at rows 49 and 52, just above and below
    // the middle of its 101 rows, where the light half meets the dark one.
    void progressBar()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, upper);
        QFETCH(QColor, lower);
        const int w = 80, h = 101;
        // At 0 a sliver at the left end, at 1 the whole bar.
        QImage empty = canvas(w, h);
        QPainter p0(&empty);
        paintProgressBar(&p0, QRect(0, 0, w, h), 0.0, colour);
        p0.end();
        QImage full = canvas(w, h);
        QPainter p1(&full);
        paintProgressBar(&p1, QRect(0, 0, w, h), 1.0, colour);
        p1.end();
        QImage half = canvas(w, h);
        QPainter p2(&half);
        paintProgressBar(&p2, QRect(0, 0, w, h), 0.5, colour);
        p2.end();

        QVERIFY2(near(full.pixel(40, 0), QColor(128, 128, 128), 0), qPrintable(describe(full.pixel(40, 0))));
        QVERIFY2(near(full.pixel(0, 50), QColor(128, 128, 128), 0), qPrintable(describe(full.pixel(0, 50))));
        // Both ends and the middle are sampled, as the shades must not change along a full bar.
        for (int x : {3, 40, w - 3}) {
            QVERIFY2(near(full.pixel(x, 49), upper, 8), qPrintable(describe(full.pixel(x, 49))));
            QVERIFY2(near(full.pixel(x, 52), lower, 8), qPrintable(describe(full.pixel(x, 52))));
        }
        // The sliver: a pixel's width of colour straddling two columns, white beyond.
        const QColor white(Qt::white);
        // Column 2 needs to differ from white by more than 40 in just one channel, since the
        // sliver covers it in part. The exact white from column 4 on is painted by the bar, the
        // canvas being dark.
        QVERIFY2(!near(empty.pixel(2, 52), white, 40), qPrintable(describe(empty.pixel(2, 52))));
        QVERIFY2(near(empty.pixel(4, 52), white, 0), qPrintable(describe(empty.pixel(4, 52))));
        QVERIFY2(near(empty.pixel(40, 52), white, 0), qPrintable(describe(empty.pixel(40, 52))));
        // Half of 80 columns ends at 40; columns 30 and 50 stay well clear of the softened edge.
        QVERIFY2(near(half.pixel(30, 52), lower, 8), qPrintable(describe(half.pixel(30, 52))));
        QVERIFY2(near(half.pixel(50, 52), white, 0), qPrintable(describe(half.pixel(50, 52))));
    }

    // Style 1 adds 8 pixels in each direction and counts them within the maximum: 200x100 into
    // 108x108 leaves 100 for the picture, which becomes 100x50 and with the frame 108x58. Style 0
    // adds nothing. An invalid maximum means no limit, and a picture that already fits is not
    // enlarged.
    void frameImageSizes_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("result");
        QTest::newRow("photo into 81") << 1 << QSize(100, 100) << QSize(81, 81) << QSize(81, 81);
        QTest::newRow("photo unbounded") << 1 << QSize(100, 100) << QSize() << QSize(108, 108);
        QTest::newRow("photo small enough") << 1 << QSize(40, 30) << QSize(81, 81) << QSize(48, 38);
        QTest::newRow("photo wide") << 1 << QSize(200, 100) << QSize(108, 108) << QSize(108, 58);
        QTest::newRow("plain into 50") << 0 << QSize(100, 100) << QSize(50, 60) << QSize(50, 50);
        QTest::newRow("plain unbounded") << 0 << QSize(100, 100) << QSize() << QSize(100, 100);
    }

    void frameImageSizes()
    {
        QFETCH(int, style);
        QFETCH(QSize, picture);
        QFETCH(QSize, maximum);
        QFETCH(QSize, result);
        QImage source(picture, QImage::Format_ARGB32);
        source.fill(QColor(0, 128, 255));
        const QImage framed = frameImage(source, style, maximum);
        QCOMPARE(framed.size(), result);
        if (style != 1)
            return;
        // Frame, picture at (3, 3), two-step shadow at the right and bottom.
        QCOMPARE(framed.pixelColor(0, 0), QColor(140, 140, 140));
        QCOMPARE(framed.pixelColor(3, 3), QColor(0, 128, 255));
        // The 8 pixels are 3 on the left and 5 on the right, two of those being shadow. At a width
        // of 81 the picture takes 73 columns, 3 to 75, and column 76 is white again.
        const int inner = result.width() - 8;
        QCOMPARE(framed.pixelColor(3 + inner - 1, 3 + 1), QColor(0, 128, 255));
        QCOMPARE(framed.pixelColor(3 + inner, 3 + 1), QColor(Qt::white));
        // The shadow fades from alpha 64 to 32 over the last two columns. It is set off downwards
        // too, which leaves the top right corner clear.
        QCOMPARE(framed.pixelColor(result.width() - 2, result.height() / 2).alpha(), 64);
        QCOMPARE(framed.pixelColor(result.width() - 1, result.height() / 2).alpha(), 32);
        QCOMPARE(framed.pixelColor(result.width() - 1, 0).alpha(), 0);
    }

    void picturesKeptDecodedAreThePngFiles()
    {
        // Each picture kept decoded for the start is the very image its PNG file gives.
        int count = 0;
        QDirIterator it(QStringLiteral(":/raw"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The path below :/raw mirrors that of the PNG file: :/raw/logos/logo_text.png stands
            // for :/logos/logo_text.png.
            const QString name = QStringLiteral(":/") + it.next().mid(QStringLiteral(":/raw/").size());
            QImageReader reader(name, "png");
            // With detection off the reader goes by the format named and does not look for another
            // one in the contents.
            reader.setAutoDetectImageFormat(false);
            const QImage png = reader.read();
            const QImage kept = readPicture(name);
            QVERIFY2(!png.isNull(), qPrintable(name));
            // The parts are compared one by one first, so a failure names the part. The resolution
            // has to be checked apart in any case, as equality of QImage leaves it out.
            QCOMPARE(kept.format(), png.format());
            QCOMPARE(kept.colorTable(), png.colorTable());
            QCOMPARE(kept.dotsPerMeterX(), png.dotsPerMeterX());
            QCOMPARE(kept.dotsPerMeterY(), png.dotsPerMeterY());
            QVERIFY2(kept == png, qPrintable(name));
            // The count keeps an empty folder, for which the loop compares nothing, from passing.
            ++count;
        }
        // The title bar's logo at least: the build made them.
        QVERIFY(count >= 1);
        QVERIFY(QFile::exists(QStringLiteral(":/raw/logos/logo_text.png")));
        // A picture with none kept is read from its file all the same.
        QVERIFY(!QFile::exists(QStringLiteral(":/raw/logos/about.png")));
        QCOMPARE(readPicture(QStringLiteral(":/logos/about.png")).isNull(), false);
    }

    // The three images differ in what has to be stored: premultiplied alpha, a colour table, and
    // lines with padding.
    void rawPictureRoundTripAndDamage_data()
    {
        QTest::addColumn<QImage>("image");
        QImage argb(7, 5, QImage::Format_ARGB32_Premultiplied);
        argb.fill(QColor(10, 20, 30, 128));
        // The last pixel has its own colour, so data lost or shifted at the end is noticed. The
        // two resolutions differ for a like reason: swapping them would show.
        argb.setPixelColor(6, 4, QColor(255, 0, 0));
        argb.setDotsPerMeterX(3780);
        argb.setDotsPerMeterY(2835);
        QImage indexed(9, 3, QImage::Format_Indexed8);
        // The table holds a clear, a solid and a half transparent colour, so its alpha must
        // survive as well as its colours.
        indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(1, 2, 3), qRgba(200, 100, 50, 128)});
        for (int y = 0; y < indexed.height(); ++y)
            for (int x = 0; x < indexed.width(); ++x)
                indexed.setPixel(x, y, uint((x + y) % 3));
        // QImage pads lines to four bytes: three grey pixels use three bytes of each line and
        // leave one over, which is no part of the picture.
        QImage gray(3, 2, QImage::Format_Grayscale8);
        gray.fill(77);
        QTest::newRow("premultiplied") << argb;
        QTest::newRow("indexed") << indexed;
        QTest::newRow("odd line length") << gray;
    }

    // Stores the image and reads it back, then damages the bytes in one way at a time. Each
    // damaged form must give a null image and not a partly filled one.
    void rawPictureRoundTripAndDamage()
    {
        QFETCH(QImage, image);
        const QByteArray bytes = rawPicture(image);
        const QImage back = fromRawPicture(bytes);
        QCOMPARE(back.format(), image.format());
        QCOMPARE(back.colorTable(), image.colorTable());
        QCOMPARE(back.dotsPerMeterX(), image.dotsPerMeterX());
        QCOMPARE(back.dotsPerMeterY(), image.dotsPerMeterY());
        QVERIFY(back == image);
        // Without its resolution it takes the default one of where it is read.
        const QImage plain = fromRawPicture(rawPicture(image, false));
        // A fresh image supplies the default resolution of the machine running the test, so no
        // number is fixed here. The equality after it still holds because it does not look at the
        // resolution.
        QCOMPARE(plain.dotsPerMeterX(), QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX());
        QVERIFY(plain == image);

        // Anything but one whole picture is no picture.
        QVERIFY(fromRawPicture(bytes.left(bytes.size() - 1)).isNull());
        // One byte too many is refused just like one too few, so the length must fit exactly.
        QVERIFY(fromRawPicture(bytes + '\0').isNull());
        QVERIFY(fromRawPicture(bytes.left(16)).isNull());
        // Each damaged copy starts from the intact bytes; writing to a copy detaches it and leaves
        // the original as it was.
        QByteArray magic = bytes;
        magic[0] = 'X';
        QVERIFY(fromRawPicture(magic).isNull());
        QByteArray huge = bytes;
        // The fields at bytes 4, 12 and 20 are changed without changing the length. The values put
        // at 4 and 20 call for far more data than these small pictures hold, and the one at 12 is
        // no QImage format.
        qToLittleEndian<quint32>(1u << 20, huge.data() + 4);
        QVERIFY(fromRawPicture(huge).isNull());
        QByteArray badFormat = bytes;
        qToLittleEndian<quint32>(0xffff, badFormat.data() + 12);
        QVERIFY(fromRawPicture(badFormat).isNull());
        QByteArray manyColours = bytes;
        qToLittleEndian<quint32>(100000, manyColours.data() + 20);
        QVERIFY(fromRawPicture(manyColours).isNull());
    }

    // Seven formats in eight sizes give 56 rows of noise, and three fixed pictures follow. The
    // formats matter because each one takes its own route to premultiplied pixels.
    void avatarFramingGivesTheSamePixels_data()
    {
        QTest::addColumn<QImage>("picture");
        const QList<QPair<const char *, QImage::Format>> formats = {
            {"alpha", QImage::Format_ARGB32},      {"premultiplied", QImage::Format_ARGB32_Premultiplied},
            {"opaque", QImage::Format_RGB32},      {"indexed", QImage::Format_Indexed8},
            {"rgb888", QImage::Format_RGB888},     {"grey", QImage::Format_Grayscale8},
            {"rgba8888", QImage::Format_RGBA8888},
        };
        // The tile's own size, one off it, smaller (scaled up), larger, and far from square.
        const QList<QSize> sizes = {{81, 81}, {80, 82}, {1, 1}, {40, 40}, {120, 90}, {300, 300}, {7, 200}, {200, 7}};
        // The seed goes up with every row, so a format or size put in the middle changes the noise
        // of all the rows after it.
        quint32 seed = 1;
        for (const auto &format : formats)
            for (const QSize &size : sizes)
                QTest::addRow("%s %dx%d", format.first, size.width(), size.height())
                    << noise(size, format.second, seed++);
        // The two extremes that noise does not give: a picture solid throughout, where the tile
        // shows just around it, and one clear throughout, where the tile must come out untouched.
        QImage white(81, 81, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        QImage clear(81, 81, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QTest::newRow("whole white") << white;
        QTest::newRow("all clear") << clear;
        QTest::newRow("default avatar") << readPicture(QStringLiteral(":/avatars/user"));
    }

    void avatarFramingGivesTheSamePixels()
    {
        QFETCH(QImage, picture);
        for (int style : {2, 3}) {
            // The reference does not use the maximum for styles 2 and 3, so frameImage has to give
            // the tile's full size for all three, even for 30x50.
            for (const QSize &maximum : {QSize(81, 81), QSize(), QSize(30, 50)}) {
                const QImage expected = referenceFrameImage(picture, style, maximum);
                const QString diff = difference(frameImage(picture, style, maximum), expected);
                QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("style %1: %2").arg(style).arg(diff)));
            }
        }
        // The fitted pixmaps of labels and items, on every frame style and target.
        const QPixmap pixmap = QPixmap::fromImage(picture);
        for (int style : {0, 1, 2, 3}) {
            // The targets cover the tile's size, a wide shape, a tall one and a single pixel, so
            // the noise pictures go through the cropping as well as the centring.
            for (const QSize &target : {QSize(81, 81), QSize(60, 40), QSize(100, 120), QSize(1, 1)}) {
                const QImage expected =
                    QPixmap::fromImage(referenceFitImage(pixmap.toImage(), target, style)).toImage();
                const QString diff = difference(fitPixmap(pixmap, target, style).toImage(), expected);
                QVERIFY2(diff.isEmpty(),
                         qPrintable(QStringLiteral("style %1 into %2x%3: %4")
                                        .arg(style)
                                        .arg(target.width())
                                        .arg(target.height())
                                        .arg(diff)));
            }
        }
    }

    // Of 81 pixels 8 belong to frame and shadow, which leaves 73. Unlike the size table, this
    // checks the picture's last pixel and the white after it in both directions.
    void photoInto81Holds73()
    {
        QImage source(100, 100, QImage::Format_ARGB32);
        source.fill(QColor(0, 128, 255));
        const QImage framed = frameImage(source, 1, QSize(81, 81));
        // The picture spans x = 3 to 75: 73 pixels.
        QCOMPARE(framed.pixelColor(75, 40), QColor(0, 128, 255));
        QCOMPARE(framed.pixelColor(76, 40), QColor(Qt::white));
        QCOMPARE(framed.pixelColor(40, 75), QColor(0, 128, 255));
        QCOMPARE(framed.pixelColor(40, 76), QColor(Qt::white));
    }

    void iconFileGivesAllItsSizes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The suffix names no image format, so the file's type cannot be found from its name.
        const QString name = dir.filePath(QStringLiteral("sizes.bin"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(icoFile({16, 32, 48}));
        // Closing writes out what is still buffered; without it the icon could be read from an
        // incomplete file.
        file.close();
        QIcon icon;
        addIconImages(icon, name);
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
        // Red 32 shows that the pixmap comes from the image stored at that size and was not scaled
        // from the 16 or the 48 one.
        QCOMPARE(icon.pixmap(32).toImage().pixelColor(5, 5), QColor(32, 100, 200));

        QIcon none;
        // A file that cannot be read adds nothing and leaves the icon null.
        addIconImages(none, dir.filePath(QStringLiteral("missing.ico")));
        QVERIFY(none.isNull());
    }

    void greyedIsTheDisabledIconsLook_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QColor>("window");
        // The 18 pixels hold the nine colours below twice. Among them are pure channels, black,
        // white, a middle grey and several alphas, one of them 0 with a colour beneath it.
        QImage colours(6, 3, QImage::Format_ARGB32);
        const QList<QRgb> pixels = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255),     qRgba(0, 0, 255, 255),
                                    qRgba(0, 0, 0, 255),   qRgba(255, 255, 255, 255), qRgba(128, 64, 32, 128),
                                    qRgba(10, 200, 90, 0), qRgba(250, 250, 10, 40),   qRgba(127, 127, 127, 255)};
        for (int i = 0; i < colours.width() * colours.height(); ++i)
            colours.setPixel(i % 6, i / 6, pixels[i % pixels.size()]);
        // The picture is written to a file because the rows pass a path, from which the test
        // builds its icon. This happens before the rows run.
        const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("tst_itempainting_colours.png"));
        QVERIFY(colours.save(file, "PNG"));
        const QColor light = QApplication::palette().color(QPalette::Disabled, QPalette::Window);
        QTest::newRow("group picture") << QStringLiteral(":/avatars/group") << light;
        QTest::newRow("user figure") << QStringLiteral(":/icons/user_blue_female") << light;
        QTest::newRow("shared folder icon") << QStringLiteral(":/icons/sharedfolder.ico") << light;
        QTest::newRow("pure colours, light window") << file << light;
        // The window colour is varied because the greyed look depends on it: the rows cover a dark
        // one and ones with a strong red or blue.
        QTest::newRow("pure colours, dark window") << file << QColor(40, 40, 48);
        QTest::newRow("pure colours, red window") << file << QColor(250, 20, 30);
        QTest::newRow("pure colours, blue window") << file << QColor(10, 20, 240);
    }

    void greyedIsTheDisabledIconsLook()
    {
        // The logic greys its pictures itself (it has no Widgets style): the look must stay
        // the one the style gives a disabled icon.
        QFETCH(QString, picture);
        QFETCH(QColor, window);
        // The palette belongs to the whole application. It is kept here and put back before the
        // first comparison, since a failed one would return and leave the changed palette to the
        // rows that follow.
        const QPalette kept = QApplication::palette();
        QPalette palette = kept;
        palette.setColor(QPalette::Disabled, QPalette::Window, window);
        QApplication::setPalette(palette);
        // Icon pixmaps are cached, and one made under the former palette must not be taken for
        // this row. The cache is cleared again afterwards for the same reason.
        QPixmapCache::clear();
        const QIcon icon(picture);
        QVERIFY(!icon.isNull());
        const QPixmap plain = icon.pixmap(QSize(32, 32));
        const QImage byStyle = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        // Both greyed images are made while the row's palette is in force, so they start from the
        // same window colour.
        const QImage ours = greyedPixmap(plain).toImage();
        QApplication::setPalette(kept);
        QPixmapCache::clear();
        QCOMPARE(ours.size(), byStyle.size());
        // Both are brought to one format, since images of different formats are unequal whatever
        // they show.
        QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32), byStyle.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(ours != plain.toImage().convertToFormat(QImage::Format_ARGB32));
    }
};

// The generated main sets up a QApplication, which the pixmaps, the palette and the widget style
// need. The moc output is included below it because the Q_OBJECT class is declared in a source
// file.
QTEST_MAIN(tst_ItemPainting)
#include "tst_itempainting.moc"
