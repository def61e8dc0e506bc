/*
 * Plays the other end of the peer connection byte by byte while a real client downloads and serves
 * files. The scripted owners sign in to the server by raw HTTP, listen with the key they got there
 * and exchange numbered messages with Alice in this process, or with Carol as a process of her
 * own. A transfer runs through 1025 (request), 1026 (acceptance), 1032 (from which offset), 1033
 * (a block) and 1036 (done). Each side names a transfer by its own number, and a message carries
 * the receiver's. Packets stay in a peer's received list until clearReceived(), so the tests clear
 * it between steps.
 */
#include "kapplinks.h"
#include "network/knetwork.h"
#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "testkeychain.h"
#include "testprompts.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficdownloadfile.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "transferfixture.h"
#include "wirebytes.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

namespace {

// Signs in to the stand-in server as another client would; the answer's text.
QString signIn(quint16 serverPort, const QString &name, const QString &password, quint16 listenPort)
{
    // Name and password go into the form body unescaped, so they must be free of characters such
    // as "&" and "+". The port is 0 when the caller wants just the key and is not listening yet.
    const QByteArray body = "u=" + name.toUtf8() + "&p=" + password.toUtf8() + "&auth=t0k&port="
        + QByteArray::number(listenPort) + "&privateip=127.0.0.1&pathmere=YES&ver=3.01.006&lg=EN&branding=";
    return QString::fromUtf8(RawHttp::exchange(serverPort, RawHttp::post("opennetwork", body)));
}

// A state record as a crashed client leaves it: the first `received` bytes done.
QByteArray stateRecord(const QString &path, qint64 size, const QDateTime &date, qint64 received)
{
    // The ranges are a single entry: 0 mapped to the number of bytes received.
    return Record::version1(path, size, date, 0, QString(), false, {{0, received}});
}

// The ranges a state record on disk holds; empty when it cannot be read.
QMap<qint64, qint64> recordedRanges(const QString &path)
{
    // A missing file and an unreadable record both give an empty map, so a test can poll this
    // while the client is still writing.
    QFile file(path);
    TDownloadState state;
    if (!file.open(QIODevice::ReadOnly) || !KTrafficDownloadFile::readStateRecord(&file, &state))
        return {};
    return state.ranges;
}

QString myKey(const QString &answer)
{
    // The key is looked for after the <me> tag, so one that stands earlier in the answer is passed
    // over. The dot has to match line breaks because the two tags may be on different lines.
    // Without a match captured(1) is empty, which the callers check for.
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
    qint64 mCarolId = 0;
    qint64 mOwenId = 0;
    qint64 mCleoId = 0;

    static KNetwork *network() { return AppNetwork::network(); }
    // Null while there is no user list, or when the user with Bob's id is not a KUserAccepted;
    // callers that poll must test it first.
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
        // Carol, a whole client, downloads from Owen, a scripted owner.
        mCarolId = mServer.addUserId(QStringLiteral("carol"), QStringLiteral("carol-pass3"));
        mOwenId = mServer.addUserId(QStringLiteral("owen"), QStringLiteral("owen-pass4"));
        QVERIFY(mCarolId > 0 && mOwenId > 0);
        mCleoId = mServer.addUserId(QStringLiteral("cleo"), QStringLiteral("cleo-pass5"));
        QVERIFY(mCleoId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("carol"), QStringLiteral("owen")));
        QVERIFY(mServer.befriend(QStringLiteral("carol"), QStringLiteral("cleo")));
        QVERIFY(mServer.start());

        // Bob learns his key, listens with it and signs in again with his port.
        const QString key = myKey(signIn(mServer.port(), QStringLiteral("bob"), QStringLiteral("bob-pass2"), 0));
        // Two sign-ins are needed because each step waits for the other: listening takes the key
        // from the first answer, and the port to announce is known only once he listens.
        QVERIFY(!key.isEmpty());
        const quint16 bobPort = mBob.listen(key);
        QVERIFY(bobPort);
        QVERIFY(signIn(mServer.port(), QStringLiteral("bob"), QStringLiteral("bob-pass2"), bobPort)
                    .contains(QLatin1String("<sid>")));

        // Alice comes after Bob's second sign-in, so the server already knows his port when she
        // asks for her contacts.
        SignedInHere::useServer(mServer, false);
        QVERIFY(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")));

        // Alice dials Bob, who answers her greeting.
        QVERIFY(mBob.waitForIncoming(1, TestWait::ceiling()));
        QVERIFY(!mBob.waitFor(257, TestWait::ceiling()).isEmpty());
        // The profile must carry Bob's server id, the same one bob() looks up in Alice's user
        // list.
        TPeerProfile me;
        me.id = qint32(mBobId);
        mBob.send(ScriptedPeer::profileV3(me));
        QTRY_VERIFY_WITH_TIMEOUT(bob() && bob()->isConnected(), TestWait::ceiling());
        // The greeting is dropped here so that the tests begin with an empty list.
        mBob.clearReceived();
    }

    void cleanupTestCase() { QVERIFY(SignedInHere::close()); }

    // A message about a transfer Alice does not have tells Bob his item is gone.
    void unknownTransferIsAnsweredDeleted()
    {
        // 424242 is the number Alice does not know, 12 is Bob's own. Her answer has to come back
        // under 12, since that is the one he can match to his item.
        mBob.send(cat({i16(1027), i32(424242), i32(12)}));
        QCOMPARE(mBob.waitFor(1029, TestWait::ceiling()), padded(cat({i16(1029), i32(12), i32(7)})));
        mBob.clearReceived();
    }

    // A link to Bob's file, once Alice accepts it, downloads the file from him.
    void acceptedLinkDownloadsTheFile()
    {
        // The fixed seed gives the same bytes in each run. 300000 is divisible by 4, so the 75000
        // random words fill the array exactly.
        QByteArray data(300000, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(data.data()), int(data.size() / 4));
        QStringList asked;
        TestPrompts prompts;
        // Returning true accepts the link. The texts are collected so that the test can tell the
        // question came exactly once.
        prompts.onAskLink = [&asked](const QString &, const QString &text) {
            asked << text;
            return true;
        };
        // Only the question is answered by the test; the download itself goes on to the program's
        // own handler.
        prompts.onDownloadFromLink = [](const QString &path) { KAppLinks::windowPrompts().downloadFromLink(path); };
        network()->inviteUserAtConnect(QStringLiteral("tessaloom://bob/Music/song%20one.bin"));
        // Checked without a wait: the question has to be asked during the call above.
        QCOMPARE(asked.size(), 1);

        const QByteArray request = mBob.waitFor(1025, TestWait::ceiling());
        // The number Alice gave her source stands at bytes 6 to 9, after the 2-byte code and a
        // 4-byte field, so the packet must be longer than that before it is read. The number is
        // hers to choose, so the test takes it from the packet and then rebuilds the whole request
        // to compare the rest, including "%20" turned into a space.
        QVERIFY(request.size() > 10);
        const qint32 sourceId = qFromLittleEndian<qint32>(request.constData() + 6);
        const QString path = QStringLiteral("\\\\bob\\Music\\song one.bin");
        QCOMPARE(request, padded(cat({i16(1025), i32(0), i32(sourceId), utf16(path), utf16(QString())})));
        mBob.clearReceived();
        const QDateTime date(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        // The date travels as a Julian day and the milliseconds since midnight, followed by one
        // more byte. 03:04:05 is 11045 seconds, so the second number is 11045000.
        QByteArray when = i32(qint32(date.date().toJulianDay())) + i32(date.time().msecsSinceStartOfDay());
        when.append('\x02');
        // The acceptance names Alice's source and introduces 900, Bob's number for the transfer.
        // Her next messages about it, 1032 and 1036, must carry 900.
        mBob.send(cat({i16(1026), i32(sourceId), i32(900), i64(data.size()), when}));
        QCOMPARE(mBob.waitFor(1032, TestWait::ceiling()), padded(cat({i16(1032), i32(900), i64(0), i64(0)})));
        // 300000 bytes make 36 full blocks of 8192 and a last one of 5088, which mid() cuts short
        // by itself. The length field is taken from the block, so it fits the last one too.
        for (qint64 at = 0; at < data.size(); at += 8192) {
            const QByteArray block = data.mid(at, 8192);
            mBob.send(cat({i16(1033), i32(sourceId), i64(at), u16(quint16(block.size())), block}));
        }
        QCOMPARE(mBob.waitFor(1036, TestWait::ceiling()), padded(cat({i16(1036), i32(900)})));

        const QString target =
            network()->traffic()->downloadPath() + QDir::separator() + QStringLiteral("song one.bin");
        // Opened without a wait: once 1036 has gone out, the file must already be complete under
        // its final name, and the two working files beside it gone.
        QFile file(target);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(target));
        QVERIFY(file.readAll() == data);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".downloading")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".downloading.state")));
    }

    // Alice shares a folder: Bob's request for a file in it is accepted and served whole.
    void sharedFileIsServedToBob()
    {
        QTemporaryDir dir;
        QByteArray data(100000 + 3, Qt::Uninitialized);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(data.data()), int(data.size() / 4));
        const QDateTime date(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
        {
            // The inner scope closes the file before the shared folder is made, so the scan meets
            // its final size and date. The date is set by hand because the acceptance below is
            // compared with it to the millisecond.
            QFile file(dir.filePath(QStringLiteral("clip.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
            QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
        }
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Clips</name><source>%1</source><access>3</access>"
                                      "<forallgroups>1</forallgroups></sharedfolder>")
                           .arg(dir.path()));
        // The folder reads its settings from the XML element, and its scan runs on in the event
        // loop; hence the wait before looking for a child.
        auto *folder = new KSharedFolderMe(doc.documentElement());
        // Its first scan finds the file; the folder joins my root once that is over.
        QTRY_VERIFY_WITH_TIMEOUT(!folder->isReading(), TestWait::ceiling());
        network()->me()->share()->addChild(folder);
        QVERIFY(folder->childByName(QStringLiteral("clip.bin")));

        const QString path = QStringLiteral("\\\\alice\\Clips\\clip.bin");
        // 321 is Bob's number for this download. Alice's acceptance and blocks must name it, while
        // his own messages to her use the uploadId she hands out.
        mBob.send(cat({i16(1025), i32(0), i32(321), utf16(path), utf16(QString())}));
        const QByteArray accept = mBob.waitFor(1026, TestWait::ceiling());
        QVERIFY(accept.size() > 10);
        const qint32 uploadId = qFromLittleEndian<qint32>(accept.constData() + 6);
        QByteArray when = i32(qint32(date.date().toJulianDay())) + i32(date.time().msecsSinceStartOfDay());
        when.append('\x02');
        // The time is that of the file on disk: 05:06:07 is 18367 seconds, sent as 18367000.
        QCOMPARE(accept, padded(cat({i16(1026), i32(321), i32(uploadId), i64(data.size()), when})));
        mBob.clearReceived();
        mBob.send(cat({i16(1032), i32(uploadId), i64(0), i64(0)}));
        QByteArray got;
        // Each poll appends the new blocks to got and then empties the list. A block is laid out
        // as code (2 bytes), number (4), offset (8), length (2) and data from byte 16. One that
        // does not start where got ends returns false and leaves the list as it is, so later polls
        // stop as well and the test runs into its timeout. The macro may evaluate the expression
        // again after it succeeded; got keeps its bytes, so the answer stays true.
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
            TestWait::ceiling());
        QVERIFY(got == data);
        // Serving the last byte does not end the upload in this exchange: Bob reports 1036 under
        // Alice's number, and then her item is expected to reach Completed.
        mBob.send(cat({i16(1036), i32(uploadId)}));
        KTrafficItem *upload = network()->traffic()->trafficItem(uploadId);
        QVERIFY(upload);
        QTRY_COMPARE_WITH_TIMEOUT(upload->state(), int(KTrafficItem::Completed), TestWait::ceiling());
    }

    // Carol is killed while her download's record holds ranges; started again she resumes
    // from them and completes the file byte-exact, nothing partial left beside it.
    void killedDownloadResumesFromItsRecord()
    {
        // Carol is a process that signs in silently with a password from the keyring, so without
        // one this test cannot run.
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        ScriptedPeer owen;
        const QString key = myKey(signIn(mServer.port(), QStringLiteral("owen"), QStringLiteral("owen-pass4"), 0));
        QVERIFY(!key.isEmpty());
        const quint16 owenPort = owen.listen(key);
        QVERIFY(owenPort);
        QVERIFY(signIn(mServer.port(), QStringLiteral("owen"), QStringLiteral("owen-pass4"), owenPort)
                    .contains(QLatin1String("<sid>")));
        QString why;
        QVERIFY2(saveSecretInKeychain(QStringLiteral("carol"), QStringLiteral("carol-pass3"), this, &why),
                 qPrintable(why));
        TPeerProfile owenProfile;
        owenProfile.id = qint32(mOwenId);
        // waitForIncoming() is given the total number of calls, not the new ones: Carol's second
        // start waits for 2 and her third for 3.
        int calls = 0;
        // Each start of Carol dials Owen, who answers her greeting. The greeting is forgotten
        // once answered: the next start's must be its own, not the one an earlier call left.
        const auto greeted = [&] {
            ++calls;
            if (!owen.waitForIncoming(calls, TestWait::ceiling()) || owen.waitFor(257, TestWait::ceiling()).isEmpty())
                return false;
            owen.clearReceived();
            owen.send(ScriptedPeer::profileV3(owenProfile));
            return true;
        };

        ClientLauncher clients(mServer);
        // This first run signs in, meets Owen and quits. The settings, the record and the partial
        // file are then written while she is not running, so she cannot write over them.
        ClientProcess *carol = clients.start(QStringLiteral("carol"));
        QVERIFY(carol);
        QVERIFY2(carol->waitSignedIn() == "OK", clients.logs().constData());
        QVERIFY2(greeted(), clients.logs().constData());
        QVERIFY2(carol->quit(), clients.logs().constData());

        // A 3 MiB file of Owen's, its first MiB received before a crash.
        const qint64 mib = 1048576;
        // 3 MiB are 384 blocks of 8192; the extra 777 bytes make a short last block, so the end of
        // the file is tried as well.
        QByteArray data(3 * mib + 777, Qt::Uninitialized);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(data.data()), int(data.size() / 4));
        const QDateTime date(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const QString path = QStringLiteral("\\\\owen\\Films\\big.bin");
        const QString folder = carol->root.path() + QStringLiteral("/downloads");
        const QString target = folder + QStringLiteral("/big.bin");
        const QString record = target + QStringLiteral(".downloading.state");
        {
            // The download folder is kept under Carol's server id. Leaving the scope closes the
            // record and the partial file, so their bytes are on disk before she starts again.
            QSettings settings(carol->settingsFile(), QSettings::IniFormat);
            settings.setValue(QString::number(mCarolId) + QStringLiteral("/Traffic/TrafficDownloadPath"), folder);
            settings.sync();
            QVERIFY(QDir().mkpath(folder));
            QFile state(record);
            QVERIFY(state.open(QIODevice::WriteOnly));
            state.write(stateRecord(path, data.size(), date, mib));
            // The partial file must hold the very bytes the record claims: she does not ask for
            // them again, and the finished file is compared as a whole.
            QFile partial(target + QStringLiteral(".downloading"));
            QVERIFY(partial.open(QIODevice::WriteOnly));
            partial.write(data.left(mib));
        }
        QByteArray when = i32(qint32(date.date().toJulianDay())) + i32(date.time().msecsSinceStartOfDay());
        when.append('\x02');
        qint32 sourceId = 0;
        // Carol asks for the file; Owen accepts it and learns where she wants data from.
        const auto accepted = [&](qint64 expectedOffset) {
            const QByteArray request = owen.waitFor(1025, TestWait::ceiling());
            if (request.size() < 10)
                return false;
            sourceId = qFromLittleEndian<qint32>(request.constData() + 6);
            owen.clearReceived();
            owen.send(cat({i16(1026), i32(sourceId), i32(900), i64(data.size()), when}));
            return owen.waitFor(1032, TestWait::ceiling())
                == padded(cat({i16(1032), i32(900), i64(expectedOffset), i64(expectedOffset)}));
        };

        // Started again, she resumes from the record; after a second MiB, Owen queues her
        // (her record is written at once), and she is killed.
        QVERIFY(carol->restart());
        QVERIFY2(greeted(), clients.logs().constData());
        QVERIFY2(accepted(mib), clients.logs().constData());
        // Exactly the second MiB: 128 full blocks, so the received part ends on a round offset.
        for (qint64 at = mib; at < 2 * mib; at += 8192) {
            const QByteArray block = data.mid(at, 8192);
            owen.send(cat({i16(1033), i32(sourceId), i64(at), u16(quint16(block.size())), block}));
        }
        owen.send(cat({i16(1027), i32(sourceId), i32(900)}));
        // The MiB from the old record and the one just received must have merged into a single
        // range, 0 to 2097152. Killing her before this is on disk would make the next start resume
        // from an earlier point.
        QTRY_COMPARE_WITH_TIMEOUT(recordedRanges(record), (QMap<qint64, qint64>{{0, 2 * mib}}), TestWait::ceiling());
        // Killed and not quit, so that she cannot tidy up or save anything on the way out.
        carol->process->kill();
        QVERIFY(carol->process->waitForFinished(TestWait::ceiling()));
        // The record must not claim more than the file holds; the file itself may be longer.
        QVERIFY(QFileInfo(target + QStringLiteral(".downloading")).size() >= 2 * mib);

        // Cleo has the same file under another name.
        ScriptedPeer cleo;
        // Cleo signs in only now, so Owen was the single source during the earlier runs, and
        // before the restart, so that Carol finds her port.
        const QString cleoKey = myKey(signIn(mServer.port(), QStringLiteral("cleo"), QStringLiteral("cleo-pass5"), 0));
        QVERIFY(!cleoKey.isEmpty());
        const quint16 cleoPort = cleo.listen(cleoKey);
        QVERIFY(cleoPort);
        QVERIFY(signIn(mServer.port(), QStringLiteral("cleo"), QStringLiteral("cleo-pass5"), cleoPort)
                    .contains(QLatin1String("<sid>")));
        TPeerProfile cleoProfile;
        cleoProfile.id = qint32(mCleoId);

        QVERIFY(carol->restart());
        QVERIFY2(greeted(), clients.logs().constData());
        QVERIFY2(cleo.waitForIncoming(1, TestWait::ceiling()) && !cleo.waitFor(257, TestWait::ceiling()).isEmpty(),
                 clients.logs().constData());
        cleo.send(ScriptedPeer::profileV3(cleoProfile));
        // Owen tells Carol the CRC she asks for.
        const QByteArray crcRequest = owen.waitFor(1037, TestWait::ceiling());
        QVERIFY2(crcRequest.size() >= 6, clients.logs().constData());
        // Carol's number for the file stands right after the code, in bytes 2 to 5. It names the
        // file and not a source, and her search at Cleo has to repeat it.
        const qint32 fileId = qFromLittleEndian<qint32>(crcRequest.constData() + 2);
        QCOMPARE(crcRequest, padded(cat({i16(1037), i32(fileId), utf16(path)})));
        // The search sent to Cleo must carry this same number, which shows that Owen's answer was
        // used for it.
        owen.send(cat({i16(1038), i32(fileId), u32(0x5EED5EED)}));
        QVERIFY2(accepted(2 * mib), clients.logs().constData());
        // Her search by CRC finds Cleo's copy, which becomes a second source.
        QCOMPARE(cleo.waitFor(1030, TestWait::ceiling()),
                 padded(cat({i16(1030), i32(fileId), utf16(QString()), i64(data.size()), i64(0), u32(0x5EED5EED)})));
        const QString copy = QStringLiteral("\\\\cleo\\Copy\\big.bin");
        // Cleo answers with her own path for the file, and Carol's next request must ask for that
        // path instead of Owen's.
        cleo.send(cat({i16(1031), i32(fileId), utf16(copy)}));
        const QByteArray cleoRequest = cleo.waitFor(1025, TestWait::ceiling());
        QVERIFY2(cleoRequest.size() > 10, clients.logs().constData());
        // A source of its own with its own number: Cleo's blocks are sent under this one, and
        // Carol reports to her under 901.
        const qint32 cleoSourceId = qFromLittleEndian<qint32>(cleoRequest.constData() + 6);
        QCOMPARE(cleoRequest, padded(cat({i16(1025), i32(0), i32(cleoSourceId), utf16(copy), utf16(QString())})));
        cleo.send(cat({i16(1026), i32(cleoSourceId), i32(901), i64(data.size()), when}));
        // Both serve every range Carol asks of them, each from where she asks.
        struct TOwner
        {
            ScriptedPeer *peer;
            qint32 sourceId;
            qsizetype seen;
            QList<qint64> offsets;
        };
        // Owen's list still holds the 1032 that accepted() waited for. Reading from index 0 finds
        // it again, so it gets served and becomes his first offset.
        TOwner owners[] = {{&owen, sourceId, 0, {}}, {&cleo, cleoSourceId, 0, {}}};
        TestWait::spin(
            [&] {
                // Each 1032 is answered with everything from its offset to the end of the file,
                // even where the other owner sends the same bytes, so Carol has to cope with
                // overlapping data. From 2 MiB that is 128 full blocks and one of 777 bytes.
                // Packets with another code are counted as seen and skipped. The wait ends when
                // both owners have been told 1036.
                for (TOwner &o : owners) {
                    const QList<QByteArray> got = o.peer->received();
                    for (; o.seen < got.size(); ++o.seen) {
                        if (ScriptedPeer::codeOf(got.at(o.seen)) != 1032)
                            continue;
                        const qint64 from = qFromLittleEndian<qint64>(got.at(o.seen).constData() + 6);
                        o.offsets.append(from);
                        for (qint64 at = from; at < data.size(); at += 8192) {
                            const QByteArray block = data.mid(at, qMin<qint64>(8192, data.size() - at));
                            o.peer->send(cat({i16(1033), i32(o.sourceId), i64(at), u16(quint16(block.size())), block}));
                        }
                    }
                }
                return owen.countOf(1036) > 0 && cleo.countOf(1036) > 0;
            },
            TestWait::ceiling());
        // The loop above looked only at the code; here the numbers are checked too, 900 for Owen
        // and 901 for Cleo.
        QVERIFY2(owen.waitFor(1036, TestWait::ceiling()) == padded(cat({i16(1036), i32(900)})),
                 clients.logs().constData());
        QVERIFY2(cleo.waitFor(1036, TestWait::ceiling()) == padded(cat({i16(1036), i32(901)})),
                 clients.logs().constData());
        QCOMPARE(owners[0].offsets.value(0), 2 * mib);
        // Cleo is asked for a part Owen is not at.
        QVERIFY(!owners[1].offsets.isEmpty());
        // Strictly above 2 MiB, because Owen starts exactly there: the second source has to be
        // given a different part of the remaining MiB.
        QVERIFY(owners[1].offsets.first() > 2 * mib && owners[1].offsets.first() < data.size());
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QVERIFY(got.readAll() == data);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".downloading")));
        QVERIFY(!QFileInfo::exists(record));
        QVERIFY2(carol->quit(), clients.logs().constData());
    }
};

// The tests run inside the program's own application object, so KMain is made first and is still
// there when the test object goes.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomTransfers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomtransfers.moc"
