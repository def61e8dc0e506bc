#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "wirebytes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace WireBytes;

namespace {
// Version 2's scrambled form: the marker, then the hexadecimal digits of each bit-inverted byte.
QByteArray scrambled(const QByteArray &plain)
{
    QByteArray text = "0x410F1294";
    for (char c : plain)
        text += QByteArray::number(uchar(~uchar(c)), 16).rightJustified(2, '0');
    return text;
}

// The files under root that hold text.
QStringList filesHolding(const QString &root, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}
} // namespace

// The first start after an upgrade from version 2: a whole client whose only settings of
// its own are the stand-in server's signs in by itself as the user version 2 remembered,
// shares the folder version 2 shared, with its password, and keeps neither password in a file.
class tst_TessaLoomUpgrade : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};

    QByteArray logs() { return mClients.logs(); }

    // The records of the answer to one listing request of path: the message's code and,
    // for a listing, every record up to the closing message.
    static QPair<qint16, QByteArray> ask(ScriptedPeer &peer, const QString &path, const QString &password)
    {
        const qsizetype from = peer.received().size();
        peer.send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(password) + i32(0));
        const QByteArray head = utf16(path);
        QByteArray records;
        qint16 code = 0;
        qsizetype seen = from;
        TestWait::spin(
            [&] {
                for (; seen < peer.received().size() && code == 0; ++seen) {
                    const QByteArray &p = peer.received().at(seen);
                    const qint16 c = ScriptedPeer::codeOf(p);
                    if (c == KUserShare::SharePasswordRequired || c == KUserShare::ShareNotFound) {
                        code = c;
                    } else if (c == KUserShare::ShareListing && p.mid(6, head.size()) == head) {
                        const qsizetype at = 6 + head.size();
                        if (p.size() >= at + 4 && qFromLittleEndian<qint32>(p.constData() + at) == 0)
                            code = c;
                        else
                            records += p.mid(at + 4);
                    }
                }
                return code != 0;
            },
            TestWait::ceiling());
        return {code, records};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mServer.start());
    }

    void cleanupTestCase() { mClients.killAll(); }

    void firstStartAfterUpgrade()
    {
        const qint64 veraId = mServer.addUserId(QStringLiteral("vera"), QStringLiteral("vera-pass5"));
        const qint64 samId = mServer.addUserId(QStringLiteral("sam"), QStringLiteral("sam-pass6"));
        QVERIFY(veraId > 0 && samId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("vera"), QStringLiteral("sam")));

        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const QString source = disk.path() + QStringLiteral("/Songs");
        QVERIFY(QDir().mkpath(source));
        {
            QFile song(source + QStringLiteral("/a.mp3"));
            QVERIFY(song.open(QIODevice::WriteOnly) && song.write("song") == 4);
        }

        // Sam listens; a first sign-in tells him his key, the second where he listens.
        const QString key =
            ServerLauncher::keyOf(mServer.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass6"), 0));
        QVERIFY(!key.isEmpty());
        ScriptedPeer sam;
        const quint16 port = sam.listen(key);
        QVERIFY(port);
        QCOMPARE(ServerLauncher::keyOf(mServer.signInByHand(QStringLiteral("sam"), QStringLiteral("sam-pass6"), port)),
                 key);

        // This version knows only its server; version 2 knew the user, her password and folder.
        ClientProcess *vera = mClients.start(
            QStringLiteral("vera"), {QStringLiteral("-system:startup")}, [&source](ClientProcess &client) {
                QSettings settings(client.settingsFile(), QSettings::IniFormat);
                settings.remove(QStringLiteral("WOpenNetwork"));
                settings.remove(QStringLiteral("ConnectAtBoot"));
                settings.sync();
                QFile old(QFileInfo(client.settingsFile()).path() + QStringLiteral("/Tessaloom.conf"));
                if (!old.open(QIODevice::WriteOnly))
                    return false;
                old.write("[General]\nSessionUsername=" + scrambled("vera") + "\nSessionPassword="
                          + scrambled("vera-pass5") + "\nSessionStorePassword=true\n\n[kernel]\nStartupEnabled=true\n\n"
                          + "[Vera]\nSharings\\Songs=" + scrambled(source.toUtf8() + ";folder-pw9;0;0;1") + "\n");
                return settings.status() == QSettings::NoError;
            });
        QVERIFY(vera);
        QVERIFY2(vera->waitSignedIn() == "OK", logs().constData());

        TPeerProfile profile;
        profile.id = qint32(samId);
        QVERIFY2(!sam.waitFor(257, TestWait::ceiling()).isEmpty(), logs().constData());
        sam.send(ScriptedPeer::profileV3(profile));
        QVERIFY2(!sam.waitFor(KUserShare::ShareListRequest, TestWait::ceiling()).isEmpty(), logs().constData());

        // The imported folder is listed (once its first scan is over), and asks for its password.
        const QString rootPath = QStringLiteral("\\\\vera");
        QByteArray root;
        QDeadlineTimer deadline(TestWait::ceiling());
        while (!deadline.hasExpired()
               && !(root = ask(sam, rootPath, QString()).second).contains(utf16(QStringLiteral("Songs"))))
            TestWait::spin([] { return false; }, 250);
        QVERIFY2(root.contains(utf16(QStringLiteral("Songs"))), logs().constData());
        const QString songs = rootPath + QStringLiteral("\\Songs");
        QCOMPARE(ask(sam, songs, QString()).first, qint16(KUserShare::SharePasswordRequired));
        const QPair<qint16, QByteArray> opened = ask(sam, songs, QStringLiteral("folder-pw9"));
        QCOMPARE(opened.first, qint16(KUserShare::ShareListing));
        QVERIFY(opened.second.contains(utf16(QStringLiteral("a.mp3"))));

        // Neither password in any file of the client's configuration or data.
        const QString folders = vera->root.path();
        QTRY_VERIFY_WITH_TIMEOUT(filesHolding(folders, "folder-pw9").isEmpty(), TestWait::ceiling());
        QVERIFY2(filesHolding(folders, "folder-pw9").isEmpty(),
                 qPrintable(filesHolding(folders, "folder-pw9").join(u' ')));
        QVERIFY2(filesHolding(folders, "vera-pass5").isEmpty(),
                 qPrintable(filesHolding(folders, "vera-pass5").join(u' ')));
        const QByteArray log = vera->file(QStringLiteral("importv2.log"));
        QVERIFY2(log.contains("  Username(vera), password(***) and store password(1) imported\n"), log.constData());
        QVERIFY2(log.contains("  Shared folder(Songs) imported\n"), log.constData());
        QVERIFY2(vera->quit(), logs().constData());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomUpgrade test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomupgrade.moc"
