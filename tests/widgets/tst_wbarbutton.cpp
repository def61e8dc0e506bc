/*
 * Checks a bar button in two ways: by stepping its hover fade by hand and by reading pixels of the
 * painted widget. The fade tests call animate() themselves, one call per step, so they need
 * neither a timer nor a shown window. The paint tests render the button on a transparent ground,
 * where a pixel the button leaves open can be told by its alpha. Methods ending in _data supply
 * the rows for the test of the same name, which fetches the columns by name.
 */
#include "testrender.h"
#include "widgets/wbarbutton.h"

#include <QAction>
#include <QtTest>

// The painted bar button and the hover fade of the button base.
class tst_WBarButton : public QObject
{
    Q_OBJECT

    static QImage paint(QWidget *w) { return TestRender::render(w, Qt::transparent); }

private slots:
    // One animate() call is one step of the fade. The level must be below 1.0 after the third
    // step, at 1.0 after the fourth and still there after the fifth, so it stops at the top
    // instead of running over.
    void hoverFadesInFourStepsAndOutInSix()
    {
        WBarButton button(0);
        button.resize(80, 24);
        button.setHovered(true);
        QList<double> rising;
        for (int i = 0; i < 5; ++i) {
            button.animate();
            rising << button.hoverLevel();
        }
        QCOMPARE(rising.at(3), 1.0);
        QVERIFY(rising.at(2) < 1.0);
        QCOMPARE(rising.at(4), 1.0);

        button.setHovered(false);
        int steps = 0;
        // The limit of 20 ends the loop if the level never reaches 0.0; the count check then fails
        // instead of the test hanging.
        while (button.hoverLevel() > 0.0 && steps < 20) {
            button.animate();
            ++steps;
        }
        QCOMPARE(steps, 6);
    }

    void hoverIsOffWhileDownCheckedOrDisabled_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("plain") << 0;
        QTest::newRow("down") << 1;
        QTest::newRow("checked") << 2;
        QTest::newRow("disabled") << 3;
    }

    void hoverIsOffWhileDownCheckedOrDisabled()
    {
        QFETCH(int, state);
        WBarButton button(0);
        button.setCheckable(true);
        button.setHovered(true);
        for (int i = 0; i < 4; ++i)
            button.animate();
        // Four steps have brought the level to 1.0, so a lower reading from here on comes from the
        // state set here.
        if (state == 1)
            button.setDown(true);
        else if (state == 2)
            button.setChecked(true);
        else if (state == 3)
            button.setEnabled(false);
        // Both getters must answer before another animate() call: a blocked button reads as not
        // hovered although setHovered(true) was never taken back.
        QCOMPARE(button.isHovered(), state == 0);
        QCOMPARE(button.hoverLevel(), state == 0 ? 1.0 : 0.0);
        // The level drops to nothing at the next step, so it does not flash back afterwards.
        button.animate();
        if (state == 1)
            button.setDown(false);
        else if (state == 2)
            button.setChecked(false);
        else if (state == 3)
            button.setEnabled(true);
        QCOMPARE(button.hoverLevel() < 1.0, state != 0);
    }

    void sizeHintAddsIconTextAndPadding()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        WBarButton button(QIcon(pixmap), QStringLiteral("Forward"), 0x18);
        const QFontMetrics fm = button.fontMetrics();
        // The width is 8 of padding, the 16 pixel icon, a gap of 4 and the text. The height is the
        // taller of font and icon plus 4, so 20 for a font up to 16 pixels high. The minimum size
        // drops only the text and is 28 wide.
        QCOMPARE(button.sizeHint(),
                 QSize(8 + 16 + 4 + fm.horizontalAdvance(QStringLiteral("Forward")), qMax(fm.height(), 16) + 4));
        QCOMPARE(button.minimumSizeHint(), QSize(8 + 16 + 4, qMax(fm.height(), 16) + 4));
        WBarButton textOnly(QIcon(), QStringLiteral("Go"), 0);
        // Without an icon the gap of 4 goes too.
        QCOMPARE(textOnly.sizeHint().width(), 8 + fm.horizontalAdvance(QStringLiteral("Go")));
    }

    void actionFormTakesTheActionAndTriggersIt()
    {
        QAction action(QStringLiteral("Downloads"));
        action.setToolTip(QStringLiteral("Show downloads folder"));
        WBarButton button(&action, 0x03);
        QCOMPARE(button.text(), QStringLiteral("Downloads"));
        QCOMPARE(button.toolTip(), QStringLiteral("Show downloads folder"));
        QSignalSpy triggered(&action, &QAction::triggered);
        button.click();
        QCOMPARE(triggered.count(), 1);
    }

    void pressedShowsTheOrangeBaseAtOnce()
    {
        WBarButton button(QIcon(), QString(), 0x03);
        button.resize(60, 24);
        button.setHovered(true);
        const QColor hovered = paint(&button).pixelColor(30, 20);
        // No animate() call follows, so the pressed look must not depend on a fade step.
        button.setDown(true);
        const QColor pressed = paint(&button).pixelColor(30, 20);
        // Lower half of the pressed base runs from (247, 168, 15) to (251, 237, 119).
        QVERIFY2(pressed.red() > 240 && pressed.green() < 235 && pressed.blue() < 110, qPrintable(pressed.name()));
        QVERIFY(hovered != pressed);
        button.setDown(false);
        button.setEnabled(false);
        const QColor disabled = paint(&button).pixelColor(30, 20);
        // In the orange base red exceeds blue by 132 to 232, so a difference under 8 rules it out.
        QVERIFY2(qAbs(disabled.red() - disabled.blue()) < 8, qPrintable(disabled.name())); // grey base only
    }

    void endsAndSeparators_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("roundLeft");
        QTest::addColumn<bool>("roundRight");
        QTest::addColumn<bool>("lineLeft");
        QTest::addColumn<bool>("lineRight");
        // Idle and hovered rows with the same flags differ in one separator: 0x21 gains the right
        // one, 0x18 gains the left one and keeps the right one throughout.
        QTest::newRow("back idle") << 0x21 << false << true << false << false << false;
        QTest::newRow("back hovered") << 0x21 << true << true << false << false << true;
        QTest::newRow("forward idle") << 0x18 << false << false << false << false << true;
        QTest::newRow("forward hovered") << 0x18 << true << false << false << true << true;
        QTest::newRow("both rounded") << 0x03 << false << true << true << false << false;
        QTest::newRow("left always") << 0x04 << false << false << false << true << false;
    }

    void endsAndSeparators()
    {
        QFETCH(int, flags);
        QFETCH(bool, hovered);
        QFETCH(bool, roundLeft);
        QFETCH(bool, roundRight);
        QFETCH(bool, lineLeft);
        QFETCH(bool, lineRight);
        WBarButton button(QIcon(), QString(), flags);
        button.resize(60, 24);
        button.setHovered(hovered);
        const QImage image = paint(&button);
        const int bottom = image.height() - 1, right = image.width() - 1;
        // A rounded end leaves its bottom corner open; a square one runs past the edge.
        QCOMPARE(image.pixelColor(0, bottom).alpha() < 255, roundLeft);
        QCOMPARE(image.pixelColor(right, bottom).alpha() < 255, roundRight);
        const QColor separator(176, 176, 176);
        auto isLine = [&](int x) {
            // Row 6 of 24 lies well above the rounded bottom corners, so the outermost column
            // there shows the separator or the base.
            const QColor c = image.pixelColor(x, 6);
            return qAbs(c.red() - separator.red()) < 6 && qAbs(c.green() - separator.green()) < 6;
        };
        QCOMPARE(isLine(0), lineLeft);
        QCOMPARE(isLine(right), lineRight);
    }
};

QTEST_MAIN(tst_WBarButton)
#include "tst_wbarbutton.moc"
