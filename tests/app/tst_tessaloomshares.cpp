#include "network/knetwork.h"
#include "appnetwork.h"
#include "bobshares.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "testkeychain.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "wirebytes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

// Alice signed in in this process, Bob a whole client as a process who shares two folders
// of a temporary tree, one of them protected: Alice's copy of Bob's shares fills when the
// two connect, the protected folder asks for its password, and a search finds Bob's files.
class tst_TessaLoomShares : public QObject
{
    Q_OBJECT

    BobShares mPeople;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mPeople.logs(); }
    KUserAccepted *bob() const { return mPeople.bob(); }

    // Bob's two folders, one of them protected, and their files.
    bool defineBobsFolders(ClientProcess &client)
    {
        return mPeople.defineFolder(client, QStringLiteral("Open"))
            && mPeople.defineFolder(client, QStringLiteral("Locked"), QStringLiteral("<password>secret</password>"))
            && mPeople.writeShared(QStringLiteral("Open/a.mp3"), "music")
            && mPeople.writeShared(QStringLiteral("Open/Live/b.mp3"), "music")
            && mPeople.writeShared(QStringLiteral("Locked/c.mp3"), "music");
    }

    // The records of one whole listing of path that a scripted contact asked for: the
    // ShareListing messages for that path from the first after `from` to the closing one
    // (count 0), their records joined; empty when the closing message did not come.
    static QByteArray listing(ScriptedPeer &peer, const QString &path, qsizetype from)
    {
        const QByteArray head = utf16(path);
        QByteArray records;
        bool whole = false;
        bool broken = false;
        qsizetype seen = from;
        TestWait::spin(
            [&] {
                for (; seen < peer.received().size() && !whole && !broken; ++seen) {
                    const QByteArray &p = peer.received().at(seen);
                    if (ScriptedPeer::codeOf(p) != KUserShare::ShareListing || p.mid(6, head.size()) != head)
                        continue;
                    const qsizetype at = 6 + head.size();
                    if (p.size() < at + 4)
                        broken = true;
                    else if (qFromLittleEndian<qint32>(p.constData() + at) == 0)
                        whole = true;
                    else
                        records += p.mid(at + 4);
                }
                return whole || broken;
            },
            TestWait::ceiling());
        return whole ? records : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        const QString why = mPeople.start([this](ClientProcess &client) { return defineBobsFolders(client); });
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() { QVERIFY(mPeople.stop()); }

    void contactsRootFillsOnConnection()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(bob()->isConnected(), logs().constData(), TestWait::ceiling());
        KUserShare *root = bob()->share();
        QTRY_COMPARE_WITH_TIMEOUT(root->childCount(), 2, TestWait::ceiling());
        QVERIFY(root->childByName(QStringLiteral("Open")));
        QVERIFY(root->childByName(QStringLiteral("Locked")));
        // Bob's scan reached his folders whole: Open counts a.mp3 and Live/b.mp3.
        QCOMPARE(root->childByName(QStringLiteral("Open"))->fileCount(), 2);
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Open"), QString(), 0);
        KSharedItem *open = root->childByName(QStringLiteral("Open"));
        QTRY_COMPARE_WITH_TIMEOUT(open->childCount(), 2, TestWait::ceiling());
        QVERIFY(open->childByName(QStringLiteral("a.mp3")));
        QVERIFY(open->childByName(QStringLiteral("Live")));
    }

    void protectedFolderAsksForItsPassword()
    {
        KSharedItem *locked = bob()->share()->childByName(QStringLiteral("Locked"));
        QVERIFY(locked);
        QSignalSpy asked(locked, &KSharedItem::childrenProtected);
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Locked"), QString(), 41);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, TestWait::ceiling());
        QCOMPARE(asked.at(0).at(0).toInt(), 41);
        QCOMPARE(locked->childCount(), 0);
        QVERIFY2(mPeople.bobClient->waitForLog("asked for a protected folder without the right password"),
                 logs().constData());
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Locked"), QStringLiteral("secret"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(locked->childCount(), 1, TestWait::ceiling());
        QVERIFY(locked->childByName(QStringLiteral("c.mp3")));
    }

    // A search of Bob's folders: his client walks the folders Alice may see without a
    // password and answers each hit with its chain, then the end, which ends the search.
    void searchOfBobsFolders()
    {
        KSearch *search = network()->search()->newSearch(QStringLiteral("MP3"),
                                                         QStringLiteral("folders://?/?/%1:bob").arg(mPeople.bobId));
        QCOMPARE(search->users(), QList<KUserAccepted *>{bob()});
        QTRY_VERIFY2_WITH_TIMEOUT(search->isFinished(), logs().constData(), TestWait::ceiling());
        QStringList paths;
        for (KSharedItem *item : search->items())
            paths << item->filePath();
        paths.sort();
        QCOMPARE(paths,
                 (QStringList{QStringLiteral("\\\\bob\\Open\\Live\\b.mp3"), QStringLiteral("\\\\bob\\Open\\a.mp3")}));
    }

    // Rose, a whole client, shares a temporary folder with her contact Sam, scripted on the
    // wire. A file copied into the folder while they are connected reaches Sam without his
    // asking: Rose's watcher sees it, her rescan tells him the folder changed, and the
    // listing he then asks for holds the file.
    void fileCopiedIntoASharedFolderReachesAContact()
    {
        const qint64 roseId = mPeople.server.addUserId(QStringLiteral("rose"), QStringLiteral("rose-pass7"));
        const qint64 samId = mPeople.server.addUserId(QStringLiteral("sam"), QStringLiteral("sam-pass8"));
        QVERIFY(roseId > 0 && samId > 0);
        QVERIFY(mPeople.server.befriend(QStringLiteral("rose"), QStringLiteral("sam")));
        // A first sign-in tells Sam his key, the second where he listens, so Rose dials him.
        const QString key =
            ServerLauncher::keyOf(mPeople.server.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass8"), 0));
        QVERIFY(!key.isEmpty());
        ScriptedPeer sam;
        const quint16 port = sam.listen(key);
        QVERIFY(port);
        QCOMPARE(ServerLauncher::keyOf(
                     mPeople.server.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass8"), port)),
                 key);

        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const QString source = disk.path() + QStringLiteral("/Drop");
        QString why;
        ClientProcess *rose = mPeople.clients.startRemembered(
            QStringLiteral("rose"), QStringLiteral("rose-pass7"), &why, [&](ClientProcess &client) {
                const QString definitions = client.root.path()
                    + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(roseId);
                QFile before(source + QStringLiteral("/before.txt"));
                QFile file(definitions + QStringLiteral("/Drop.xml"));
                const QByteArray text = QStringLiteral("<sharedfolder><name>Drop</name><source>%1</source>"
                                                       "<access>3</access><forallgroups>1</forallgroups>"
                                                       "</sharedfolder>")
                                            .arg(source.toHtmlEscaped())
                                            .toUtf8();
                return QDir().mkpath(definitions) && QDir().mkpath(source) && before.open(QIODevice::WriteOnly)
                    && before.write("before") == 6 && file.open(QIODevice::WriteOnly)
                    && file.write(text) == text.size();
            });
        QVERIFY2(rose, qPrintable(why));
        QVERIFY2(rose->waitSignedIn() == "OK", logs().constData());

        // Rose dials Sam, who greets her back with a profile that names no private address
        // (the server has one): her record of him then differs from the server's, which
        // must not make her hang up when the server repeats his record. One call serves
        // the whole test.
        TPeerProfile profile;
        profile.id = qint32(samId);
        QVERIFY2(!sam.waitFor(257, TestWait::ceiling()).isEmpty(), logs().constData());
        sam.send(ScriptedPeer::profileV3(profile));
        const QByteArray asked = sam.waitFor(KUserShare::ShareListRequest, TestWait::ceiling());
        QVERIFY2(!asked.isEmpty(), logs().constData());

        // Rose's root shows Drop, her only folder, once its first scan is over; its record
        // starts with its id.
        const QString rootPath = QStringLiteral("\\\\rose");
        const QString dropPath = rootPath + QStringLiteral("\\Drop");
        const auto ask = [&](const QString &path) {
            const qsizetype from = sam.received().size();
            sam.send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0));
            return listing(sam, path, from);
        };
        // Asked again, a moment apart, until the scan is over: nothing tells Sam it is.
        QByteArray root;
        QDeadlineTimer deadline(TestWait::ceiling());
        while (!deadline.hasExpired() && !(root = ask(rootPath)).contains(utf16(QStringLiteral("Drop"))))
            TestWait::spin([] { return false; }, 250);
        QVERIFY2(root.contains(utf16(QStringLiteral("Drop"))), logs().constData());
        QCOMPARE(sam.incomingCount(), 1);
        const qint32 dropId = qFromLittleEndian<qint32>(root.constData());
        QByteArray files = ask(dropPath);
        QCOMPARE(sam.incomingCount(), 1);
        QVERIFY2(files.contains(utf16(QStringLiteral("before.txt"))), logs().constData());
        QVERIFY(!files.contains(utf16(QStringLiteral("copied.mp3"))));

        // Copied in from elsewhere, as a user would.
        QTemporaryDir elsewhere;
        QFile song(elsewhere.path() + QStringLiteral("/copied.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly) && song.write(QByteArray(70000, 's')) == 70000);
        song.close();
        sam.clearReceived();
        QVERIFY(QFile::copy(song.fileName(), source + QStringLiteral("/copied.mp3")));
        QCOMPARE(sam.waitFor(KUserShare::ShareFolderChanged, TestWait::ceiling()),
                 padded(i16(KUserShare::ShareFolderChanged) + i32(dropId)));
        files = ask(dropPath);
        QVERIFY2(files.contains(utf16(QStringLiteral("copied.mp3"))), logs().constData());
        QVERIFY(files.contains(utf16(QStringLiteral("before.txt"))));
        QCOMPARE(sam.incomingCount(), 1);
        QVERIFY2(rose->quit(), logs().constData());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomShares test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomshares.moc"
