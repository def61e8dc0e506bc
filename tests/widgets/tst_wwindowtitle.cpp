/*
 * Drives a title bar widget inside frameless windows through Qt Test and checks its pixels,
 * layout, mouse handling, menu and saved geometry. The two painting functions in the unnamed
 * namespace are the fixed yardstick: a picture from the widget code and one from them start from
 * the same fill and are compared pixel by pixel. The behaviour tests get a shown window from
 * makeWindow and act on it with synthetic events, while the painting tests render a window that is
 * never shown. Qt Test runs each slot once per row of the slot with the same name plus _data, so
 * the column names there must match the QFETCH names. Windows live for one row only, so no state
 * passes from one row to the next through them.
 */
#include "widgets/framepainting.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"
#include "spin.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <QScreen>
#include <QtTest>

namespace {

// The window frame as it was first drawn, in one piece: the reference for its pixels.
void referenceFrame(QPainter &painter, const QRect &window, const QRect &covered, bool maximized)
{
    // Subtracting keeps the fill off the covered part. With an empty covered rectangle no clip is
    // set at all, so a panel whose width or height comes out negative in a small window counts as
    // nothing covered.
    if (!covered.isEmpty())
        painter.setClipRegion(QRegion(window).subtracted(covered));
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts a one pixel pen on pixel centres, so antialiasing leaves straight lines
    // sharp. For a width of 400 the rectangle runs from 0.5 to 400.5, which is why the outlines
    // below take 1 off the right and bottom: 399.5 is the centre of the last column.
    QRectF r = QRectF(window).translated(0.5, 0.5);
    QLinearGradient background(r.topLeft(), r.bottomLeft());
    background.setColorAt(0, QColor(237, 237, 237));
    background.setColorAt(1, QColor(224, 224, 224));
    painter.setBrush(background);
    painter.setPen(Qt::black);
    // A maximized window has square corners and no shadow, so fill and outline go in one call, and
    // the clip set above stays in force for both.
    if (maximized) {
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    // Three pixels on each side are left for the shadow rings. At width 400 the edge then runs
    // from 3.5 to 396.5, the centres of columns 3 and 396.
    r.adjust(3, 3, -3, -3);
    const QRectF edge = r.adjusted(0, 0, -1, -1);
    // Fill and outline are separate passes because the clip applies to the fill alone. The pen is
    // off here so that no clipped half of the outline gets blended twice.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(edge, 4.5, 4.5);
    // From here on the covered area no longer matters: edge and shadow are drawn whole even when
    // the window is covered entirely.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    painter.drawRoundedRect(edge, 4.5, 4.5);
    QRectF ring = edge;
    // Each pass goes one pixel further out, to 2.5, 1.5 and 0.5 from the left, and gets fainter.
    // The alpha grows from top to bottom: 49 to 95, then 17 to 63, then 0 to 31, where qMax stops
    // 16 - 31 from going negative.
    for (int a : {80, 48, 16}) {
        ring.adjust(-1, -1, 1, 1);
        QLinearGradient shade(ring.topLeft(), ring.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, qMax(0, a - 31)));
        shade.setColorAt(1, QColor(0, 0, 0, a + 15));
        painter.setPen(QPen(QBrush(shade), 1));
        painter.drawRoundedRect(ring, 4.5, 4.5);
    }
}

// The top of the title bar as it was first drawn: three whole rounded rectangles.
void referenceTitleBarTop(QPainter &painter, const QSize &bar)
{
    // Sets the hint itself because each painter arrives here straight from begin(), which resets
    // pen, brush and hints.
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(QRect(QPoint(0, 0), bar)).translated(0.5, 0.5);
    // Integer arithmetic: a bar of 35 gives 14, and bars of 1 or 2 give 0, which lies above the
    // top at 0.5. The rectangles below still have a positive height, since each is extended by 20
    // upwards or 128 downwards.
    r.setBottom(bar.height() * 4 / 10);
    painter.setPen(QColor(248, 248, 248));
    painter.setBrush(QColor(248, 248, 248));
    // The top lies 20 pixels above the bar, so the upper rounding falls outside the picture and
    // only the lower corners show their 20 by 16 curve.
    painter.drawRoundedRect(r.adjusted(2, -20, -3, 0), 20, 16);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The extra 128 pushes the lower side out of the picture, leaving the top corners and the two
    // sides. For the tallest bar tested, 200, the bottom is at 80 + 128 = 208, still below the
    // last row.
    painter.drawRoundedRect(r.adjusted(0, 0, -1, 128), 4.5, 4.5);
    painter.setPen(QColor(237, 237, 237));
    painter.drawRoundedRect(r.adjusted(1, 1, -2, 128), 4.5, 4.5);
}

// Where two pictures first differ, or an empty string.
QString firstDifference(const QImage &actual, const QImage &expected)
{
    // Checked first because the loops take their bounds from one picture and read the other with
    // the same coordinates.
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return QStringLiteral("size or format differs");
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // The scan goes row by row, so the result names the leftmost difference of the topmost
            // differing row. Colours are printed as eight hex digits with alpha first.
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    // Callers compare the result with QString() instead of testing a flag, so a failed QCOMPARE
    // prints the position and both colours.
    return QString();
}

} // namespace

// The frameless window's title bar: borders, buttons, window menu and the geometry record.
class tst_WWindowTitle : public QObject
{
    Q_OBJECT

    struct TWindow
    {
        // The window is owned here, while the title is a plain pointer that no code in the tests
        // deletes. It was constructed on this window, so it must not be used after the window is
        // gone.
        std::unique_ptr<QWidget> window;
        WWindowTitle *title = nullptr;
    };

    // Builds and shows a window with a title bar and gives it the wanted geometry. The default of
    // 400 by 300 at (100, 100) is what the border, drag and double click tests base their numbers
    // on, so changing it means recomputing them.
    static TWindow makeWindow(Qt::WindowFlags flags, QRect geometry = QRect(100, 100, 400, 300))
    {
        TWindow w;
        w.window = std::make_unique<QWidget>(nullptr, flags | Qt::FramelessWindowHint);
        w.title = new WWindowTitle(w.window.get());
        w.window->setGeometry(geometry);
        // A hidden window gets its resize and move events only when shown.
        w.window->show();
        // Only a warning, because QVERIFY returns without a value and cannot stand in a function
        // that returns a window. Tests that depend on exposure check it again with QVERIFY.
        if (!QTest::qWaitForWindowExposed(w.window.get()))
            qWarning("window not exposed");
        return w;
    }

    static const Qt::WindowFlags kMainFlags;
    static const Qt::WindowFlags kDialogFlags;

    // Builds a geometry record by hand, so that tests can feed in values the title bar would not
    // write itself. The parameters cover the fields that restoring is tested against; the others
    // are constant.
    static QByteArray record(QRect normal, qint32 screen, quint8 maximized, quint32 magic = 0x01D9D0CB,
                             quint16 major = 1)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Pins the stream format, so the bytes do not depend on the Qt release the tests are built
        // with.
        out.setVersion(QDataStream::Qt_4_0);
        // The integer types fix the layout: 4 + 2 + 2 bytes of header, two rectangles of 16, 4 for
        // the screen and 1 + 1 at the end make 46. Rectangles are stored as edges, not sizes, so
        // the first one, 0, 0, -1, -1, is an empty QRect.
        out << magic << major << quint16(0) << qint32(0) << qint32(0) << qint32(-1) << qint32(-1)
            << qint32(normal.left()) << qint32(normal.top()) << qint32(normal.right()) << qint32(normal.bottom())
            << screen << maximized << quint8(0);
        return bytes;
    }

    // Opens the window menu and returns its entries as "text:enabled".
    static QStringList menuEntries(WWindowTitle *title)
    {
        QStringList entries;
        // Has to be queued before the menu is requested, since it can only run while
        // showSystemMenu is processing events. It writes to a local variable by reference, so it
        // must have run before this function returns.
        QTimer::singleShot(0, title, [&entries] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Without an open menu the list stays empty, and the comparison in the calling test
            // then fails.
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    entries << action->text() + (action->isEnabled() ? QStringLiteral(":on") : QStringLiteral(":off"));
            }
            // Closing the menu is what lets the showSystemMenu call below come back.
            menu->close();
        });
        title->showSystemMenu(QPoint(10, 10));
        return entries;
    }

private slots:
    // Crosses eight sizes with seven covered areas. In the 12 by 12 window the dialog panel
    // becomes -10 by -33, which both sides have to treat as nothing covered; other areas reach
    // past the window, for example the top band, which starts at -5 and ends in row 6.
    void frameKeepsItsPixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("covered");
        QTest::addColumn<bool>("maximized");
        const QSize sizes[] = {{12, 12}, {29, 64}, {30, 30}, {64, 29}, {31, 341}, {200, 31}, {424, 341}, {801, 600}};
        for (const QSize &size : sizes) {
            const int w = size.width();
            const int h = size.height();
            const std::pair<const char *, QRect> areas[] = {
                {"nothing covered", QRect()},
                {"dialog panel", QRect(11, 30, w - 22, h - 45)},
                {"everything", QRect(0, 0, w, h)},
                {"inside the edge", QRect(4, 4, w - 8, h - 8)},
                {"across the left edge", QRect(2, h / 3, w / 2, h / 4)},
                {"across a corner", QRect(5, 6, w, h)},
                {"the top band", QRect(-5, -5, w + 10, 12)},
            };
            for (const auto &[name, covered] : areas)
                QTest::addRow("%dx%d, %s", w, h, name) << size << covered << false;
        }
        // The size is left invalid because it depends on the screen; the test reads it from the
        // window once that is maximized.
        QTest::newRow("maximized") << QSize() << QRect() << true;
        QTest::newRow("maximized dialog panel") << QSize() << QRect(11, 60, 300, 200) << true;
    }

    // The frame is drawn in pieces, antialiased only at its corners: every pixel stays what
    // the drawing in one piece gave, at any size and whatever the window covers of it.
    void frameKeepsItsPixels()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, covered);
        QFETCH(bool, maximized);
        QWidget window(nullptr, kDialogFlags | Qt::FramelessWindowHint);
        auto *title = new WWindowTitle(&window);
        // The title bar asks for the area through a function. It captures the rectangle by value,
        // so the widget and the reference work from the same one.
        title->setCoveredArea([covered] { return covered; });
        if (maximized) {
            title->maximizeParent();
            size = window.size();
        } else {
            window.resize(size);
        }
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            QImage painted(size, format);
            // Both pictures get the same fill, so a pixel that one side paints and the other
            // leaves alone shows up as a difference.
            painted.fill(Qt::transparent);
            // The window alone: its frame, none of its children.
            window.render(&painted, QPoint(), QRegion(), {});
            QImage expected(size, format);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            referenceFrame(painter, QRect(QPoint(0, 0), size), covered, maximized);
            painter.end();
            QCOMPARE(firstDifference(painted, expected), QString());
        }
    }

    void titleBarTopKeepsItsPixels_data()
    {
        QTest::addColumn<QSize>("bar");
        // Heights of 1 and 2 make the four tenths of the bar round down to 0, and 200 is the
        // tallest bar at which the reference's lower side still falls outside the picture.
        for (int width : {12, 29, 30, 31, 64, 71, 72, 73, 100, 418, 1000}) {
            for (int height : {1, 2, 3, 20, 35, 60, 150, 200})
                QTest::addRow("%dx%d", width, height) << QSize(width, height);
        }
    }

    // Drawn over a background that shows how each pixel was blended.
    void titleBarTopKeepsItsPixels()
    {
        QFETCH(QSize, bar);
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            QImage painted(bar, format);
            painted.fill(QColor(40, 160, 90, 120));
            // Copied before anything is drawn, so both drawings start from identical pixels; the
            // copy detaches on the first write.
            QImage expected = painted;
            QPainter painter(&painted);
            paintTitleBarTop(&painter, bar);
            painter.end();
            painter.begin(&expected);
            referenceTitleBarTop(painter, bar);
            painter.end();
            QCOMPARE(firstDifference(painted, expected), QString());
        }
    }

    void frameKeepsItsPixelsOnScaledScreens_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("covered");
        QTest::addColumn<bool>("maximized");
        // Fractional ratios are included because logical pixel borders then fall between device
        // pixels, where blending could differ although whole ratios agree.
        for (qreal ratio : {1.25, 1.5, 1.75, 2.0, 3.0}) {
            QTest::addRow("%g, dialog", ratio) << ratio << QSize(424, 341) << QRect(11, 30, 402, 296) << false;
            QTest::addRow("%g, nothing covered", ratio) << ratio << QSize(200, 64) << QRect() << false;
            QTest::addRow("%g, tiny", ratio) << ratio << QSize(29, 29) << QRect() << false;
            QTest::addRow("%g, maximized", ratio) << ratio << QSize() << QRect(11, 60, 300, 200) << true;
        }
    }

    // A scaled screen (QT_SCALE_FACTOR, a desktop's scaling) paints the frame and the title
    // bar's top through a scaled painter: every pixel stays what the drawing in one piece
    // gave there too.
    void frameKeepsItsPixelsOnScaledScreens()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, size);
        QFETCH(QRect, covered);
        QFETCH(bool, maximized);
        QWidget window(nullptr, kDialogFlags | Qt::FramelessWindowHint);
        auto *title = new WWindowTitle(&window);
        title->setCoveredArea([covered] { return covered; });
        if (maximized) {
            title->maximizeParent();
            size = window.size();
        } else {
            window.resize(size);
        }
        const auto scaled = [ratio](const QSize &logical, const QColor &background) {
            // The product is rounded to whole device pixels: 29 at 1.25 is 36.25 and becomes 36.
            // Both pictures are made here, so they always round alike.
            QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, a painter on the image takes logical coordinates, so the
            // reference functions run unchanged at any scale.
            image.setDevicePixelRatio(ratio);
            image.fill(background);
            return image;
        };
        QImage painted = scaled(size, Qt::transparent);
        window.render(&painted, QPoint(), QRegion(), {});
        QImage expected = scaled(size, Qt::transparent);
        QPainter painter(&expected);
        referenceFrame(painter, QRect(QPoint(0, 0), size), covered, maximized);
        painter.end();
        QCOMPARE(firstDifference(painted, expected), QString());

        // Three pixels less on each side, as the title bar has inside a window that is not
        // maximized. A window of 424 gives 418, one of the widths also tested unscaled. The bar is
        // painted on its own, so the same size serves for the maximized row.
        const QSize bar(size.width() - 6, WWindowTitle::titleHeight());
        QImage top = scaled(bar, QColor(40, 160, 90, 120));
        QImage expectedTop = top;
        painter.begin(&top);
        paintTitleBarTop(&painter, bar);
        painter.end();
        painter.begin(&expectedTop);
        referenceTitleBarTop(painter, bar);
        painter.end();
        QCOMPARE(firstDifference(top, expectedTop), QString());
    }

    // Compares raw bytes, because records saved earlier can be read back only while each field
    // keeps its offset, width and byte order.
    void geometryRecordHasTheFixedLayout()
    {
        TWindow w = makeWindow(kMainFlags, QRect(120, 80, 300, 200));
        const QByteArray bytes = w.title->saveParentGeometry();
        QCOMPARE(bytes.size(), 46);
        // Magic number, then major 1 and minor 0 as two bytes each, most significant byte first.
        QCOMPARE(bytes.left(8).toHex(), QByteArray("01d9d0cb00010000"));
        QCOMPARE(bytes.mid(8, 16).toHex(),
                 QByteArray("00000000"
                            "00000000"
                            "ffffffff"
                            "ffffffff"));
        // left 120, top 80, right 419, bottom 279
        QCOMPARE(bytes.mid(24, 16).toHex(),
                 QByteArray("00000078"
                            "00000050"
                            "000001a3"
                            "00000117"));
        // The screen number, followed below by the two single bytes, both zero for a window that
        // is not maximized.
        QCOMPARE(bytes.mid(40, 4).toHex(), QByteArray("00000000"));
        QCOMPARE(bytes.mid(44, 2).toHex(), QByteArray("0000"));
    }

    void geometryRecordRoundTrips_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << QRect(50, 60, 320, 240) << false;
        QTest::newRow("maximized") << QRect(70, 40, 300, 220) << true;
    }

    // Saves from one window and restores into another that starts with a different rectangle, so a
    // restore that did nothing could not pass.
    void geometryRecordRoundTrips()
    {
        QFETCH(QRect, geometry);
        QFETCH(bool, maximized);
        TWindow first = makeWindow(kMainFlags, geometry);
        if (maximized)
            first.title->maximizeParent();
        const QByteArray bytes = first.title->saveParentGeometry();
        // The maximized byte sits after 8 bytes of header, 32 of rectangles and 4 of screen
        // number. It is written as 2, not 1.
        QCOMPARE(bytes.at(44), char(maximized ? 2 : 0));

        TWindow second = makeWindow(kMainFlags, QRect(0, 0, 200, 150));
        QVERIFY(second.title->restoreParentGeometry(bytes));
        // Holds for the maximized row too: the record carries the rectangle from before
        // maximizing, not the one that fills the screen.
        QCOMPARE(second.title->normalGeometry(), geometry);
        QCOMPARE(second.title->isMaximized(), maximized);
        const QRect available = second.window->screen()->availableGeometry();
        QCOMPARE(second.window->geometry(), maximized ? available : geometry);
        if (maximized) {
            // Leaving the maximized state must lead to the rectangle from the record, not to the
            // one the second window was created with.
            second.title->restoreParent();
            QCOMPARE(second.window->geometry(), geometry);
        }
    }

    // Each row breaks one thing in an otherwise valid record. Seven bytes end in the middle of the
    // minor version, one byte short of the header, and the other magic number differs by one.
    void badRecordsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("seven bytes") << record(QRect(0, 0, 300, 300), 0, 0).left(7);
        QTest::newRow("other magic") << record(QRect(0, 0, 300, 300), 0, 0, 0x01D9D0CC);
        QTest::newRow("major 2") << record(QRect(0, 0, 300, 300), 0, 0, 0x01D9D0CB, 2);
        QTest::newRow("empty") << QByteArray();
    }

    void badRecordsChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        TWindow w = makeWindow(kMainFlags, QRect(30, 30, 250, 180));
        // A refusal has to be complete: the result is false, and neither the geometry nor the
        // maximized state may have been touched.
        QVERIFY(!w.title->restoreParentGeometry(bytes));
        QCOMPARE(w.window->geometry(), QRect(30, 30, 250, 180));
        QVERIFY(!w.title->isMaximized());
    }

    // The minimum column is a lower bound for the restored size, not the exact size. The tiny 50
    // by 50 has to grow to at least 100 by 100, while rectangles that merely lie elsewhere must
    // not shrink below their 300 by 200.
    void restoredRectangleIsBroughtOntoTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<qint32>("screen");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("tiny") << QRect(40, 40, 50, 50) << 0 << QSize(100, 100);
        QTest::newRow("screen gone") << QRect(5000, 4000, 300, 200) << 3 << QSize(300, 200);
        QTest::newRow("left of the screen") << QRect(-2000, 20, 300, 200) << 1 << QSize(300, 200);
        QTest::newRow("hanging off the edge") << QRect(-40, 30, 300, 200) << 0 << QSize(100, 100);
        QTest::newRow("larger than the screen") << QRect(0, 0, 9000, 9000) << 0 << QSize(100, 100);
    }

    void restoredRectangleIsBroughtOntoTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(qint32, screen);
        QFETCH(QSize, minimum);
        TWindow w = makeWindow(kMainFlags);
        QVERIFY(w.title->restoreParentGeometry(record(stored, screen, 0)));
        // Read after restoring, because the window may have ended up on another screen than it
        // started on.
        const QRect available = w.window->screen()->availableGeometry();
        const QRect g = w.window->geometry();
        QVERIFY2(available.contains(g),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        // The bound gives way to the screen: where the available area is smaller than the minimum,
        // fitting into it is enough.
        QVERIFY(g.width() >= qMin(minimum.width(), available.width()));
        QVERIFY(g.height() >= qMin(minimum.height(), available.height()));
        // The corrected rectangle must also become the remembered one, or a later maximize and
        // restore would bring the bad position back.
        QCOMPARE(w.title->normalGeometry(), g);
    }

    // The low digit of the resize zones counts anticlockwise from the top left corner, 1 to 8. The
    // close button at (370, 5) lies within the top resize band and still gives 3, so the button
    // wins there. A dialog has no resize zones: its borders give 0 and its top rows belong to the
    // title. A cursor of -1 means none is checked.
    void zonesOfTheBorders_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("cursor");
        // A 400x300 window: shadow ring 0..2, resize band 3..10, title bar from (3, 3).
        QTest::newRow("shadow") << false << QPoint(1, 150) << 1 << -1;
        QTest::newRow("inside") << false << QPoint(200, 200) << 2 << -1;
        QTest::newRow("close button") << false << QPoint(370, 5) << 3 << -1;
        QTest::newRow("left") << false << QPoint(5, 150) << 0x1002 << int(Qt::SizeHorCursor);
        QTest::newRow("top left") << false << QPoint(5, 5) << 0x1001 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom left") << false << QPoint(5, 295) << 0x1003 << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom") << false << QPoint(200, 295) << 0x1004 << int(Qt::SizeVerCursor);
        QTest::newRow("bottom right") << false << QPoint(395, 295) << 0x1005 << int(Qt::SizeFDiagCursor);
        QTest::newRow("right") << false << QPoint(395, 150) << 0x1006 << int(Qt::SizeHorCursor);
        QTest::newRow("top right") << false << QPoint(395, 5) << 0x1007 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top") << false << QPoint(200, 5) << 0x1008 << int(Qt::SizeVerCursor);
        QTest::newRow("dialog left") << true << QPoint(5, 150) << 0 << -1;
        QTest::newRow("dialog bottom right") << true << QPoint(395, 295) << 0 << -1;
        QTest::newRow("dialog title") << true << QPoint(200, 5) << 3 << -1;
    }

    void zonesOfTheBorders()
    {
        QFETCH(bool, dialog);
        QFETCH(QPoint, point);
        QFETCH(int, zone);
        QFETCH(int, cursor);
        TWindow w = makeWindow(dialog ? kDialogFlags : kMainFlags);
        // The zone is looked up by global position, so the window coordinates of the row are
        // converted first.
        QCOMPARE(w.title->zoneAt(w.window->mapToGlobal(point)), zone);
        if (cursor != -1)
            QCOMPARE(int(WWindowTitle::zoneCursor(zone)), cursor);
    }

    // Checks the margins in three states. With a title height of 35 the top margin is 38, the 3
    // being the shadow ring; maximizing drops the ring, so it becomes 35 and the title starts at
    // (0, 0).
    void marginsFollowTheWindowKindAndState()
    {
        const int h = WWindowTitle::titleHeight();
        QCOMPARE(h, 35);
        TWindow main = makeWindow(kMainFlags);
        TWindow dialog = makeWindow(kDialogFlags);
        QCOMPARE(main.window->contentsMargins(), QMargins(11, h + 3, 11, 6));
        QCOMPARE(dialog.window->contentsMargins(), QMargins(11, h + 3, 11, 11));
        // 394 is the window width of 400 less the ring of 3 on both sides.
        QCOMPARE(main.title->geometry(), QRect(3, 3, 394, h));

        main.title->maximizeParent();
        QCOMPARE(main.window->contentsMargins(), QMargins(4, h, 4, 0));
        QCOMPARE(main.title->geometry(), QRect(0, 0, main.window->width(), h));
        QCOMPARE(main.window->geometry(), main.window->screen()->availableGeometry());
        // Restoring has to bring back both the geometry and the wider margins; margins left at
        // their maximized values would put the content over the frame.
        main.title->restoreParent();
        QCOMPARE(main.window->geometry(), QRect(100, 100, 400, 300));
        QCOMPARE(main.window->contentsMargins(), QMargins(11, h + 3, 11, 6));
    }

    void doubleClickOnTheLabel_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("main window maximizes") << false;
        QTest::newRow("dialog stays") << true;
    }

    void doubleClickOnTheLabel()
    {
        QFETCH(bool, dialog);
        TWindow w = makeWindow(dialog ? kDialogFlags : kMainFlags);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        const QPoint label(150, 20);
        // The point is in title bar coordinates, clear of logo and buttons. Only the main window
        // reacts, hence the negated flag.
        QTest::mouseDClick(w.title, Qt::LeftButton, {}, label);
        QCOMPARE(w.title->isMaximized(), !dialog);
        if (!dialog) {
            // The second double click goes to the now maximized window and must undo the first,
            // including the exact geometry.
            QTest::mouseDClick(w.title, Qt::LeftButton, {}, label);
            QVERIFY(!w.title->isMaximized());
            QCOMPARE(w.window->geometry(), QRect(100, 100, 400, 300));
        }
    }

    void closeButtonClosesOnlyWhenReleasedOnIt_data()
    {
        QTest::addColumn<bool>("slideOff");
        QTest::newRow("released on it") << false;
        QTest::newRow("slid off") << true;
    }

    void closeButtonClosesOnlyWhenReleasedOnIt()
    {
        QFETCH(bool, slideOff);
        TWindow w = makeWindow(kMainFlags);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        const QPoint close = w.title->subControlRect(QStyle::SC_TitleBarCloseButton).center();
        QTest::mousePress(w.title, Qt::LeftButton, {}, close);
        // No move event is sent between press and release, so the position of the release alone
        // has to decide. After sliding off, the window must still be visible, which is why the
        // flag itself is the expected value below.
        QTest::mouseRelease(w.title, Qt::LeftButton, {}, slideOff ? QPoint(150, 20) : close);
        QCoreApplication::processEvents();
        QCOMPARE(w.window->isVisible(), slideOff);
    }

    // Worked through for the right edge: the press at 395 is global 495, plus 60 is 555, plus 7 is
    // 562, and 562 - 100 + 1 gives a width of 463. At the top left the corner goes to 105 - 20 - 7
    // = 78 while the right side stays at 499, so the width is 422.
    void bordersResizeOnlyResizableWindows_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QRect>("geometry");
        // Window at (100, 100) 400x300; the border follows the cursor 7 pixels outside it.
        QTest::newRow("right edge") << false << QPoint(395, 150) << QPoint(60, 0) << QRect(100, 100, 463, 300);
        QTest::newRow("bottom edge") << false << QPoint(200, 295) << QPoint(0, 40) << QRect(100, 100, 400, 343);
        QTest::newRow("top left") << false << QPoint(5, 5) << QPoint(-20, -30) << QRect(78, 68, 422, 332);
        QTest::newRow("dialog right edge") << true << QPoint(395, 150) << QPoint(60, 0) << QRect(100, 100, 400, 300);
    }

    void bordersResizeOnlyResizableWindows()
    {
        QFETCH(bool, dialog);
        QFETCH(QPoint, press);
        QFETCH(QPoint, drag);
        QFETCH(QRect, geometry);
        TWindow w = makeWindow(dialog ? kDialogFlags : kMainFlags);
        QWidget *window = w.window.get();
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        // Computed in global coordinates before the window changes, so the target stays put when
        // the top left corner moves.
        const QPoint to = window->mapToGlobal(press) + drag;
        // The real cursor and the event below are put at the same point, so it makes no difference
        // which of the two the resizing reads.
        QCursor::setPos(to);
        // A move has no button of its own; the held left button goes into the separate buttons
        // argument, which marks the event as a drag.
        QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(QPointF(to)), QPointF(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QCoreApplication::processEvents();
        // Converted again because dragging the top left corner has shifted the window's origin
        // since the press.
        QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(to));
        QCOMPARE(window->geometry(), geometry);
    }

    void draggingTheTitleMovesTheWindowUnlessMaximized()
    {
        TWindow w = makeWindow(kMainFlags);
        // Moves by (30, 20) in title bar coordinates, which takes the window from (100, 100) to
        // (130, 120). The release must not move it a second time.
        auto drag = [&w] {
            QTest::mousePress(w.title, Qt::LeftButton, {}, QPoint(150, 20));
            QTest::mouseMove(w.title, QPoint(180, 40));
            QTest::mouseRelease(w.title, Qt::LeftButton, {}, QPoint(180, 40));
        };
        drag();
        QCOMPARE(w.window->pos(), QPoint(130, 120));

        w.title->maximizeParent();
        // Taken from the window rather than written as a number, since it depends on the screen's
        // available area.
        const QPoint maximized = w.window->pos();
        drag();
        QCOMPARE(w.window->pos(), maximized);
    }

    // The restore button exists only in the maximized state, so its row maximizes first. The empty
    // text for the label stands for no tip at all.
    void toolTipsOfTheSystemButtons_data()
    {
        QTest::addColumn<int>("subControl");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QString>("tip");
        QTest::newRow("close") << int(QStyle::SC_TitleBarCloseButton) << false << QStringLiteral("Close");
        QTest::newRow("minimize") << int(QStyle::SC_TitleBarMinButton) << false << QStringLiteral("Minimize");
        QTest::newRow("maximize") << int(QStyle::SC_TitleBarMaxButton) << false << QStringLiteral("Maximize");
        QTest::newRow("restore") << int(QStyle::SC_TitleBarNormalButton) << true << QStringLiteral("Restore");
        QTest::newRow("label") << int(QStyle::SC_TitleBarLabel) << false << QString();
    }

    void toolTipsOfTheSystemButtons()
    {
        QFETCH(int, subControl);
        QFETCH(bool, maximized);
        QFETCH(QString, tip);
        TWindow w = makeWindow(kMainFlags);
        if (maximized)
            w.title->maximizeParent();
        QToolTip::hideText();
        const QRect r = w.title->subControlRect(subControl);
        const QPoint at = subControl == QStyle::SC_TitleBarLabel ? QPoint(150, 20) : r.center();
        // Sent directly instead of hovering, so the test need not wait for the tip's delay.
        QHelpEvent help(QEvent::ToolTip, at, w.title->mapToGlobal(at));
        QApplication::sendEvent(w.title, &help);
        // The text counts only while a tip is visible; otherwise the result is an empty string, as
        // the label row expects.
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        QToolTip::hideText();
    }

    void extraButtonsSitLeftOfTheSystemButtons()
    {
        TWindow w = makeWindow(kMainFlags);
        WTitleButton *tools = w.title->addButton(QIcon(), QStringLiteral("Tools"));
        WTitleButton *quit = w.title->addButton(QIcon(), QStringLiteral("Quit"));
        const QRect minimize = w.title->subControlRect(QStyle::SC_TitleBarMinButton);
        // QRect::right() is the last column inside, so 1 is added to get the column after it.
        // Quit, added last, sits nearest to the system buttons with 4 columns between, and Tools
        // is left of it with 2 between.
        QCOMPARE(quit->geometry().right() + 1 + 2, minimize.left() - 2);
        QCOMPARE(tools->geometry().right() + 1 + 2, quit->x());
        QCOMPARE(tools->y(), 2);
        QCOMPARE(w.title->subControlAt(tools->geometry().center()), WWindowTitle::SC_CHILD);

        QStringList entries = menuEntries(w.title);
        // The menu lists the added buttons first and the latest on top, the reverse of their order
        // of creation.
        QCOMPARE(entries.mid(0, 2), (QStringList{QStringLiteral("Quit:on"), QStringLiteral("Tools:on")}));
        w.title->disableButtons();
        QVERIFY(!tools->isEnabled() && !quit->isEnabled());
        // The menu has to be opened anew to see the change, as menuEntries returns a snapshot.
        entries = menuEntries(w.title);
        QCOMPARE(entries.mid(0, 2), (QStringList{QStringLiteral("Quit:off"), QStringLiteral("Tools:off")}));
    }

    void systemButtonsHangBelowTheWindowEdge_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<qreal>("ratio");
        for (qreal ratio : {1.0, 2.0}) {
            QTest::addRow("dialog, %g", ratio) << true << false << ratio;
            QTest::addRow("main window, %g", ratio) << false << false << ratio;
            QTest::addRow("maximized, %g", ratio) << false << true << ratio;
        }
    }

    // The window's edge runs whole above the close, maximize and minimize buttons: a button
    // drawn over it stands above the frame where the desktop shows no shadow around it.
    void systemButtonsHangBelowTheWindowEdge()
    {
        QFETCH(bool, dialog);
        QFETCH(bool, maximized);
        QFETCH(qreal, ratio);
        QWidget window(nullptr, (dialog ? kDialogFlags : kMainFlags) | Qt::FramelessWindowHint);
        auto *title = new WWindowTitle(&window);
        window.resize(424, 200);
        if (maximized)
            title->maximizeParent();
        QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // Draws only the children, so the edge found in the picture comes from the title bar and
        // not from the window's own frame.
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // The edge is the bar's first row; its middle holds nothing but the edge.
        const int edgeTop = qRound(title->y() * ratio);
        const int edgeRows = qRound(ratio);
        const int middle = qRound((title->x() + title->width() / 2) * ratio);
        // Makes sure the column used for comparison is dark; one showing the bar's light surface
        // would make the loop below meaningless.
        QVERIFY(qGray(image.pixel(middle, edgeTop)) < 60);
        int buttons = 0;
        for (int sc : {QStyle::SC_TitleBarCloseButton, QStyle::SC_TitleBarMaxButton, QStyle::SC_TitleBarNormalButton,
                       QStyle::SC_TitleBarMinButton}) {
            const QRect r = title->subControlRect(sc);
            // A button the window does not have returns a null rectangle. Since such buttons are
            // skipped, the count at the end proves that some were really examined.
            if (r.isNull())
                continue;
            ++buttons;
            // Runs over device pixels. The 1 added to right() makes the upper bound exclusive, so
            // the last logical column is covered in full at ratio 2 as well.
            for (int x = qRound((title->x() + r.left()) * ratio); x < qRound((title->x() + r.right() + 1) * ratio);
                 ++x) {
                for (int y = edgeTop; y < edgeTop + edgeRows; ++y) {
                    // Compared with the middle of the same row, because the rows of a scaled edge
                    // need not have the same colour.
                    if (image.pixel(x, y) != image.pixel(middle, y))
                        QFAIL(qPrintable(QStringLiteral("button %1 covers the edge at %2,%3").arg(sc).arg(x).arg(y)));
                }
            }
        }
        // A dialog has only the close button. The main window has close, minimize and one of
        // maximize or restore, never both.
        QCOMPARE(buttons, dialog ? 1 : 3);
    }

    // The button keeps the size it measured; each change that alters it must be seen.
    void titleButtonSizeFollowsItsTextIconAndFont_data()
    {
        // A side or point size of 0 means no icon or the font left as it is. Most rows change a
        // single property, so a failure points to the setter concerned.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("iconSide");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("longer text") << QStringLiteral("Options and more") << 0 << 0;
        QTest::newRow("empty text") << QString() << 0 << 0;
        QTest::newRow("icon added") << QStringLiteral("Tools") << 24 << 0;
        QTest::newRow("bigger font") << QStringLiteral("Tools") << 0 << 30;
        QTest::newRow("all at once") << QStringLiteral("Quit") << 12 << 20;
    }

    void titleButtonSizeFollowsItsTextIconAndFont()
    {
        QFETCH(QString, text);
        QFETCH(int, iconSide);
        QFETCH(int, pointSize);
        auto iconOf = [](int side) {
            if (side == 0)
                return QIcon();
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        };
        WTitleButton button(QIcon(), QStringLiteral("Tools"));
        // The first call makes the button measure itself; without it there would be no kept size
        // that the setters could leave outdated. The second call has to give the same answer.
        const QSize before = button.sizeHint();
        QCOMPARE(button.sizeHint(), before);

        button.setText(text);
        button.setIcon(iconOf(iconSide));
        QFont font = button.font();
        if (pointSize > 0)
            font.setPointSize(pointSize);
        button.setFont(font);

        // A button that has never been asked for its size supplies the right value, so no font
        // dependent numbers are needed here.
        WTitleButton fresh(iconOf(iconSide), text);
        fresh.setFont(font);
        QCOMPARE(button.sizeHint(), fresh.sizeHint());
        // Shows that the row really alters the size; otherwise an outdated size would pass the
        // comparison above.
        QVERIFY(button.sizeHint() != before);
    }

    // The four entries are present in each row and only their enabled state changes: restore and
    // maximize trade places when maximized, and without the hints only close remains enabled.
    void windowMenuFollowsTheHints_data()
    {
        QTest::addColumn<bool>("hints");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("all buttons") << true << false
                                     << QStringList{"&Restore:off", "&Mi&nimize:on", "&Ma&ximize:on", "&Close:on"};
        QTest::newRow("maximized") << true << true
                                   << QStringList{"&Restore:on", "&Mi&nimize:on", "&Ma&ximize:off", "&Close:on"};
        QTest::newRow("close only") << false << false
                                    << QStringList{"&Restore:off", "&Mi&nimize:off", "&Ma&ximize:off", "&Close:on"};
    }

    void windowMenuFollowsTheHints()
    {
        QFETCH(bool, hints);
        QFETCH(bool, maximized);
        QFETCH(QStringList, entries);
        TWindow w = makeWindow(hints ? kMainFlags : Qt::Window | Qt::WindowCloseButtonHint);
        if (maximized)
            w.title->maximizeParent();
        QCOMPARE(menuEntries(w.title), entries);
        const bool alone = !hints;
        QCOMPARE(w.title->subControlRect(QStyle::SC_TitleBarMinButton).isNull(), alone);
        // Maximize and restore exclude each other, and both are absent when the window has no
        // minimize and maximize hints.
        QCOMPARE(w.title->subControlRect(QStyle::SC_TitleBarMaxButton).isNull(), alone || maximized);
        QCOMPARE(w.title->subControlRect(QStyle::SC_TitleBarNormalButton).isNull(), alone || !maximized);
    }

    // A single click must hold the menu back, since it may turn out to be the first half of a
    // double click, which closes the window instead.
    void clickOnTheLogo_data()
    {
        QTest::addColumn<bool>("twice");
        QTest::newRow("single click opens the menu later") << false;
        QTest::newRow("double click closes") << true;
    }

    void clickOnTheLogo()
    {
        QFETCH(bool, twice);
        TWindow w = makeWindow(kMainFlags);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        bool opened = false;
        QTimer watcher;
        // Notes and closes any popup from within the event loop, so an open menu cannot hold up
        // the test. The timer is declared after the flag and so is destroyed before it, which
        // keeps the captured reference valid.
        connect(&watcher, &QTimer::timeout, [&opened] {
            if (auto *menu = QApplication::activePopupWidget()) {
                opened = true;
                menu->close();
            }
        });
        // Started before the click, so that it is already polling whenever the menu appears.
        watcher.start(5);
        const QPoint logo(12, 14);
        QTest::mouseClick(w.title, Qt::LeftButton, {}, logo);
        if (twice) {
            QTest::mouseDClick(w.title, Qt::LeftButton, {}, logo);
            QVERIFY(!w.window->isVisible());
            // Waits past the double click interval, by which time a menu still pending from the
            // first click would have opened.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QVERIFY(!opened);
        } else {
            // Straight after the click nothing may be open yet; only then does the test wait for
            // the menu to arrive.
            QVERIFY(!opened);
            QTRY_VERIFY_WITH_TIMEOUT(opened, TestWait::ceiling());
            QVERIFY(w.window->isVisible());
        }
    }
};

// The minimize and maximize hints are the only button hints that the dialog flags below lack. On
// them the tests base their expectation that this kind of window can be resized and maximized and
// a dialog cannot.
const Qt::WindowFlags tst_WWindowTitle::kMainFlags =
    Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
const Qt::WindowFlags tst_WWindowTitle::kDialogFlags = Qt::Dialog | Qt::WindowCloseButtonHint;

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in a source file, so its generated moc code has to be included at the end, after the
// definition.
QTEST_MAIN(tst_WWindowTitle)
#include "tst_wwindowtitle.moc"
