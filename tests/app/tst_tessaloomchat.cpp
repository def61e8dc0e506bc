#include "appnetwork.h"
#include "chat/kchat.h"
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchattextedit.h"
#include "chat/ui/wchattextinput.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "fifoprobe.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kuseraccepted.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>

// Alice, signed in in this process, and Bob, a whole client as a process, are contacts on
// the stand-in. Alice types into her chat page. A text to Bob while he is connected goes straight to him; one sent while
// he is signed out waits on the server and reaches his history at his next sign-in, after
// which the server holds nothing and a further restart brings it no second time. Carol,
// another contact of Bob's, speaks to the server directly, as a hostile client would.
class tst_TessaLoomChat : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    ClientProcess *mBob = nullptr;
    int mAliceId = 0;
    int mBobId = 0;
    int mCarolId = 0;
    int mLiveCount = 0;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }
    KUserAccepted *bob() const { return AppNetwork::contact(mBobId); }

    // The history file's records keep their strings in UTF-16, big-endian.
    static QByteArray utf16be(const QString &text)
    {
        QByteArray bytes;
        for (QChar c : text) {
            bytes.append(char(c.unicode() >> 8));
            bytes.append(char(c.unicode() & 0xFF));
        }
        return bytes;
    }

    // How often Bob's private history with Alice holds the text (a record may keep it in
    // both its plain and its HTML form).
    int inBobsHistory(const QString &text) const
    {
        const QByteArray history = mBob->file(QStringLiteral("chathistory_%1_%2.dat").arg(mBobId).arg(mAliceId));
        return int(history.count(utf16be(text)));
    }

    // The messages the stand-in holds for Bob, read from its store.
    int heldForBob()
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(QDir(mServer.dataDir()).filePath(QStringLiteral("tessaloom-server.sqlite")));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT COUNT(*) FROM chat_messages WHERE recipient = ?"));
                query.addBindValue(mBobId);
                if (query.exec() && query.next())
                    count = query.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return count;
    }

    // Typed into the chat page with Bob and sent with Return, as a user does.
    void sendToBob(const QString &text)
    {
        if (!mPage) {
            mPage = std::make_unique<WChat>();
            mPage->show();
            mPage->setPath(QStringLiteral("chat://?/?/%1:bob").arg(mBobId));
        }
        QCOMPARE(mPage->currentChat(), static_cast<KChat *>(bob()->chat()));
        mPage->input()->edit()->setFocus();
        QTest::keyClicks(mPage->input()->edit(), text);
        QTest::keyClick(mPage->input()->edit(), Qt::Key_Return);
        QCOMPARE(mPage->input()->toPlainText(), QString());
    }

    std::unique_ptr<WChat> mPage;

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        mAliceId = int(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")));
        mBobId = int(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")));
        QVERIFY(mAliceId > 0 && mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        mCarolId = int(mServer.addUserId(QStringLiteral("carol"), QStringLiteral("carol-pass3")));
        QVERIFY(mCarolId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("carol"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        QString why;
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why);
        QVERIFY2(mBob, qPrintable(why));
        SignedInHere::useServer(mServer);
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
        QVERIFY(bob() && network()->chat());
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(SignedInHere::close());
        mClients.killAll();
    }

    // Both connected: the text goes from peer to peer, the server is not asked.
    void liveTextLandsAtOnce()
    {
        QTRY_VERIFY_WITH_TIMEOUT(bob()->isConnected(), TestWait::ceiling());
        const QString text = QStringLiteral("Live from Alice");
        QElapsedTimer clock;
        clock.start();
        sendToBob(text);
        QVERIFY(network()->chat()->queuedRecipients().isEmpty());
        QVERIFY2(TestWait::spin([&] { return inBobsHistory(text) > 0; }, TestWait::ceiling()), logs().constData());
        qInfo() << "the live text reached Bob's history in" << clock.elapsed() << "ms";
        QCOMPARE(heldForBob(), 0);
        mLiveCount = inBobsHistory(text);
    }

    // Bob signed out: the text waits on the server and reaches him at his next sign-in,
    // once.
    void heldTextArrivesAtSignIn()
    {
        QVERIFY(mBob->quit());
        QTRY_VERIFY_WITH_TIMEOUT(!bob()->isConnected(), TestWait::ceiling());
        const QString text = QStringLiteral("Held for Bob while away");
        sendToBob(text);
        // Kept by the server, and off Alice's queue once its answer is in.
        QVERIFY2(TestWait::spin([&] { return heldForBob() == 1 && network()->chat()->queuedRecipients().isEmpty(); },
                                TestWait::ceiling()),
                 logs().constData());
        QCOMPARE(inBobsHistory(text), 0);

        QVERIFY(mBob->restart());
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(TestWait::spin([&] { return inBobsHistory(text) > 0; }, TestWait::ceiling()), logs().constData());
        const int heldCount = inBobsHistory(text);
        // Bob's client has it deleted on the server.
        QVERIFY2(TestWait::spin([&] { return heldForBob() == 0; }, TestWait::ceiling()), logs().constData());

        // Another sign-in brings nothing twice.
        QVERIFY(mBob->quit());
        QVERIFY(mBob->restart());
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QTRY_VERIFY_WITH_TIMEOUT(bob()->isConnected(), TestWait::ceiling());
        QCOMPARE(inBobsHistory(text), heldCount);
        QCOMPARE(inBobsHistory(QStringLiteral("Live from Alice")), mLiveCount);
    }

    // A text Carol had held for Bob while he was away names a local pipe in every way rich
    // text can (a read of it would wait for ever): his client signs in, takes the text in,
    // keeps none of those names, opens nothing and still answers.
    void heldTextNamingAPipeOpensNothing()
    {
        FifoProbe probe;
        QVERIFY(probe.isValid());
        QVERIFY(mBob->quit());
        const QByteArray common = "&ver=3.01.006&lg=EN&branding=";
        const QByteArray signedIn = RawHttp::exchange(
            mServer.port(),
            RawHttp::post("opennetwork", "p=carol-pass3&auth=1234&port=9&privateip=127.0.0.1&u=carol" + common));
        const QByteArray sid = QRegularExpression(QStringLiteral("<sid>([0-9a-f]+)</sid>"))
                                   .match(QString::fromLatin1(signedIn))
                                   .captured(1)
                                   .toLatin1();
        QVERIFY2(!sid.isEmpty(), signedIn.constData());
        const QString path = probe.path();
        const QString url = probe.fileUrl();
        const QString text = QStringLiteral("Pipe note from Carol");
        const QString html =
            QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"><style>@import url(%2);</style></head>"
                           "<body background=\"%1\"><table background=\"%2\"><tr><td background=\"%1\" "
                           "style=\"background-image:url(%1)\">%3</td></tr></table><img src=\"%1\">"
                           "<p style=\"background-image:url('%2')\">.</p></body></html>")
                .arg(path, url, text);
        const QByteArray sent = RawHttp::exchange(
            mServer.port(),
            RawHttp::post("sendchatmessage",
                          "ids%5B0%5D=" + QByteArray::number(mBobId) + "&html=" + QUrl::toPercentEncoding(html)
                              + "&text=" + QUrl::toPercentEncoding(text) + common + "&sid=" + sid));
        QVERIFY2(sent.contains("<status>OK</status>"), sent.constData());
        QCOMPARE(heldForBob(), 1);

        QVERIFY(mBob->restart());
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        const QString carolsHistory = QStringLiteral("chathistory_%1_%2.dat").arg(mBobId).arg(mCarolId);
        QVERIFY2(TestWait::spin([&] { return mBob->file(carolsHistory).contains(utf16be(text)); }, TestWait::ceiling()),
                 logs().constData());
        QVERIFY2(TestWait::spin([&] { return heldForBob() == 0; }, TestWait::ceiling()), logs().constData());
        const QByteArray history = mBob->file(carolsHistory);
        QVERIFY(!history.contains(utf16be(QFileInfo(path).fileName())));
        // Still answering: the single-instance message to quit is served by the main thread.
        QVERIFY2(mBob->quit(), logs().constData());
        QCOMPARE(probe.opened(), 0);
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomChat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomchat.moc"
