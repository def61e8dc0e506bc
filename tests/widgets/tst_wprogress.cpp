/*
 * Runs the busy overlay on a real parent widget and a live event loop, following it from start
 * through finish to fade-out. Progress is counted in ticks, and the opacities and the state are
 * read back between them. Starting again either continues or resets the run, depending on the
 * state it is in. The overlay also keeps to the parent's contents rectangle, and its spinner is
 * sized from that.
 */
#include "widgets/wprogress.h"
#include "spin.h"

#include <QtTest>

// The busy overlay through its states.
class tst_WProgress : public QObject
{
    Q_OBJECT

private slots:
    void runsFinishesAndFadesOut()
    {
        QWidget parent;
        // Four different margins, so that swapped sides would show: the width is 300 - 10 - 30 =
        // 260 and the height 200 - 20 - 40 = 140.
        parent.setContentsMargins(10, 20, 30, 40);
        parent.resize(300, 200);
        WProgress progress(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Showing a parent also shows its children unless they were hidden explicitly, so the
        // overlay must have hidden itself before this point.
        QVERIFY(!progress.isVisible());
        QCOMPARE(progress.geometry(), QRect(10, 20, 260, 140));

        progress.start(QStringLiteral("Loading..."));
        QVERIFY(progress.isVisible());
        QCOMPARE(progress.state(), int(WProgress::RUNNING));
        QCOMPARE(progress.text(), QStringLiteral("Loading..."));
        QTRY_VERIFY(progress.tick() >= 3);

        progress.finish(QStringLiteral("Done"));
        QCOMPARE(progress.state(), int(WProgress::FINISHED));
        // A cross-fade of ten steps from the spinner and running text to the final text.
        QTRY_COMPARE(progress.finishOpacity(), 1.0);
        QCOMPARE(progress.textOpacity(), 0.0);
        QCOMPARE(progress.spinnerOpacity(), 0.0);
        QCOMPARE(progress.opacity(), 1.0);

        QSignalSpy faded(&progress, &WProgress::fadedOut);
        bool hiddenWhenSignalled = false;
        // Visibility is recorded at the moment of the signal. Looking afterwards could not tell
        // whether the hiding came before or after it.
        connect(&progress, &WProgress::fadedOut, this, [&] { hiddenWhenSignalled = !progress.isVisible(); });
        const int before = progress.tick();
        progress.fadeOut();
        QCOMPARE(progress.state(), int(WProgress::FADING_OUT));
        QTRY_COMPARE_WITH_TIMEOUT(faded.count(), 1, TestWait::ceiling());
        QVERIFY(hiddenWhenSignalled);
        // The fade lasts twenty ticks and then the counting stops: from tick 15 it would end at
        // 35.
        QCOMPARE(progress.tick() - before, 20);
        // Time for further ticks, which would show up as a second signal if the timer were still
        // running.
        QTest::qWait(120);
        QCOMPARE(faded.count(), 1);
    }

    void secondStartOnlyChangesTheText()
    {
        QWidget parent;
        parent.resize(300, 200);
        WProgress progress(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        progress.start(QStringLiteral("Connecting..."));
        // At least two ticks must have passed, or a wrong reset to 0 could not be told from a run
        // that goes on.
        QTRY_VERIFY(progress.tick() >= 2);
        const int tick = progress.tick();
        progress.start(QStringLiteral("Signing in..."));
        QCOMPARE(progress.text(), QStringLiteral("Signing in..."));
        QVERIFY(progress.tick() >= tick);
        QCOMPARE(progress.state(), int(WProgress::RUNNING));
    }

    void startAfterFinishRestarts()
    {
        QWidget parent;
        parent.resize(300, 200);
        WProgress progress(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        progress.start(QStringLiteral("One"));
        progress.finish(QStringLiteral("Done"));
        // The cross-fade must have begun, otherwise finding 0.0 after the restart would prove
        // nothing.
        QTRY_VERIFY(progress.finishOpacity() > 0.0);
        progress.start(QStringLiteral("Two"));
        QCOMPARE(progress.state(), int(WProgress::RUNNING));
        QCOMPARE(progress.tick(), 0);
        QCOMPARE(progress.finishOpacity(), 0.0);
        QCOMPARE(progress.spinnerOpacity(), 1.0);
        QCOMPARE(progress.textOpacity(), 1.0);
    }

    void followsTheParentsSize()
    {
        QWidget parent;
        parent.resize(300, 200);
        WProgress progress(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        parent.setContentsMargins(5, 5, 5, 5);
        // Qt itself sends the parent a resize when its margins change.
        QCOMPARE(progress.geometry(), QRect(5, 5, 290, 190));
        // Less 5 on each side, 200 x 40 leaves 190 x 30, and the radius is half the smaller side:
        // 15.
        parent.resize(200, 40);
        QCOMPARE(progress.geometry(), QRect(5, 5, 190, 30));
        QCOMPARE(progress.spinnerRadius(), 15);
        parent.setContentsMargins(0, 0, 0, 0);
        // An odd height rounds down: 41 / 2 gives 20.
        parent.resize(200, 41);
        QCOMPARE(progress.spinnerRadius(), 20);
        // Half of 300 would be 150, but the radius stops at 32.
        parent.resize(400, 300);
        QCOMPARE(progress.spinnerRadius(), 32);
    }

    void fadeOutOfAHiddenOverlayEmitsNothing()
    {
        QWidget parent;
        parent.resize(300, 200);
        WProgress progress(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy faded(&progress, &WProgress::fadedOut);
        progress.fadeOut();
        QTest::qWait(200);
        QCOMPARE(faded.count(), 0);
        QVERIFY(!progress.isVisible());
    }
};

QTEST_MAIN(tst_WProgress)
#include "tst_wprogress.moc"
