/*
 * Drives the sign-out dialog through the states of the application's shared network object and
 * checks what it shows and when it goes away. The close function is replaced by one that counts
 * its calls and moves the network to Closing, so the test decides when the closing ends by setting
 * Closed itself. The counter and the network state are shared by the tests and reset before each
 * one.
 */
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/ui/wclosenetwork.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QSignalSpy>
#include <QtTest>

// The sign-out window against the application's network, whose state the tests set.
class tst_WCloseNetwork : public QObject
{
    Q_OBJECT

    int mCloses = 0;

    static KNetwork *network() { return KMain::instance()->network(); }

private slots:
    void initTestCase()
    {
        // Stops at Closing, which leaves the dialog waiting and lets a test look at it before it
        // sets Closed.
        WCloseNetwork::setCloseFunction([this] {
            ++mCloses;
            network()->setState(KNetwork::Closing);
        });
    }

    void init()
    {
        mCloses = 0;
        network()->setState(KNetwork::Closed, 0);
    }

    void signOut()
    {
        network()->setState(KNetwork::Opening);
        network()->setState(KNetwork::Opened);
        // Nothing here deletes the dialog; the QPointer turns null when it deletes itself.
        QPointer<WCloseNetwork> dialog = new WCloseNetwork;
        QSignalSpy destroyed(dialog.data(), &QObject::destroyed);
        QCOMPARE(dialog->title(), QStringLiteral("Disconnection"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->sideWidget(), static_cast<QWidget *>(dialog->avatarLabel()));
        QCOMPARE(dialog->avatarLabel()->size(), QSize(81, 81));
        QCOMPARE(dialog->avatarLabel()->frameStyle(), 3);
        QVERIFY(dialog->avatarLabel()->movie());
        QVERIFY(dialog->isInProgress());
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Disconnecting..."));

        // The network is closed once the picture is shown; the dialog waits while it closes.
        QTRY_COMPARE(mCloses, 1);
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Disconnecting..."));
        network()->setState(KNetwork::Closed, 0);
        QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Disconnected"));
        QVERIFY(dialog->closeTimer()->isActive());
        QCOMPARE(dialog->closeTimer()->interval(), 2000);
        QVERIFY(destroyed.isEmpty());
        // Replaces the 2000 ms wait, so the interval has to be compared before this line.
        dialog->closeTimer()->start(0);
        QTRY_VERIFY(!dialog);
        QCOMPARE(destroyed.size(), 1);
    }

    void notOpenedClosesAtOnce_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("closed") << int(KNetwork::Closed);
        QTest::newRow("still signing in") << int(KNetwork::Opening);
    }

    void notOpenedClosesAtOnce()
    {
        QFETCH(int, state);
        network()->setState(state);
        QPointer<WCloseNetwork> dialog = new WCloseNetwork;
        QTRY_VERIFY(!dialog);
        QCOMPARE(mCloses, 0);
    }

    void reopeningClosesTheDialog()
    {
        network()->setState(KNetwork::Opening);
        network()->setState(KNetwork::Opened);
        // Counts only and leaves the network Opened, so the next change the dialog sees is the
        // Opening below.
        WCloseNetwork::setCloseFunction([this] { ++mCloses; });
        QPointer<WCloseNetwork> dialog = new WCloseNetwork;
        QTRY_COMPARE(mCloses, 1);
        // Any state but closing while the dialog waits ends it at once.
        network()->setState(KNetwork::Opening);
        QTRY_VERIFY(!dialog);
        // The close function is static and outlives this test, so the usual one is put back.
        initTestCase();
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_WCloseNetwork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wclosenetwork.moc"
