/*
 * Exercises WLabelMovie, a label that holds its current picture as a QMovie and fades from the old
 * one when the picture changes while it is visible, together with the helpers that size and frame
 * still images. Pictures reach the label as bytes, as a file, as a pixmap or as a built-in
 * resource whose bytes are made on request, and movieData() gives bytes back in each case. The
 * tests grab or paint the widgets, count timer ticks and send mouse and drag events straight to
 * the label.
 */
#include "core/pngpicture.h"
#include "testimages.h"
#include "widgets/itempainting.h"
#include "widgets/wlabelmovie.h"
#include "spin.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The picture label: fitting and framing rules, fades between pictures, and what an
// editable and a read-only label take from the user.
class tst_WLabelMovie : public QObject
{
    Q_OBJECT

    static QImage striped(int w, int h)
    {
        // Columns coloured by their x, so a crop shows where it was taken.
        QImage image(w, h, QImage::Format_ARGB32);
        // Red repeats after 255, so a column is identified clearly only below x 256; the crop test
        // reads from 81 to 243 and stays within that.
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                image.setPixel(x, y, qRgb(x % 256, 40, 200));
        return image;
    }

    static QByteArray png(const QColor &colour, int size = 20) { return TestImages::png(colour, size); }

private slots:
    // First, while nothing in this process has asked the image-format plugins yet: the
    // sign-in dialog shows such a picture as the program starts, and drawing a PNG, given
    // as bytes or as one of our own files, must neither load every plugin (and the
    // libraries behind them) nor encode the built-in picture to make its bytes.
    void stillPicturesDrawnWithoutImagePlugins()
    {
        QVERIFY(!TestImages::imagePluginLoaded());
        QFile file(QStringLiteral(":/avatars/user"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int made = 0;
        WLabelMovie empty(3), fromBytes(3), builtIn(3), fromPixmap(3);
        fromBytes.setMovie(bytes, QByteArray());
        const QPixmap pixmap = pngPixmap(QStringLiteral(":/avatars/user"));
        QVERIFY(!pixmap.isNull());
        fromPixmap.setPixmap(pixmap);
        builtIn.setBuiltInMovie(
            QStringLiteral(":/avatars/user"),
            [&made] {
                ++made;
                return QByteArray("made");
            },
            "png");
        for (WLabelMovie *label : {&empty, &fromBytes, &builtIn, &fromPixmap}) {
            label->resize(81, 81);
            label->show();
            QVERIFY(QTest::qWaitForWindowExposed(label));
        }
        const QImage drawn = fromBytes.grab().toImage();
        QCOMPARE(builtIn.grab().toImage(), drawn);
        QCOMPARE(fromPixmap.grab().toImage(), drawn);
        // Without this the two comparisons above would also hold if all three labels had drawn
        // nothing but their background.
        QVERIFY(drawn != empty.grab().toImage());
        QCOMPARE(made, 0);
        // The same picture again, shown: nothing to fade to.
        fromPixmap.setPixmap(pixmap.copy());
        // copy() makes a separate pixmap with the same pixels, so the label has to compare content
        // and not identity. A transition of 1.0 means that no fade is running.
        QCOMPARE(fromPixmap.transition(), 1.0);
        builtIn.setBuiltInMovie(
            QStringLiteral(":/avatars/user"), [] { return QByteArray("again"); }, "png");
        QCOMPARE(builtIn.transition(), 1.0);
        // No file to draw is no picture already shown: its bytes are still taken.
        WLabelMovie noFile(3);
        noFile.setBuiltInMovie(
            QString(), [] { return QByteArray("bytes alone"); }, QByteArray());
        QCOMPARE(noFile.movieData(), QByteArray("bytes alone"));
        QVERIFY(!TestImages::imagePluginLoaded());

        // Asking for the bytes is what runs the function, and the answer is "made", not "again":
        // the second call with the same file left the first function in place.
        QCOMPARE(builtIn.movieData(), QByteArray("made"));
        QCOMPARE(made, 1);
        QCOMPARE(fromBytes.movieData(), bytes);
    }

    // An animation still plays once shown, however its picture was drawn before.
    void animationStartsWhenShown()
    {
        const QByteArray gif = TestImages::animatedGif(QSize(8, 8), 3, 1000);
        QVERIFY(!gif.isEmpty());
        WLabelMovie label(0);
        label.resize(40, 40);
        label.setMovie(gif, QByteArray());
        auto *movie = label.findChild<QMovie *>();
        QVERIFY(movie);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QTRY_COMPARE(movie->state(), QMovie::Running);
        // A Running state alone doesn't prove motion, so a later frame has to come up too.
        QTRY_VERIFY(movie->currentFrameNumber() > 0);
        label.hide();
        // Paused rather than NotRunning, so the animation keeps its place while the label is
        // hidden.
        QCOMPARE(movie->state(), QMovie::Paused);
    }

    void fitImageSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("result");
        QTest::newRow("large, plain: cropped and scaled") << QSize(324, 162) << QSize(81, 81) << 0 << QSize(81, 81);
        QTest::newRow("small, plain: left as it is") << QSize(16, 16) << QSize(81, 81) << 0 << QSize(16, 16);
        QTest::newRow("small, avatar: on the background") << QSize(16, 16) << QSize(81, 81) << 3 << QSize(81, 81);
        QTest::newRow("large, avatar") << QSize(324, 162) << QSize(81, 81) << 3 << QSize(81, 81);
        QTest::newRow("photo frame, never cropped, bounded") << QSize(100, 100) << QSize(81, 81) << 1 << QSize(81, 81);
        // The photo frame adds 8 pixels to each dimension, 16 to 24 here. For the 100 x 100
        // picture above that would be 108, so it is limited to the 81 x 81 target.
        QTest::newRow("photo frame, small, framed") << QSize(16, 16) << QSize(81, 81) << 1 << QSize(24, 24);
        QTest::newRow("exact size, plain") << QSize(81, 81) << QSize(81, 81) << 0 << QSize(81, 81);
        QTest::newRow("tall, plain") << QSize(81, 300) << QSize(81, 81) << 0 << QSize(81, 81);
        // The height decides: 100 to 50 halves the picture, and the halved width of 60 fits in
        // 200, so nothing is cropped and the result is narrower than the target.
        QTest::newRow("wide target, square picture") << QSize(120, 100) << QSize(200, 50) << 0 << QSize(60, 50);
        QTest::newRow("folder thumbnail") << QSize(1024, 768) << QSize(256, 256) << 0 << QSize(256, 256);
    }

    void fitImageSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, style);
        QFETCH(QSize, result);
        const QImage fitted = fitImage(striped(source.width(), source.height()), target, style);
        QCOMPARE(fitted.size(), result);
        QCOMPARE(fitPixmap(QPixmap::fromImage(striped(source.width(), source.height())), target, style).size(), result);
    }

    void landscapeIsCroppedToItsMiddle()
    {
        // 324 x 162 to 81 x 81: the square from x 81 to 243, halved.
        const QImage fitted = fitImage(striped(324, 162), 81, 81, 0);
        QCOMPARE(fitted.size(), QSize(81, 81));
        // Column 0 of the result comes from source column 81 and column 80 from 81 + 2 * 80 = 241,
        // which the red value shows directly. The tolerance leaves room for the mixing of
        // neighbouring columns when scaling down.
        QVERIFY(qAbs(qRed(fitted.pixel(0, 40)) - 81) <= 2);
        QVERIFY(qAbs(qRed(fitted.pixel(80, 40)) - 241) <= 3);
    }

    void smallPictureIsCentredOnWindowColour()
    {
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QPalette palette = QGuiApplication::palette();
        // An unusual window colour makes the background recognisable in the result. It is set for
        // the whole application because fitImage() is given no widget to take a palette from.
        palette.setColor(QPalette::Active, QPalette::Window, QColor(10, 200, 10));
        QGuiApplication::setPalette(palette);
        // Style 2 keeps the centred canvas visible through the tile.
        const QImage fitted = fitImage(red, 81, 81, 2);
        QCOMPARE(fitted.size(), QSize(81, 81));
        // The 16 pixel picture starts near (81 - 16) / 2 = 32, so (40, 40) lies inside it and (10,
        // 10) on the canvas around it.
        QCOMPARE(fitted.pixelColor(40, 40), QColor(Qt::red));
        QCOMPARE(fitted.pixelColor(10, 10), QColor(10, 200, 10));
        // Outside the rounded tile the avatar background shows, not the picture.
        QVERIFY(fitted.pixelColor(0, 0) != QColor(10, 200, 10));
        // The palette belongs to the application, so later tests would inherit the green one.
        QGuiApplication::setPalette(QPalette());
    }

    void frameImageStyles()
    {
        const QImage picture = striped(100, 100);
        QCOMPARE(frameImage(picture, 1, QSize(81, 81)).size(), QSize(81, 81));
        // A default QSize sets no limit: the frame then gives 100 + 8 = 108, and style 0 below
        // leaves the picture at 100 x 100.
        QCOMPARE(frameImage(picture, 1, QSize()).size(), QSize(108, 108));
        QCOMPARE(frameImage(picture, 0, QSize(50, 50)).size(), QSize(50, 50));
        QCOMPARE(frameImage(picture, 0, QSize()).size(), QSize(100, 100));
        const QImage framed = frameImage(picture, 1, QSize());
        // The picture sits at (3, 3) inside a grey outline.
        QCOMPARE(framed.pixelColor(0, 0), QColor(140, 140, 140));
        QCOMPARE(qRed(framed.pixel(3, 50)), 0);
        QCOMPARE(qRed(framed.pixel(102, 50)), 99);
        // A null picture stays null even in avatar style, which puts a background behind small
        // pictures.
        QVERIFY(fitImage(QImage(), 81, 81, 3).isNull());
    }

    void setMovieFadesOnlyOnChange()
    {
        WLabelMovie label(0);
        label.resize(81, 81);
        QVERIFY(label.isReadOnly());
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

        // Empty bytes on an empty label: nothing.
        label.clearMovie();
        QVERIFY(!label.movie());

        // Hidden: the new picture shows at once.
        const QByteArray red = png(Qt::red);
        label.setMovie(red, "png");
        QVERIFY(label.movie());
        QVERIFY(!label.oldMovie());
        QCOMPARE(label.transition(), 1.0);
        QCOMPARE(label.movieData(), red);

        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QMovie *shown = label.movie();
        // The same bytes with another format argument count as no change: the QMovie object itself
        // is kept, so an animation wouldn't start over.
        label.setMovie(red, QByteArray());
        QCOMPARE(label.movie(), shown);
        QCOMPARE(label.transition(), 1.0);

        // Visible: a fade of about 440 ms from the old picture.
        label.setMovie(png(Qt::blue), QByteArray());
        QCOMPARE(label.oldMovie(), shown);
        // Read before the event loop runs again, so no timer tick can have moved it from 0.0 yet.
        QCOMPARE(label.transition(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!label.oldMovie(), TestWait::ceiling());
        QCOMPARE(label.transition(), 1.0);

        // Empty bytes on a showing label fade the picture out to nothing.
        label.clearMovie();
        QVERIFY(!label.movie());
        QVERIFY(label.oldMovie());
        QTRY_VERIFY_WITH_TIMEOUT(!label.oldMovie(), TestWait::ceiling());

        // A third change deletes the fading picture first: never more than two.
        label.setMovie(png(Qt::red), QByteArray());
        label.setMovie(png(Qt::green), QByteArray());
        label.setMovie(png(Qt::yellow), QByteArray());
        // All three changes happen without a return to the event loop. Red has nothing to fade
        // from, green makes red the old picture, yellow deletes red and makes green the old one,
        // leaving green and yellow. The count also needs red to be deleted at once, since
        // deleteLater() would leave it among the children.
        QCOMPARE(label.findChildren<QMovie *>().size(), 2);
    }

    void fadeTicks_data()
    {
        // 0 stands for no abort: the counter is raised before it is compared, so it starts at 1
        // and can't match.
        QTest::addColumn<int>("abortBeforeTick");
        QTest::addColumn<int>("lastTick");
        // Ten steps of 0.1 fall just short of 1.0: the eleventh tick completes the fade.
        QTest::newRow("whole fade") << 0 << 11;
        // The filter sees a tick before the label does, so aborting at the fourth leaves three
        // that moved the fade.
        QTest::newRow("aborted after three ticks") << 4 << 4;
    }

    // Counts the label's fade ticks (its only timer) until the old picture is gone.
    void fadeTicks()
    {
        QFETCH(int, abortBeforeTick);
        QFETCH(int, lastTick);
        struct TickCounter : QObject
        {
            WLabelMovie *label = nullptr;
            int abortBefore = 0;
            int ticks = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Timer && ++ticks == abortBefore)
                    label->abortTransition();
                return false;
            }
        } counter;
        WLabelMovie label(0);
        label.resize(40, 40);
        label.setMovie(png(Qt::red), QByteArray());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        counter.label = &label;
        counter.abortBefore = abortBeforeTick;
        label.installEventFilter(&counter);
        label.setMovie(png(Qt::blue), QByteArray());
        QVERIFY(label.oldMovie());
        QTRY_VERIFY_WITH_TIMEOUT(!label.oldMovie(), TestWait::ceiling());
        QCOMPARE(counter.ticks, lastTick);
        QCOMPARE(label.transition(), 1.0);
        // No tick after the fade has ended.
        QTest::qWait(120);
        // About 440 ms over eleven ticks is some 40 ms each, so a timer still running would have
        // added about three ticks in these 120 ms.
        QCOMPARE(counter.ticks, lastTick);
        label.removeEventFilter(&counter);
    }

    void paintsTheCurrentPicture()
    {
        WLabelMovie label(0);
        label.resize(40, 40);
        label.setMovie(png(Qt::blue, 20), QByteArray());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QRect placed;
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // paintFrame() draws into the caller's painter and reports through placed where the
        // picture went: (40 - 20) / 2 = 10 on both axes.
        label.paintFrame(label.rect(), &painter, &placed, true);
        painter.end();
        QCOMPARE(placed, QRect(10, 10, 20, 20));
        QCOMPARE(canvas.pixelColor(20, 20), QColor(Qt::blue));
        QCOMPARE(canvas.pixelColor(2, 2), QColor(Qt::white));
    }

    void movieFileAndPixmap()
    {
        QTemporaryDir dir;
        WLabelMovie label(0);
        label.setMovieFile(dir.filePath(QStringLiteral("missing.png")));
        QVERIFY(!label.movie());
        QFile file(dir.filePath(QStringLiteral("a.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(Qt::red));
        file.close();
        label.setMovieFile(file.fileName());
        QCOMPARE(label.movieData(), png(Qt::red));
        label.setMovieFile(dir.filePath(QStringLiteral("missing.png")));
        // A file that can't be opened leaves the earlier picture in place; on the empty label
        // above it left nothing.
        QCOMPARE(label.movieData(), png(Qt::red));

        QPixmap pixmap(10, 10);
        pixmap.fill(Qt::green);
        label.setPixmap(pixmap);
        // A pixmap brings no file bytes with it, so movieData() hands out a PNG encoding, known by
        // its signature.
        QVERIFY(label.movieData().startsWith("\x89PNG"));
        QCOMPARE(label.movie()->currentPixmap().size(), QSize(10, 10));
    }

    void editableAndReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("enabled");
        // takes is true only for a label that is both editable and enabled; the same value governs
        // clicks, drops and the reset button.
        QTest::addColumn<bool>("takes");
        QTest::newRow("read-only") << true << true << false;
        QTest::newRow("editable") << false << true << true;
        QTest::newRow("editable but disabled") << false << false << false;
    }

    void editableAndReadOnly()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, enabled);
        QFETCH(bool, takes);
        WLabelMovie label(3);
        label.resize(81, 81);
        label.setReadOnly(readOnly);
        label.setEnabled(enabled);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy clicked(&label, &WLabelMovie::clicked);
        QSignalSpy dropped(&label, &WLabelMovie::fileDropped);

        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.size(), takes ? 1 : 0);
        QTest::mouseClick(&label, Qt::RightButton);
        QCOMPARE(clicked.size(), takes ? 1 : 0);

        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(enter.isAccepted(), takes);
        // The drop is sent even where the drag was refused, so the label has to turn it down by
        // itself.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &drop);
        QCOMPARE(dropped.size(), takes ? 1 : 0);
        if (takes)
            QCOMPARE(dropped.first().first().toString(), QStringLiteral("/tmp/a.png"));

        // Two files at once are never taken.
        QMimeData two;
        two.setUrls(
            {QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))});
        QDragEnterEvent enterTwo(QPoint(5, 5), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &enterTwo);
        QVERIFY(!enterTwo.isAccepted());

        // The reset button shows only over an editable label that allows it.
        label.setResetEnabled(true);
        QEnterEvent over(QPointF(5, 5), QPointF(5, 5), label.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&label, &over);
        QCOMPARE(label.resetButton()->isVisible(), takes);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QVERIFY(!label.resetButton()->isVisible());
    }

    void frameStyleRange()
    {
        WLabelMovie label(2);
        label.setFrameStyle(4);
        // A style out of range is ignored, not moved to the nearest valid one: 4 leaves 2, not 3.
        QCOMPARE(label.frameStyle(), 2);
        label.setFrameStyle(-1);
        QCOMPARE(label.frameStyle(), 2);
        label.setFrameStyle(0);
        QCOMPARE(label.frameStyle(), 0);
    }

    void droppedFileBecomesImage()
    {
        QTemporaryDir dir;
        WLabelMovie label(0);
        QSignalSpy images(&label, &WLabelMovie::imageDropped);
        // PNG data under a name ending in .txt: the picture has to be recognised by its content
        // and not by the suffix.
        const QString good = dir.filePath(QStringLiteral("photo.jpeg.txt"));
        QImage image(12, 7, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(good, "PNG"));
        label.dropImageFromFile(good);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first().first().value<QImage>().size(), QSize(12, 7));
        QFile bad(dir.filePath(QStringLiteral("bad.png")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        label.dropImageFromFile(bad.fileName());
        QCOMPARE(images.size(), 1);
        // No override cursor may be left behind, after the picture that loaded or after the one
        // that failed.
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(tst_WLabelMovie)
#include "tst_wlabelmovie.moc"
