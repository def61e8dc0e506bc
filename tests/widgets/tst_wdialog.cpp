/*
 * Drives a frameless dialog through showing, progress and closing, and checks its geometry, its
 * buttons and its painted picture. The geometry checks start from fixed base margins, which grow
 * by the header, the button area, a side picture or extra width. Progress puts an overlay over the
 * contents and swaps the buttons until it is stopped or deleted. The paint checks compare two
 * images of the same dialog, one painted the normal way and one from a reference. Tests that need
 * the fade or the mouse show the dialog first, because a hidden one reports its result without any
 * fade.
 */
#include "widgets/kdialoglayout.h"
#include "widgets/wdialog.h"
#include "widgets/wprogress.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"
#include "spin.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

using Buttons = QDialogButtonBox::StandardButtons;

// The dialog frame: flags, margins, progress mode and the fade before the result.
class tst_WDialog : public QObject
{
    Q_OBJECT

    static void showAndWait(QWidget *w)
    {
        w->show();
        // A window that is not exposed in time gives only a warning; the test goes on and its own
        // checks decide.
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("dialog not exposed");
    }

private slots:
    void flagsGiveButtonsAndBehaviour_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<Buttons>("given");
        QTest::addColumn<Buttons>("shown");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("deleteOnClose");
        QTest::addColumn<int>("extra");
        // The rows can be read against each other: 7 is 3 plus 4 and loses the buttons, 0x0b is 3
        // plus 8 and gets 24 more pixels on each side, and 2 is 3 without 1 and survives closing.
        QTest::newRow("ordinary 3") << 3 << Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)
                                    << Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel) << true << true << 0;
        QTest::newRow("no buttons 7") << 7 << Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel) << Buttons()
                                      << true << true << 0;
        QTest::newRow("kept on close 2") << 2 << Buttons(QDialogButtonBox::Yes | QDialogButtonBox::No)
                                         << Buttons(QDialogButtonBox::Yes | QDialogButtonBox::No) << true << false << 0;
        // An empty button set must act like the flag for no buttons, even though 3 does not
        // contain that flag.
        QTest::newRow("empty set") << 3 << Buttons() << Buttons() << true << true << 0;
        QTest::newRow("wide 0x0b") << 0x0b << Buttons(QDialogButtonBox::Close) << Buttons(QDialogButtonBox::Close)
                                   << true << true << 24;
        QTest::newRow("plain 0") << 0 << Buttons(QDialogButtonBox::Ok) << Buttons(QDialogButtonBox::Ok) << false
                                 << false << 0;
    }

    void flagsGiveButtonsAndBehaviour()
    {
        QFETCH(int, flags);
        QFETCH(Buttons, given);
        QFETCH(Buttons, shown);
        QFETCH(bool, modal);
        QFETCH(bool, deleteOnClose);
        QFETCH(int, extra);
        // The dialog under test lives on the stack, so it must not delete itself; the flag is
        // masked out here. The probe keeps the flag but is never shown or closed, so its attribute
        // can be read without setting off the deletion.
        WDialog dialog(given, nullptr, flags & ~WDialog::DELETE_ON_CLOSE);
        WDialog probe(given, nullptr, flags);
        QCOMPARE(probe.testAttribute(Qt::WA_DeleteOnClose), deleteOnClose);
        QCOMPARE(dialog.isModal(), modal);
        QCOMPARE(dialog.buttonBox()->standardButtons(), shown);
        const bool noButtons = !shown;
        // The dialog sets NO_BUTTONS itself when it is given an empty set, so flags() can differ
        // from what the constructor received.
        QCOMPARE(bool(dialog.flags() & WDialog::NO_BUTTONS), noButtons);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(int(dialog.windowFlags() & Qt::WindowType_Mask), int(Qt::Dialog));

        const QMargins base = dialog.baseMargins();
        QCOMPARE(base, QMargins(12, 39, 12, 12));
        const QMargins m = dialog.contentsMargins();
        QCOMPARE(m.left(), base.left() + extra);
        QCOMPARE(m.right(), base.right() + extra);
        // The button area is the height of the button box plus one more bottom margin as a gap
        // above it. With a box 24 high the bottom margin becomes 12 + 24 + 12 = 48, or 72 with
        // wide margins.
        const int buttonArea = noButtons ? 0 : dialog.buttonBox()->sizeHint().height() + base.bottom();
        QCOMPARE(m.bottom(), base.bottom() + buttonArea + extra);
        QVERIFY(m.top() > base.top() + extra);

        // Progress never changes the buttons of a dialog without any.
        dialog.startProgress(QStringLiteral("Working"), QDialogButtonBox::Cancel);
        QCOMPARE(dialog.buttonBox()->standardButtons(), noButtons ? Buttons() : Buttons(QDialogButtonBox::Cancel));
        dialog.deleteProgress();
        // Ending the progress must restore the set the dialog had before, not a default one.
        QCOMPARE(dialog.buttonBox()->standardButtons(), shown);
    }

    // Each startProgress() raises a counter and each finishProgress() lowers it; only the call
    // that brings it to 0 ends the progress. The overlay outlives that moment to show the closing
    // text, and deleteProgress() takes it away.
    void nestedProgressFinishesAtTheOutermostLevel()
    {
        WDialog dialog(nullptr, 0);
        dialog.resize(400, 300);
        WTitleButton *extra = dialog.addTitleButton(QIcon(), QStringLiteral("Tools"));
        dialog.setSubTitle(QStringLiteral("Your account"));
        showAndWait(&dialog);
        QVERIFY(!dialog.isInProgress());

        dialog.startProgress(QStringLiteral("Connecting"), QDialogButtonBox::Cancel);
        dialog.startProgress(QStringLiteral("Sending"), QDialogButtonBox::Cancel);
        QVERIFY(dialog.isInProgress());
        QCOMPARE(dialog.progressCount(), 2);
        // The inner call reuses the overlay and replaces its text, so the latest text is the one
        // shown.
        QCOMPARE(dialog.progress()->text(), QStringLiteral("Sending"));
        QCOMPARE(dialog.buttonBox()->standardButtons(), Buttons(QDialogButtonBox::Cancel));
        // Title buttons added by the caller are locked while work is running.
        QVERIFY(!extra->isEnabled());
        // The overlay lies exactly over the content area.
        QCOMPARE(dialog.progress()->geometry(), dialog.contentsRect());

        // This call only lowers the counter from 2 to 1: the overlay keeps running and the
        // subtitle still asks to wait.
        dialog.finishProgress(QStringLiteral("Half done"), QDialogButtonBox::Close);
        QCOMPARE(dialog.progressCount(), 1);
        QCOMPARE(dialog.progress()->state(), int(WProgress::RUNNING));
        QCOMPARE(dialog.shownSubTitle(), QStringLiteral("Please wait"));
        dialog.finishProgress(QStringLiteral("All done"), QDialogButtonBox::Close);
        // Done, nothing is awaited any more.
        QCOMPARE(dialog.shownSubTitle(), QStringLiteral("Your account"));
        QCOMPARE(dialog.progressCount(), 0);
        QCOMPARE(dialog.progress()->state(), int(WProgress::FINISHED));
        QCOMPARE(dialog.progress()->finishText(), QStringLiteral("All done"));
        QCOMPARE(dialog.buttonBox()->standardButtons(), Buttons(QDialogButtonBox::Close));
        QVERIFY(extra->isEnabled());
        // The counter is 0, yet the dialog still counts as in progress, since isInProgress() stays
        // true for as long as the finished overlay is up.
        QVERIFY(dialog.isInProgress());

        QPointer<WProgress> overlay = dialog.progress();
        dialog.deleteProgress();
        QVERIFY(!dialog.isInProgress());
        QCOMPARE(dialog.progressCount(), 0);
        QCOMPARE(dialog.buttonBox()->standardButtons(), Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
        // The overlay may be destroyed later from the event loop, so the check waits for it
        // instead of testing at once.
        QTRY_VERIFY(overlay.isNull());
    }

    // Unlike deleteProgress(), stopProgress() lets the overlay fade. The dialog is already out of
    // progress and has its buttons back while the overlay still exists in the fading state.
    void stopProgressFadesTheOverlayAndBringsTheButtonsBack()
    {
        WDialog dialog(nullptr, 0);
        dialog.resize(400, 300);
        showAndWait(&dialog);
        dialog.startProgress(QStringLiteral("Deleting"), Buttons());
        // An empty set passed to startProgress() leaves nothing to press while the work runs.
        QCOMPARE(dialog.buttonBox()->standardButtons(), Buttons());
        dialog.setProgressText(QStringLiteral("Still deleting"));
        QCOMPARE(dialog.progress()->text(), QStringLiteral("Still deleting"));
        QPointer<WProgress> overlay = dialog.progress();
        dialog.stopProgress();
        QVERIFY(!dialog.isInProgress());
        QCOMPARE(dialog.buttonBox()->standardButtons(), Buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
        QVERIFY(!overlay.isNull());
        QCOMPARE(overlay->state(), int(WProgress::FADING_OUT));
        QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), TestWait::ceiling());
    }

    void doneWhileHiddenReportsAtOnce()
    {
        WDialog dialog(nullptr, 0);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // The dialog was never shown, so there is nothing to fade and the signal must arrive
        // within the call itself.
        dialog.accept();
        QCOMPARE(accepted.count(), 1);
    }

    void resultComesAfterTheFadeOut_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("accept") << 0;
        QTest::newRow("title bar close") << 1;
        QTest::newRow("escape") << 2;
    }

    void resultComesAfterTheFadeOut()
    {
        QFETCH(int, how);
        // With DELETE_ON_CLOSE the dialog destroys itself, so it has to come from the heap. The
        // QPointer turns null when that happens, which the last check waits for.
        QPointer<WDialog> dialog = new WDialog(nullptr, WDialog::DELETE_ON_CLOSE);
        dialog->resize(300, 200);
        showAndWait(dialog);
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        if (how == 0)
            dialog->accept();
        else if (how == 1)
            dialog->windowTitleBar()->closeParent();
        else
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        // Right after the request no result may be out and the dialog must still be visible; the
        // signal belongs to the end of the fade.
        QCOMPARE(accepted.count() + rejected.count(), 0);
        QVERIFY(dialog->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(accepted.count() + rejected.count(), 1, TestWait::ceiling());
        // The close button and Escape both end as a rejection, and only one of the two signals may
        // come.
        QCOMPARE(accepted.count(), how == 0 ? 1 : 0);
        QTRY_VERIFY(dialog.isNull());
    }

    void titleSubtitleAndSideWidget()
    {
        WDialog dialog(nullptr, 0);
        QSignalSpy titled(&dialog, &QWidget::windowTitleChanged);
        dialog.setTitle(QStringLiteral("Sign in"));
        dialog.setTitle(QStringLiteral("Sign in"));
        // Setting the same title again must not emit a second change signal.
        QCOMPARE(titled.count(), 1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sign in"));
        dialog.setSubTitle(QStringLiteral("Enter your password"));
        QCOMPARE(dialog.subTitle(), QStringLiteral("Enter your password"));

        QPixmap picture(48, 48);
        picture.fill(Qt::red);
        const QMargins before = dialog.contentsMargins();
        dialog.setPixmap(picture);
        QPointer<QWidget> first = dialog.sideWidget();
        // The picture starts 18 pixels from the left edge, at the height of the top base margin.
        // The left contents margin then becomes 18 + 48 = 66 in place of 12, while the top one
        // stays as it was.
        QCOMPARE(first->pos(), QPoint(18, 39));
        QCOMPARE(dialog.contentsMargins().left(), 18 + 48);
        QCOMPARE(dialog.contentsMargins().top(), before.top());
        dialog.setPixmap(picture);
        // A second picture replaces the side widget, and the old one must be gone by the time the
        // call returns.
        QVERIFY(first.isNull());

        WDialog wide(nullptr, WDialog::WIDE_MARGINS);
        const int left = wide.contentsMargins().left();
        wide.setPixmap(picture);
        // With wide margins the picture takes no further room: the left margin stays at the value
        // it had without one.
        QCOMPARE(wide.contentsMargins().left(), left);

        dialog.setLeftExtra(30);
        // The extra width replaces the room made for the picture instead of adding to it, so the
        // margin is 42 and not 66 + 30.
        QCOMPARE(dialog.contentsMargins().left(), 12 + 30);
    }

    void sizeHintMakesRoomForTheTitle()
    {
        WDialog dialog(nullptr, 0);
        const QString title(60, QLatin1Char('W'));
        dialog.setTitle(title);
        const int titleWidth = QFontMetrics(dialog.titleFont()).horizontalAdvance(title);
        // 24 is the left and right base margin together, 12 each. Sixty wide letters make the
        // title the widest part of the dialog, so the hint has to follow it.
        QVERIFY(dialog.sizeHint().width() >= titleWidth + 24);
        QCOMPARE(QFontInfo(dialog.titleFont()).pixelSize(), QFontInfo(dialog.font()).pixelSize() + 7);
    }

    void subtitleFitsOrElidesAsMeasuredAfresh_data()
    {
        QTest::addColumn<QString>("subTitle");
        QTest::addColumn<int>("spare");
        // Tab, ampersand, line break, the 0x9c character and right-to-left text are cases where
        // the painted width can differ from the plain advance. The empty string covers a header
        // without a subtitle.
        const QStringList subTitles = {QStringLiteral("Choose the destination"),
                                       QStringLiteral("Fichier trop gros : réessayez"),
                                       QStringLiteral("Tab\tand & mnemonic"),
                                       QStringLiteral("Two\nlines"),
                                       QStringLiteral("Short") + QChar(0x9c) + QStringLiteral("Longer variant"),
                                       QStringLiteral("مرحبا بالعالم"),
                                       QString()};
        // Room for the subtitle from too little to a pixel or two more than its advance.
        for (const QString &subTitle : subTitles)
            for (int spare : {-30, -1, 0, 1, 2})
                QTest::addRow("%s %d", qPrintable(subTitle.left(8)), spare) << subTitle << spare;
    }

    void subtitleFitsOrElidesAsMeasuredAfresh()
    {
        QFETCH(QString, subTitle);
        QFETCH(int, spare);
        // One dialog measured its subtitle for its size, the other measured a shorter text,
        // or a smaller font, first: both must paint the same header.
        auto header = [](WDialog &dialog) {
            // The strip runs from the top base margin down to the start of the contents, so only
            // the title and subtitle area is compared.
            const QRect strip(0, dialog.baseMargins().top(), dialog.width(),
                              dialog.contentsMargins().top() - dialog.baseMargins().top());
            return dialog.grab(strip).toImage();
        };
        QFont font = QApplication::font();
        const int advance = QFontMetrics(font).horizontalAdvance(subTitle);
        // The lower limit of 60 applies to short texts: the empty subtitle has an advance of 0, so
        // its five rows all use a width of 60.
        const int width = qMax(60, advance + spare);
        // Round 0 changes the text after a first measurement, round 1 changes the font. In both,
        // the second dialog ends with the same text and font as the first.
        for (int change = 0; change < 2; ++change) {
            WDialog measured(nullptr, 0);
            measured.setTitle(QStringLiteral("T"));
            measured.setSubTitle(subTitle);
            const int hint = measured.sizeHint().width();
            measured.resize(width + measured.baseMargins().left() + measured.baseMargins().right(), 200);

            WDialog stale(nullptr, 0);
            stale.setTitle(QStringLiteral("T"));
            if (change == 0) {
                stale.setSubTitle(QStringLiteral("x"));
                // The result is dropped on purpose: the call makes the dialog measure the short
                // text before the real one arrives. Without it no outdated measurement could exist
                // and the test would prove nothing.
                stale.sizeHint();
                stale.setSubTitle(subTitle);
            } else {
                QFont small = font;
                small.setPointSizeF(font.pointSizeF() / 3);
                stale.setFont(small);
                stale.setSubTitle(subTitle);
                // Here the measurement is taken with a font a third of the size, and setFont()
                // afterwards has to make it void.
                stale.sizeHint();
                stale.setFont(font);
            }
            stale.resize(measured.size());
            // If an old width were still in use, the subtitle would be cut at another place, or
            // not at all, and the two strips would differ.
            QVERIFY(header(measured) == header(stale));
            // The size is measured afresh after the change.
            QCOMPARE(stale.sizeHint().width(), hint);
        }
    }

    void subtitleDuringProgress_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("changes");
        QTest::newRow("please wait") << 0 << true;
        QTest::newRow("kept") << int(WDialog::NO_WAIT_SUBTITLE) << false;
    }

    void subtitleDuringProgress()
    {
        QFETCH(int, flags);
        QFETCH(bool, changes);
        WDialog dialog(nullptr, flags);
        dialog.setTitle(QStringLiteral("Download"));
        dialog.setSubTitle(QStringLiteral("Choose the destination"));
        dialog.resize(400, 300);
        showAndWait(&dialog);
        // The header strip lies above the content area the overlay covers.
        const QRect header(0, dialog.baseMargins().top(), dialog.width(),
                           dialog.contentsMargins().top() - dialog.baseMargins().top());
        const QImage before = dialog.grab(header).toImage();
        dialog.startProgress(QStringLiteral("Preparing"), QDialogButtonBox::Cancel);
        const QImage during = dialog.grab(header).toImage();
        // The strip is grabbed straight after startProgress(), so the waiting subtitle must be
        // there at once. With NO_WAIT_SUBTITLE the header has to stay the same to the pixel.
        QCOMPARE(before != during, changes);
    }

    void panelLeavesThePictureAsItWas_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("leftExtra");
        QTest::addColumn<bool>("progress");
        QTest::newRow("plain") << 0 << false << 0 << false;
        QTest::newRow("picture and extra") << 0 << true << 30 << false;
        QTest::newRow("tabs") << int(WDialog::TAB_LAYOUT) << false << 0 << false;
        QTest::newRow("wide") << int(WDialog::WIDE_MARGINS) << true << 0 << false;
        QTest::newRow("no buttons") << int(WDialog::NO_BUTTONS) << false << 0 << false;
        QTest::newRow("in progress") << 0 << false << 0 << true;
    }

    void panelLeavesThePictureAsItWas()
    {
        // The frame's shading is not drawn under the panel, which covers it: the picture
        // must be the very one drawn with the shading under the panel too.
        QFETCH(int, flags);
        QFETCH(bool, picture);
        QFETCH(int, leftExtra);
        QFETCH(bool, progress);
        WDialog dialog(nullptr, flags);
        dialog.setTitle(QStringLiteral("Connection"));
        dialog.setSubTitle(QStringLiteral("Enter your username and password"));
        if (picture) {
            QPixmap side(48, 48);
            side.fill(Qt::red);
            dialog.setPixmap(side);
        }
        if (leftExtra)
            dialog.setLeftExtra(leftExtra);
        auto *layout = new KDialogLayout(&dialog);
        layout->addRow(QStringLiteral("Name"), new QLineEdit(&dialog));
        dialog.resize(420, 320);
        showAndWait(&dialog);
        if (progress)
            dialog.startProgress(QStringLiteral("Preparing"), QDialogButtonBox::Cancel);
        // This first grab has the shading left out under the panel. No event loop runs before the
        // second grab, so a timer cannot move the progress overlay on between them.
        const QImage skipped = dialog.grab().toImage();

        auto *title = dialog.findChild<WWindowTitle *>();
        QVERIFY(title);
        // An empty covered area makes the title widget draw its shading everywhere, which gives
        // the reference picture.
        title->setCoveredArea({});
        const QImage whole = dialog.grab().toImage();
        QCOMPARE(skipped.size(), QSize(420, 320));
        QVERIFY(skipped == whole);
    }

    void panelIsAFramedWhiteRectangle_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << 0 << false << QSize(420, 320);
        QTest::newRow("picture") << 0 << true << QSize(424, 341);
        QTest::newRow("tabs") << int(WDialog::TAB_LAYOUT) << false << QSize(500, 400);
        QTest::newRow("wide") << int(WDialog::WIDE_MARGINS) << false << QSize(420, 320);
        QTest::newRow("no buttons") << int(WDialog::NO_BUTTONS) << false << QSize(300, 200);
        // The panel reaches one pixel beyond the contents on each side, so contents 1, 0 and -1
        // pixels high give panels 3, 2 and 1 pixels high.
        QTest::newRow("panel three pixels high") << int(WDialog::NO_BUTTONS) << false << QSize(300, 1);
        QTest::newRow("panel two pixels high") << 0 << false << QSize(300, 0);
        QTest::newRow("panel one pixel high") << int(WDialog::NO_BUTTONS) << false << QSize(300, -1);
        // At a width of 20 the side margins of 12 + 12 already exceed the dialog, so the contents
        // width is negative. The height of 20 is not under 10 and is taken as it stands.
        QTest::newRow("smaller than its margins") << 0 << false << QSize(20, 20);
    }

    // The panel is filled, not drawn as a framed rectangle: drawing that rectangle over the
    // dialog as painted must change no pixel. A height under 10 is the height of the
    // contents between the margins.
    void panelIsAFramedWhiteRectangle()
    {
        QFETCH(int, flags);
        QFETCH(bool, picture);
        QFETCH(QSize, size);
        WDialog dialog(nullptr, flags);
        dialog.setTitle(QStringLiteral("Connection"));
        dialog.setSubTitle(QStringLiteral("Enter your username and password"));
        if (picture) {
            QPixmap side(48, 48);
            side.fill(Qt::red);
            dialog.setPixmap(side);
        }
        const QMargins m = dialog.baseMargins();
        const int top = m.top() + dialog.headerHeight();
        const int bottom = m.bottom() + dialog.buttonAreaHeight();
        // The real height depends on the fonts of header and buttons, so small values are turned
        // into a full height only here, once both are known.
        if (size.height() < 10)
            size.setHeight(top + bottom + size.height());
        dialog.resize(size);
        QCOMPARE(dialog.size(), size);
        // The dialog's rectangle less its margins is the contents area, and the second adjustment
        // adds the one pixel outline around it.
        const QRect panel =
            dialog.rect().adjusted(m.left() + dialog.leftExtra(), top, -m.right(), -bottom).adjusted(-1, -1, 1, 1);
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // The dialog alone: frame, title and panel, none of its children.
        dialog.render(&painted, QPoint(), QRegion(), {});
        QImage expected = painted;
        QPainter painter(&expected);
        painter.setPen((flags & WDialog::TAB_LAYOUT) ? QColor(55, 55, 55) : QColor(204, 204, 204));
        painter.setBrush(Qt::white);
        // An outline one pixel wide reaches one pixel past the given width and height, so both are
        // reduced by 1: a rectangle of 299 by 99 paints 300 by 100 pixels.
        painter.drawRect(panel.adjusted(0, 0, -1, -1));
        painter.end();
        QVERIFY(painted == expected);
        // A panel needs three pixels each way to have an inside between its outlines; a thinner
        // one is outline only, so its centre need not be white.
        QVERIFY(painted.pixel(panel.center()) == qRgb(255, 255, 255) || panel.height() < 3 || panel.width() < 3);
    }

    void panelKeepsItsPixelsOnScaledScreens_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("flags");
        // The fractional ratios are the hard cases, since a logical pixel edge there can fall
        // inside a device pixel.
        for (qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
            QTest::addRow("%g, plain", ratio) << ratio << 0;
            QTest::addRow("%g, tabs", ratio) << ratio << int(WDialog::TAB_LAYOUT);
        }
    }

    // On a scaled screen the framed rectangle's outline falls on other device pixels than
    // fills of its logical pixels would: the panel is still the framed rectangle there.
    void panelKeepsItsPixelsOnScaledScreens()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, flags);
        WDialog dialog(nullptr, flags);
        dialog.setTitle(QStringLiteral("Connection"));
        dialog.resize(420, 320);
        const QMargins m = dialog.baseMargins();
        const int top = m.top() + dialog.headerHeight();
        const int bottom = m.bottom() + dialog.buttonAreaHeight();
        const QRect panel =
            dialog.rect().adjusted(m.left() + dialog.leftExtra(), top, -m.right(), -bottom).adjusted(-1, -1, 1, 1);
        // The image is sized in device pixels, 525 by 400 at a ratio of 1.25. The ratio must be
        // set before rendering, so that the dialog still paints in its logical 420 by 320.
        QImage painted(dialog.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(ratio);
        painted.fill(Qt::transparent);
        dialog.render(&painted, QPoint(), QRegion(), {});
        // The copy keeps the device pixel ratio, so the painter below takes the same logical
        // coordinates as the dialog did.
        QImage expected = painted;
        QPainter painter(&expected);
        painter.setPen((flags & WDialog::TAB_LAYOUT) ? QColor(55, 55, 55) : QColor(204, 204, 204));
        painter.setBrush(Qt::white);
        painter.drawRect(panel.adjusted(0, 0, -1, -1));
        painter.end();
        QVERIFY(painted == expected);
    }

    void headerDragMovesTheDialog()
    {
        WDialog dialog(nullptr, 0);
        dialog.setGeometry(100, 100, 400, 300);
        showAndWait(&dialog);
        // The point lies 5 pixels into the header strip. Dragging it by (25, 15) has to move the
        // dialog from (100, 100) to (125, 115).
        const QPoint header(100, dialog.baseMargins().top() + 5);
        QTest::mousePress(&dialog, Qt::LeftButton, {}, header);
        QTest::mouseMove(&dialog, header + QPoint(25, 15));
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, header + QPoint(25, 15));
        QCOMPARE(dialog.pos(), QPoint(125, 115));
        // Below the header the dialog stays put.
        const QPoint content(100, dialog.contentsMargins().top() + 20);
        // The same drag from 20 pixels inside the contents must leave the position alone;
        // otherwise using the contents would drag the window.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, content);
        QTest::mouseMove(&dialog, content + QPoint(25, 15));
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, content + QPoint(25, 15));
        QCOMPARE(dialog.pos(), QPoint(125, 115));
    }

    void windowStateChangeKeepsTheDialogsMargins()
    {
        WDialog dialog(nullptr, 0);
        // The picture makes the left margin differ from the plain frame's, so a handler that fell
        // back to the base margins would be noticed.
        dialog.setPixmap(QPixmap(48, 48));
        const QMargins before = dialog.contentsMargins();
        QEvent change(QEvent::WindowStateChange);
        QApplication::sendEvent(&dialog, &change);
        QCOMPARE(dialog.contentsMargins(), before);
    }

    void formLayoutPutsLabelsAboveFields()
    {
        QWidget form;
        auto *layout = new KDialogLayout(&form);
        auto *name = new QLineEdit(&form);
        auto *mail = new QLineEdit(&form);
        auto *mailLabel = new QLabel(QStringLiteral("E-mail"), &form);
        auto *lone = new QLabel(QStringLiteral("Note"), &form);
        layout->addRow(QStringLiteral("&Name:"), name);
        layout->addRow(mailLabel, mail);
        layout->addRow(lone);
        // Two rows with a label and a field and one lone widget make 2 + 2 + 1 = 5 items, stored
        // in the order they are shown: label, field, label, field, note.
        QCOMPARE(layout->count(), 5);
        auto *nameLabel = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QVERIFY(nameLabel);
        // The layout creates this label from the string and ties it to the field, so the shortcut
        // marked by the ampersand can focus the field. A label passed in ready-made is tied in the
        // same way.
        QCOMPARE(nameLabel->buddy(), name);
        QCOMPARE(layout->itemAt(1)->widget(), name);
        QCOMPARE(mailLabel->buddy(), mail);
        QCOMPARE(layout->itemAt(4)->widget(), lone);
    }
};

QTEST_MAIN(tst_WDialog)
#include "tst_wdialog.moc"
