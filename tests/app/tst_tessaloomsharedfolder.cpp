#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedfolderedit.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kuserme.h"
#include "wirebytes.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

// A folder shared through the editor in this process, with its subfolder Music left out,
// stays shared as it was made: once this process signed out, a whole client started in the
// same home, settings and data folders signs in, and a scripted contact's listing of the
// folder holds Musical and not Music.
class tst_TessaLoomSharedFolder : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }

    // The records of one whole listing of path, from the first ShareListing for it after
    // `from` to the closing one; empty when the closing message did not come.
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
        QVERIFY(mServer.start());
        SignedInHere::useServer(mServer);
    }

    void cleanupTestCase()
    {
        SignedInHere::close();
        mClients.killAll();
    }

    void excludedFolderStaysExcluded()
    {
        const qint64 annId = mServer.addUserId(QStringLiteral("ann"), QStringLiteral("ann-pass3"));
        const qint64 samId = mServer.addUserId(QStringLiteral("sam"), QStringLiteral("sam-pass4"));
        QVERIFY(annId > 0 && samId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("ann"), QStringLiteral("sam")));

        // The folder on disk: Music and Musical, each with a song, and one at the top.
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const QString source = disk.path() + QStringLiteral("/Sounds");
        for (const QString &file :
             {QStringLiteral("/Music/a.mp3"), QStringLiteral("/Musical/b.mp3"), QStringLiteral("/top.mp3")}) {
            QVERIFY(QDir().mkpath(QFileInfo(source + file).path()));
            QFile song(source + file);
            QVERIFY(song.open(QIODevice::WriteOnly) && song.write("song") == 4);
        }

        // Shared here, through the editor, with Music unticked.
        QVERIFY2(SignedInHere::open(QStringLiteral("ann"), QStringLiteral("ann-pass3")), logs().constData());
        KUserShare *mine = network()->me()->share();
        QTRY_VERIFY_WITH_TIMEOUT(mine->childCount() == 0, TestWait::ceiling());
        QPointer<WSharedFolderEdit> editor = WSharedFolderEdit::shareFolder(source, nullptr);
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->isReadingDone(), TestWait::ceiling());
        QTreeWidgetItem *music = nullptr;
        for (int i = 0; i < editor->topItem()->childCount(); ++i) {
            if (editor->topItem()->child(i)->text(0) == QLatin1String("Music"))
                music = editor->topItem()->child(i);
        }
        QVERIFY(music);
        editor->recursiveBox()->setChecked(true);
        music->setCheckState(0, Qt::Unchecked);
        editor->acceptSharedFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!editor, TestWait::ceiling());
        QCOMPARE(mine->childCount(), 1);
        auto *folder = qobject_cast<KSharedFolderMe *>(mine->childByName(QStringLiteral("Sounds")));
        QVERIFY(folder);
        QCOMPARE(folder->excludedFolders(), QStringList{source + QStringLiteral("/Music")});
        QVERIFY(folder->childByName(QStringLiteral("Musical")));
        QVERIFY(!folder->childByName(QStringLiteral("Music")));
        QVERIFY(SignedInHere::close());

        // Sam listens; a first sign-in tells him his key, the second where he listens.
        const QString key =
            ServerLauncher::keyOf(mServer.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass4"), 0));
        QVERIFY(!key.isEmpty());
        ScriptedPeer sam;
        const quint16 port = sam.listen(key);
        QVERIFY(port);
        QCOMPARE(ServerLauncher::keyOf(mServer.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass4"), port)),
                 key);

        // Ann's whole client, in this process's folders, signs in by itself and dials Sam.
        QString why;
        ClientProcess *ann =
            mClients.startRemembered(QStringLiteral("ann"), QStringLiteral("ann-pass3"), &why, {}, true);
        QVERIFY2(ann, qPrintable(why));
        QVERIFY2(ann->waitSignedIn() == "OK", logs().constData());
        TPeerProfile profile;
        profile.id = qint32(samId);
        QVERIFY2(!sam.waitFor(257, TestWait::ceiling()).isEmpty(), logs().constData());
        sam.send(ScriptedPeer::profileV3(profile));
        QVERIFY2(!sam.waitFor(KUserShare::ShareListRequest, TestWait::ceiling()).isEmpty(), logs().constData());

        const auto ask = [&](const QString &path) {
            const qsizetype from = sam.received().size();
            sam.send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0));
            return listing(sam, path, from);
        };
        const QString rootPath = QStringLiteral("\\\\ann");
        // Asked again, a moment apart, until the scan is over: nothing tells Sam it is.
        QByteArray root;
        QDeadlineTimer deadline(TestWait::ceiling());
        while (!deadline.hasExpired() && !(root = ask(rootPath)).contains(utf16(QStringLiteral("Sounds"))))
            TestWait::spin([] { return false; }, 250);
        QVERIFY2(root.contains(utf16(QStringLiteral("Sounds"))), logs().constData());
        const QByteArray files = ask(rootPath + QStringLiteral("\\Sounds"));
        QVERIFY2(files.contains(utf16(QStringLiteral("Musical"))), logs().constData());
        QVERIFY(files.contains(utf16(QStringLiteral("top.mp3"))));
        QVERIFY(!files.contains(utf16(QStringLiteral("Music"))));
        QVERIFY2(ann->quit(), logs().constData());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomSharedFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomsharedfolder.moc"
