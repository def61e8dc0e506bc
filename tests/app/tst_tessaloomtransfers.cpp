#include "core/ui/kmain.h"
#include "kapplinks.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "clientlauncher.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "wirebytes.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

namespace {

// Signs in to the stand-in server as another client would; the answer's text.
QString signIn(quint16 serverPort, const QString &name, const QString &password, quint16 listenPort)
{
    const QByteArray body = "u=" + name.toUtf8() + "&p=" + password.toUtf8() + "&auth=t0k&port="
        + QByteArray::number(listenPort) + "&privateip=127.0.0.1&pathmere=YES&ver=3.01.006&lg=&branding=";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), serverPort);
    if (!socket.waitForConnected(10000))
        return QString();
    socket.write("POST /commands/cmd_opennetwork.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        answer += socket.readAll();
    return QString::fromUtf8(answer);
}

QString myKey(const QString &answer)
{
    static const QRegularExpression key(QStringLiteral("<me>.*?<key>([^<]*)</key>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    return key.match(answer).captured(1);
}

} // namespace

// Alice signed in in this process against the stand-in server; Bob, her contact, is a
// scripted client that signed in to the same server and owns a file.
class tst_TessaLoomTransfers : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ScriptedPeer mBob;
    qint64 mBobId = 0;

    static KNetwork *network() { return KMain::instance()->network(); }
    KUserAccepted *bob() const
    {
        KUserList *users = network()->users();
        return users ? qobject_cast<KUserAccepted *>(users->userById(int(mBobId))) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        mBobId = mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
        QVERIFY(mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());

        // Bob learns his key, listens with it and signs in again with his port.
        const QString key = myKey(signIn(mServer.port(), QStringLiteral("bob"), QStringLiteral("bob-pass2"), 0));
        QVERIFY(!key.isEmpty());
        const quint16 bobPort = mBob.listen(key);
        QVERIFY(bobPort);
        QVERIFY(signIn(mServer.port(), QStringLiteral("bob"), QStringLiteral("bob-pass2"), bobPort)
                    .contains(QLatin1String("<sid>")));

        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Port"), ClientLauncher::freePort());
        QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
        KNetworkUPnP::setEnabledSetting(false);
        network()->setPort(KNetwork::portSetting());
        network()->open(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);

        // Alice dials Bob, who answers her greeting.
        QVERIFY(mBob.waitForIncoming(1, 30000));
        QVERIFY(!mBob.waitFor(257, 10000).isEmpty());
        TPeerProfile me;
        me.id = qint32(mBobId);
        mBob.send(ScriptedPeer::profileV3(me));
        QTRY_VERIFY_WITH_TIMEOUT(bob() && bob()->isConnected(), 20000);
        mBob.clearReceived();
    }

    void cleanupTestCase()
    {
        if (!network()->isClosed()) {
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
    }

    // A message about a transfer Alice does not have tells Bob his item is gone.
    void unknownTransferIsAnsweredDeleted()
    {
        mBob.send(cat({i16(1027), i32(424242), i32(12)}));
        QCOMPARE(mBob.waitFor(1029, 10000), padded(cat({i16(1029), i32(12), i32(7)})));
        mBob.clearReceived();
    }

    // A link to Bob's file, once Alice accepts it, downloads the file from him.
    void acceptedLinkDownloadsTheFile()
    {
        QByteArray data(300000, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(data.data()), int(data.size() / 4));
        KNetwork::TLinkPrompts prompts = KAppLinks::windowPrompts();
        QStringList asked;
        prompts.raiseWindows = {};
        prompts.ask = [&asked](const QString &, const QString &text) {
            asked << text;
            return true;
        };
        KNetwork::setLinkPrompts(prompts);
        network()->inviteUserAtConnect(QStringLiteral("tessaloom://bob/Music/song%20one.bin"));
        QCOMPARE(asked.size(), 1);

        const QByteArray request = mBob.waitFor(1025, 10000);
        QVERIFY(request.size() > 10);
        const qint32 sourceId = qFromLittleEndian<qint32>(request.constData() + 6);
        const QString path = QStringLiteral("\\\\bob\\Music\\song one.bin");
        QCOMPARE(request, padded(cat({i16(1025), i32(0), i32(sourceId), utf16(path), utf16(QString())})));
        mBob.clearReceived();
        const QDateTime date(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QByteArray when = i32(qint32(date.date().toJulianDay())) + i32(date.time().msecsSinceStartOfDay());
        when.append('\x02');
        mBob.send(cat({i16(1026), i32(sourceId), i32(900), i64(data.size()), when}));
        QCOMPARE(mBob.waitFor(1032, 10000), padded(cat({i16(1032), i32(900), i64(0), i64(0)})));
        for (qint64 at = 0; at < data.size(); at += 8192) {
            const QByteArray block = data.mid(at, 8192);
            mBob.send(cat({i16(1033), i32(sourceId), i64(at), u16(quint16(block.size())), block}));
        }
        QCOMPARE(mBob.waitFor(1036, 20000), padded(cat({i16(1036), i32(900)})));

        const QString target =
            network()->traffic()->downloadPath() + QDir::separator() + QStringLiteral("song one.bin");
        QFile file(target);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(target));
        QVERIFY(file.readAll() == data);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".downloading")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".downloading.state")));
        KNetwork::setLinkPrompts(KAppLinks::windowPrompts());
    }

    // Alice shares a folder: Bob's request for a file in it is accepted and served whole.
    void sharedFileIsServedToBob()
    {
        QTemporaryDir dir;
        QByteArray data(100000 + 3, Qt::Uninitialized);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(data.data()), int(data.size() / 4));
        {
            QFile file(dir.filePath(QStringLiteral("clip.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
        const QDateTime date(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
        // TODO(KSharedFolderMe): the folder's first scan fills the tree; made by hand until then.
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Clips</name><source>%1</source><access>3</access>"
                                      "<forallgroups>1</forallgroups></sharedfolder>")
                           .arg(dir.path()));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        network()->me()->share()->addChild(folder);
        folder->addChild(new KSharedFile(QStringLiteral("clip.bin"), data.size(), date, date));

        const QString path = QStringLiteral("\\\\alice\\Clips\\clip.bin");
        mBob.send(cat({i16(1025), i32(0), i32(321), utf16(path), utf16(QString())}));
        const QByteArray accept = mBob.waitFor(1026, 10000);
        QVERIFY(accept.size() > 10);
        const qint32 uploadId = qFromLittleEndian<qint32>(accept.constData() + 6);
        QByteArray when = i32(qint32(date.date().toJulianDay())) + i32(date.time().msecsSinceStartOfDay());
        when.append('\x02');
        QCOMPARE(accept, padded(cat({i16(1026), i32(321), i32(uploadId), i64(data.size()), when})));
        mBob.clearReceived();
        mBob.send(cat({i16(1032), i32(uploadId), i64(0), i64(0)}));
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QByteArray &p : mBob.received()) {
                    if (ScriptedPeer::codeOf(p) != 1033 || qFromLittleEndian<qint32>(p.constData() + 2) != 321)
                        continue;
                    if (qFromLittleEndian<qint64>(p.constData() + 6) != got.size())
                        return false;
                    got += p.mid(16, qFromLittleEndian<quint16>(p.constData() + 14));
                }
                mBob.clearReceived();
                return got.size() >= data.size();
            }(),
            20000);
        QVERIFY(got == data);
        mBob.send(cat({i16(1036), i32(uploadId)}));
        KTrafficItem *upload = network()->traffic()->trafficItem(uploadId);
        QVERIFY(upload);
        QTRY_COMPARE_WITH_TIMEOUT(upload->state(), int(KTrafficItem::Completed), 10000);
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomTransfers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomtransfers.moc"
