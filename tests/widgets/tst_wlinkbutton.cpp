/*
 * Sends a link button mouse, leave and focus events and checks what it reports, emits or paints. A
 * mouse move decides whether the pointer is over the text, and that hover state goes together with
 * the cursor shape, the click and the direction of the underline fade. The fade is advanced by
 * calling the button's timer slot directly, so the number of steps can be counted without waiting
 * for real time. Focus is checked by comparing two renderings of the same widget.
 */
#include "testrender.h"
#include "widgets/wlinkbutton.h"
#include "spin.h"

#include <QtTest>

// The link button: only its text reacts, and the underline fades in and out.
class tst_WLinkButton : public QObject
{
    Q_OBJECT

    static void step(WLinkButton *link) { QMetaObject::invokeMethod(link, "on_mTimer_timeout"); }

    // Both pictures of a comparison are taken with the same white argument, so a difference
    // between them comes from the widget's own state.
    static QImage paint(QWidget *w) { return TestRender::render(w, Qt::white); }

private slots:
    void onlyTheTextIsClickable_data()
    {
        QTest::addColumn<bool>("onText");
        QTest::newRow("on the text") << true;
        QTest::newRow("right of the text") << false;
    }

    void onlyTheTextIsClickable()
    {
        QFETCH(bool, onText);
        QWidget window;
        WLinkButton link(QStringLiteral("Help"), &window);
        // The button is made far wider than its text, so that a point can lie inside the widget
        // and still miss the text.
        link.resize(400, link.sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(&link, &QAbstractButton::clicked);
        const QPoint at = onText ? QPoint(link.sizeHint().width() / 2, link.height() / 2)
                                 : QPoint(link.sizeHint().width() + 40, link.height() / 2);
        // The move has to come before the checks and the click, because hover is worked out from
        // it.
        QTest::mouseMove(&link, at);
        QCOMPARE(link.isHovered(), onText);
        QCOMPARE(link.cursor().shape(), onText ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QTest::mouseClick(&link, Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), onText ? 1 : 0);
    }

    void underlineFadesInInFourStepsAndOutInSeven()
    {
        QWidget window;
        WLinkButton link(QStringLiteral("Help"), &window);
        link.resize(link.sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&link, QPoint(4, link.height() / 2));
        QVERIFY(link.isHovered());
        int steps = 0;
        // The limit of 20 ends the loop if the fade never arrives; the comparison with 4 then
        // fails instead of the test hanging.
        while (link.underline() < 1.0 && steps < 20) {
            step(&link);
            ++steps;
        }
        // With equal steps, reaching 1.0 on the fourth and not the third means a step of at least
        // 0.25 and below 0.34. Seven steps out put the fading step between 1/7 and 1/6.
        QCOMPARE(steps, 4);

        // Sent by hand, so the hover ends without depending on where the real pointer is.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
        QVERIFY(!link.isHovered());
        steps = 0;
        while (link.underline() > 0.0 && steps < 20) {
            step(&link);
            ++steps;
        }
        QCOMPARE(steps, 7);
    }

    void sizeHintCoversTextAndIcon()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::blue);
        WLinkButton plain(QStringLiteral("Read more"));
        WLinkButton withIcon(QIcon(pixmap), QStringLiteral("Read more"));
        withIcon.setIconSize(QSize(16, 16));
        const int textWidth = plain.fontMetrics().boundingRect(QStringLiteral("Read more")).width();
        QVERIFY(qAbs(plain.sizeHint().width() - (textWidth + 4)) <= 1);
        // The icon adds its 16 pixels and a gap of 2: a plain width of 64 becomes 82.
        QCOMPARE(withIcon.sizeHint().width(), plain.sizeHint().width() + 16 + 2);
        QCOMPARE(withIcon.sizeHint().height(), qMax(plain.sizeHint().height(), 16));
    }

    void keyboardFocusDrawsTheFocusFrame_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("framed");
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false;
    }

    void keyboardFocusDrawsTheFocusFrame()
    {
        QFETCH(int, reason);
        QFETCH(bool, framed);
        QWidget window;
        // A second focusable widget takes the focus first, so the link starts without it and then
        // gains it for exactly the reason under test.
        QWidget other(&window);
        other.setFocusPolicy(Qt::StrongFocus);
        other.move(0, 40);
        WLinkButton link(QStringLiteral("Help"), &window);
        link.setFocusPolicy(Qt::StrongFocus);
        link.resize(link.sizeHint() + QSize(10, 4));
        window.show();
        // Active, not merely exposed: a widget has focus only while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other.setFocus();
        QTRY_VERIFY(other.hasFocus());
        const QImage before = paint(&link);
        link.setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(link.hasFocus());
        const QImage after = paint(&link);
        // The dotted frame runs along the top row, where the text never reaches.
        QCOMPARE(before.copy(0, 0, link.width(), 1) != after.copy(0, 0, link.width(), 1), framed);
    }
};

QTEST_MAIN(tst_WLinkButton)
#include "tst_wlinkbutton.moc"
