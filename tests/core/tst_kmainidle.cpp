/*
 * Feeds KMain made-up pointer positions and calls idleTick by hand, so three minutes' worth of
 * ticks pass without waiting. The cursor source returns the pointer member, which the tests change
 * between ticks; myStatusChanged and isPresent show the result. Both tests use the one KMain made
 * in main, so its state carries over from one to the next.
 */
#include "core/ui/kmain.h"

#include <QSignalSpy>
#include <QtTest>

// Idle detection of the application object, driven tick by tick from a scripted pointer.
class tst_KMainIdle : public QObject
{
    Q_OBJECT
private:
    QPoint pointer;

private slots:
    void initTestCase()
    {
        KMain::setCursorSource([this] { return pointer; });
    }

    void awayAfter180StillTicksAndBackOnMovement()
    {
        KMain *app = KMain::instance();
        QSignalSpy spy(app, &KMain::myStatusChanged);

        // The first tick sees the pointer away from (0, 0): a move.
        pointer = QPoint(10, 10);
        app->idleTick();
        for (int i = 0; i < 179; ++i)
            app->idleTick();
        QCOMPARE(spy.size(), 0);
        QVERIFY(app->isPresent());
        // The 180th still tick after the move tips it; 179 were not enough.
        app->idleTick();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(!app->isPresent());

        // Still idle: nothing more is said.
        for (int i = 0; i < 500; ++i)
            app->idleTick();
        QCOMPARE(spy.size(), 1);

        pointer = QPoint(11, 10);
        app->idleTick();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QVERIFY(app->isPresent());

        // A move every so often keeps the user present.
        for (int round = 0; round < 5; ++round) {
            // Stays below 180 and then moves, so the count starts again: 850 still ticks in all,
            // yet no signal.
            for (int i = 0; i < 170; ++i)
                app->idleTick();
            pointer += QPoint(1, 0);
            app->idleTick();
        }
        QCOMPARE(spy.size(), 2);
    }

    void moveAndBackBetweenTicksIsNotSeen()
    {
        KMain *app = KMain::instance();
        pointer = QPoint(50, 50);
        app->idleTick();
        for (int i = 0; i < 180; ++i)
            app->idleTick();
        QVERIFY(!app->isPresent());
        QSignalSpy spy(app, &KMain::myStatusChanged);
        // Only the position at the tick counts, so this detour leaves the user away.
        pointer = QPoint(60, 60);
        pointer = QPoint(50, 50);
        app->idleTick();
        QCOMPARE(spy.size(), 0);
        pointer = QPoint(51, 50);
        app->idleTick();
        QCOMPARE(spy.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // KMain is itself the application object, so it is made here instead of by a QTEST_MAIN macro.
    KMain app(argc, argv);
    tst_KMainIdle test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kmainidle.moc"
