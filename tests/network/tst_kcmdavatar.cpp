/*
 * Checks how avatars are downloaded, cached and uploaded, by starting the commands and comparing
 * their results, the cache files and the requests that reached a server. The tests share one
 * launched server, one session opened in initTestCase() and Bob's user object. A test that needs a
 * scripted answer or the raw request points the Network/CommandServer setting at a
 * ScriptedHttpServer, then back at the launched server for the tests after it. QtTest runs the
 * functions in the order of their declaration: init() empties the cache folder each time, but
 * Bob's loaded picture, his avatar version and the shifted clock carry over.
 */
#include "spin.h"
#include "core/kclock.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/commands/kcmdputavatar.h"
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "network/upnp/knetworkupnp.h"
#include "listenport.h"
#include "scriptedhttpserver.h"
#include "serverlauncher.h"
#include "testimages.h"
#include "testmainapp.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDomDocument>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QtTest>

using Code = EServerCommandError;

namespace {

// An object of a kind, an id and an avatar version, as a request by object sees it.
class TestObject : public KObject
{
public:
    TestObject(EObjectType kind, qint32 id, qint32 version)
        : KObject(kind, id)
    {
        // This is the wanted version: getAvatar(&object) holds it against the version in the cache
        // file, and 0 stands for no picture of its own.
        setAvatarVersion(version);
    }
    // Has no picture and reports nothing pending, so a picture seen in a test comes from the
    // command under test, not from this object.
    QByteArray avatarData(bool *pending = nullptr) override
    {
        if (pending)
            *pending = false;
        return {};
    }
};

// Kind and id together name the file, so a user and a group with the same id stay apart: "USER"
// and 2 give USER_2.xml.
QString cacheFile(const QString &kind, qint32 id)
{
    return KCmdGetAvatar::cacheFolder() + QStringLiteral("/%1_%2.xml").arg(kind).arg(id);
}

// Writes a file the way the command would have left it, so that a test can choose the version
// found there. A failed open fails the test but leaves only this helper. Empty data still gives a
// format and an empty data element.
void writeCache(const QString &kind, qint32 id, qint32 version, const QByteArray &data)
{
    QDir().mkpath(KCmdGetAvatar::cacheFolder());
    QFile file(cacheFile(kind, id));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<avatar>\n  <id>" + QByteArray::number(id) + "</id>\n  <version>" + QByteArray::number(version)
               + "</version>\n  <format>png</format>\n  <data>" + data.toBase64() + "</data>\n</avatar>\n");
}

// A missing file reads as empty, the same as an empty one; where the difference matters, check
// QFile::exists().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The cache file's children, in order, with their texts (data left out).
QStringList cacheShape(const QString &path)
{
    // The root's name comes first, then the children as name=text, for example avatar, id=2,
    // version=3, format=png, data. A file that is missing or does not parse gives a list of one
    // empty string.
    QDomDocument doc;
    doc.setContent(readFile(path));
    QStringList shape{doc.documentElement().tagName()};
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        shape << (e.tagName() == QLatin1String("data") ? e.tagName() : e.tagName() + u'=' + e.text());
    return shape;
}

// The first image as the reader gives it; decode() in the 32-bit form that compares.
QImage decodeRaw(const QByteArray &bytes)
{
    // The reader works on the buffer while it decodes, so the buffer is declared first and
    // outlives it. The data is set before opening, as an open QBuffer does not take new data.
    // Bytes that are no picture give a null image.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// Images compare equal only in comparable formats, and a PNG may be read back in another format
// than the expected image has; both sides go through ARGB32 first.
QImage decode(const QByteArray &bytes)
{
    return decodeRaw(bytes).convertToFormat(QImage::Format_ARGB32);
}

// A photo of three bands, red, green and blue, with grain enough to weigh.
QImage photo(const QSize &size)
{
    // The bands show where a thumbnail was cut. Scaled to 162 x 81, red ends near x = 32 and blue
    // starts near x = 130, so the centre cut from 40 to 120 is all green, and a cut from the left
    // edge would show red.
    QImage image = TestImages::noise(size, 7);
    QImage tint(size, QImage::Format_RGB32);
    QPainter painter(&tint);
    painter.fillRect(0, 0, size.width() / 5, size.height(), QColor(200, 40, 40));
    painter.fillRect(size.width() / 5, 0, size.width() * 3 / 5, size.height(), QColor(40, 200, 40));
    // For a width of 1200 the bands start at 0, 240 and 960; the last is 241 wide, and the painter
    // clips the extra column.
    painter.fillRect(size.width() * 4 / 5, 0, size.width() / 5 + 1, size.height(), QColor(40, 40, 200));
    painter.setOpacity(0.25);
    painter.drawImage(0, 0, image);
    // Painting must be finished before the image is handed out.
    painter.end();
    return tint;
}

// The form of a request as (key, value) pairs in their order.
QList<QPair<QByteArray, QByteArray>> formPairs(const QByteArray &body)
{
    // Keeps order and duplicates, which a map would lose; putAvatarForm() checks the order of the
    // keys. Values are percent-decoded, but a plus sign stays a plus sign, as base64 needs.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QByteArray &piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        pairs.append({piece.left(eq), QByteArray::fromPercentEncoding(piece.mid(eq + 1))});
    }
    return pairs;
}

// The first pair with the key wins. A missing key and an empty value both give an empty result.
QByteArray formValue(const QByteArray &body, const QByteArray &key)
{
    for (const auto &pair : formPairs(body)) {
        if (pair.first == key)
            return pair.second;
    }
    return {};
}

} // namespace

// Avatar downloads against the real stand-in server, signed in as alice; bob, her
// contact, has a picture of version 3.
class tst_KCmdAvatar : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    // The exact bytes given to the server for Bob; downloads must return them unchanged.
    QByteArray mBobPicture;
    // Added to the real time by the clock function set in initTestCase(). Tests only raise it, so
    // time never runs backwards for the client.
    qint64 mClockShiftMs = 0;

    static KNetwork *network() { return TestMainApp::instance()->network(); }

    // Counts over the whole log since the server started, so a test takes the number first and
    // compares the difference afterwards.
    int getAvatarRequests() { return int(mServer.log().count("cmd_getavatar")); }

    // The spy is connected before the command starts. wait() counts only signals that arrive while
    // it waits, so a done() emitted inside start() would end in a timeout: even an answer from the
    // cache has to come through the event loop.
    static bool run(KCmdGetAvatar &command, const std::function<void()> &start)
    {
        QSignalSpy done(&command, &KServerCommand::done);
        start();
        return done.wait(TestWait::ceiling());
    }

private slots:
    void initTestCase()
    {
        // Set before signing in, so that the client's times come from the same shifted clock from
        // the beginning.
        KClock::set([this] { return QDateTime::currentDateTime().addMSecs(mClockShiftMs); });
        QVERIFY(mServer.addUser(QStringLiteral("alice"), QStringLiteral("alice-pass1"),
                                QStringLiteral("alice@example.org")));
        // The order of the two users matters: the tests count on alice having id 1 and bob id 2.
        QVERIFY(mServer.addUser(QStringLiteral("bob"), QStringLiteral("bob-pass1"), QStringLiteral("bob@example.org")));
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        mBobPicture = TestImages::png(Qt::blue, 30);
        QTemporaryFile picture;
        QVERIFY(picture.open());
        picture.write(mBobPicture);
        // The server tool gets the file by name, so the bytes must be on disk and not in this
        // object's buffer.
        picture.flush();
        // Setting the picture raises the version by one: three rounds take Bob from 0 to the
        // version 3 that the tests expect.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(mServer.run({QStringLiteral("setavatar"), QStringLiteral("bob"), picture.fileName()}), 0);
        QVERIFY(mServer.start());
        // The server address and the port must be in the settings before the network is opened
        // below.
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Port"), freeListenPort());
        KNetworkUPnP::setEnabledSetting(false);
        network()->setPort(KNetwork::portSetting());
        network()->open(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        // Later tests use this user object without checking it for null, so the contact list must
        // already hold Bob here, with his version.
        QVERIFY(network()->users()->userById(2));
        QCOMPARE(network()->users()->userById(2)->avatarVersion(), 3);
    }

    void cleanupTestCase()
    {
        // The clock function captures this test object and must not outlive it.
        KClock::set({});
        if (!network()->isClosed()) {
            // Closing goes on in the event loop, so wait for its end before the application
            // objects are destroyed.
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
    }

    // Runs before each test function and each data row, so a file left by one row cannot answer
    // the next.
    void init() { QDir(KCmdGetAvatar::cacheFolder()).removeRecursively(); }

    // Requests by object use a cache file only when it holds the wanted version; every
    // answer replaces the file of the object it names; a failure leaves it alone.
    void cacheByObject_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("fileVersion"); // -1: no file
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("bobsPicture");
        QTest::addColumn<int>("fileAfter"); // version in the file afterwards; -2: as it was
        QTest::newRow("v3 wanted, v3 file: nothing posted") << 2 << 3 << 3 << false << 0 << 3 << false << -2;
        QTest::newRow("v3 wanted, v2 file: the answer replaces it") << 2 << 3 << 2 << true << 0 << 3 << true << 3;
        QTest::newRow("no file") << 2 << 3 << -1 << true << 0 << 3 << true << 3;
        // The file holds version 2 and version 3 is wanted, so the server is asked; it knows no
        // user 99, and the old file has to survive the error.
        QTest::newRow("failure: the file as it was")
            << 99 << 3 << 2 << true << int(Code::USER_NOT_FOUND) << 0 << false << -2;
    }

    void cacheByObject()
    {
        QFETCH(int, id);
        QFETCH(int, wanted);
        QFETCH(int, fileVersion);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(int, version);
        QFETCH(bool, bobsPicture);
        QFETCH(int, fileAfter);
        // Differs from Bob's blue picture, so the data tells whether the file or the server
        // answered.
        const QByteArray cached = TestImages::png(Qt::green, 12);
        if (fileVersion >= 0)
            writeCache(QStringLiteral("USER"), id, fileVersion, cached);
        // Taken before the command runs, for the byte by byte comparison in rows with fileAfter
        // -2.
        const QByteArray before = readFile(cacheFile(QStringLiteral("USER"), id));
        const int requests = getAvatarRequests();

        TestObject object(KObject::USER, id, wanted);
        KCmdGetAvatar command;
        QVERIFY(command.isLowPriority());
        QVERIFY(run(command, [&] { command.getAvatar(&object); }));
        QCOMPARE(int(command.status()), status);
        QCOMPARE(command.version(), version);
        // The server's log may lag behind the answer, so the count is retried until it fits.
        QTRY_COMPARE(getAvatarRequests(), requests + (posted ? 1 : 0));
        if (status != 0) {
            // After a failure the gender is -1, and no data or format may be left to be taken for
            // a picture.
            QCOMPARE(command.gender(), -1);
            QVERIFY(command.data().isEmpty());
            QVERIFY(command.format().isEmpty());
        } else {
            QCOMPARE(command.data(), bobsPicture ? mBobPicture : cached);
            QCOMPARE(command.format(), QByteArray("png"));
        }
        if (fileAfter == -2) {
            QCOMPARE(readFile(cacheFile(QStringLiteral("USER"), id)), before);
        } else {
            // The answer itself, renamed, without status, name and gender.
            QCOMPARE(
                cacheShape(cacheFile(QStringLiteral("USER"), id)),
                QStringList({"avatar", "id=2", QStringLiteral("version=%1").arg(fileAfter), "format=png", "data"}));
            // The parsed shape says nothing of white space; this checks that the id stands on a
            // line of its own, indented by two spaces.
            QVERIFY(readFile(cacheFile(QStringLiteral("USER"), id)).contains("\n  <id>2</id>\n"));
        }
    }

    void cacheByNameAndById()
    {
        // By name: the answer's spelling and id name the file.
        KCmdGetAvatar command;
        // The same command object serves the three requests of this test in turn, so results of
        // one must not show up in the next.
        QVERIFY(run(command, [&] { command.startCommand(QStringLiteral("BOB")); }));
        QCOMPARE(command.status(), Code::OK);
        QCOMPARE(command.userName(), QStringLiteral("bob"));
        QCOMPARE(command.id(), 2);
        QCOMPARE(command.version(), 3);
        QCOMPARE(command.data(), mBobPicture);
        QVERIFY(QFile::exists(cacheFile(QStringLiteral("USER"), 2)));

        // By id and kind, always asked: alice has no picture, cached as version 0 without data.
        writeCache(QStringLiteral("USER"), 1, 0, QByteArray());
        // The file just written has format and data elements, though its version already matches
        // the server's. A request must go out all the same.
        const int requests = getAvatarRequests();
        QVERIFY(run(command, [&] { command.getAvatar(1, KObject::USER); }));
        QCOMPARE(command.status(), Code::OK);
        QCOMPARE(command.version(), 0);
        QVERIFY(command.data().isEmpty());
        QVERIFY(command.format().isEmpty());
        QTRY_COMPARE(getAvatarRequests(), requests + 1);
        // No format and data any more: the answer has replaced the file written above.
        QCOMPARE(cacheShape(cacheFile(QStringLiteral("USER"), 1)), QStringList({"avatar", "id=1", "version=0"}));

        // Wanted version 0 by object: the built-in picture of the gender, nothing asked.
        TestObject object(KObject::USER, 1, 0);
        QVERIFY(run(command, [&] { command.getAvatar(&object); }));
        QCOMPARE(command.status(), Code::OK);
        QCOMPARE(command.data(), KUser::defaultAvatar(GenderUnknown));
        QCOMPARE(command.format(), QByteArray("png"));
        // Still the one request from before: version 0 is settled without the server.
        QCOMPARE(getAvatarRequests(), requests + 1);
    }

    // A picture above the client's bound is no picture, and is not cached.
    void oversizedAnswerIsNoPicture()
    {
        ScriptedHttpServer scripted;
        QVERIFY(scripted.listen());
        // The decoded picture is ten bytes over the bound, while the rest of the answer is in
        // order.
        scripted.answerWith(ScriptedHttpServer::statusAnswer(
            "OK",
            "<name>bob</name><id>2</id><version>5</version><format>png</format><data>"
                + QByteArray(KCmdGetAvatar::MaxPictureBytes + 10, 'x').toBase64() + "</data>"));
        QSettings().setValue(QStringLiteral("Network/CommandServer"), scripted.url());
        KCmdGetAvatar command;
        QVERIFY(run(command, [&] { command.getAvatar(2, KObject::USER); }));
        // Set back before the checks, because a failed check leaves the function and the next
        // tests need the launched server.
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        // The answer still counts as a success and its version is taken; only the picture is
        // dropped.
        QCOMPARE(command.status(), Code::OK);
        QCOMPARE(command.version(), 5);
        QVERIFY(command.data().isEmpty());
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("USER"), 2)));
    }

    // A user downloads its picture once; the download goes with the user.
    void userDownloadsItsPicture()
    {
        KUser *bob = network()->users()->userById(2);
        QSignalSpy changed(bob, &KObject::avatarDataChanged);
        bool pending = false;
        // The first call starts the download and reports it as pending. The tests above used their
        // own commands and objects, so this user has no picture yet.
        bob->avatarData(&pending);
        QVERIFY(pending);
        QVERIFY(bob->avatarDownload());
        QVERIFY(changed.wait(TestWait::ceiling()));
        // Now the bytes come from the user itself, and pending turns false.
        QCOMPARE(bob->avatarData(&pending), mBobPicture);
        QVERIFY(!pending);
        QCOMPARE(bob->avatarFormat(), QStringLiteral("png"));
        QCOMPARE(bob->avatarPixmap().size(), QSize(81, 81));
    }

    // A server that keeps naming another version is asked once more, then the user is
    // queued for a refresh and the download is not started again for that version.
    void anotherVersionAskedOnceMore()
    {
        KUser *bob = network()->users()->userById(2);
        const int requests = getAvatarRequests();
        QSignalSpy changed(bob, &KObject::avatarDataChanged);
        // The server still has version 3, so its answers cannot match the 7 wanted here.
        bob->setAvatarVersion(7);
        // A change told by setting the version must not be mistaken for the end of the download.
        changed.clear();
        bool pending = false;
        bob->avatarData(&pending);
        QVERIFY(pending);
        QVERIFY(changed.wait(TestWait::ceiling()));
        // Two requests: the first one, and the one repeat after the answer named version 3 instead
        // of 7.
        QTRY_COMPARE(getAvatarRequests(), requests + 2);
        QVERIFY(network()->updater()->recentlyQueued().contains(qMakePair(qint32(KObject::USER), qint32(2))));
        for (int i = 0; i < 5; ++i) {
            bob->avatarData(&pending);
            QVERIFY(!pending);
        }
        // An unwanted request would need a moment to reach the log; comparing at once could miss
        // it.
        QTest::qWait(200);
        QCOMPARE(getAvatarRequests(), requests + 2);
        // Back to the server's version, which the next test starts from.
        bob->setAvatarVersion(3);
    }

    // A failed download waits out a back-off that doubles before the same version is
    // asked again: a view that keeps asking for the picture does not make requests.
    void failureBacksOff()
    {
        // A refresh of Bob still on its way from the real server would bring his own
        // avatar version in the middle, which is another picture to ask for at once.
        KNetworkUpdate *updater = network()->updater();
        // Both conditions are needed: an empty queue says nothing of a request already on its way.
        QTRY_VERIFY_WITH_TIMEOUT(updater->queue().isEmpty() && !updater->isRequesting(), TestWait::ceiling());
        ScriptedHttpServer failing;
        QVERIFY(failing.listen());
        failing.setScript([](const ScriptedHttpServer::Request &) {
            ScriptedHttpServer::Reply reply;
            reply.status = 500;
            return reply;
        });
        QSettings().setValue(QStringLiteral("Network/CommandServer"), failing.url());
        KUser *bob = network()->users()->userById(2);
        bob->setAvatarVersion(8);
        // Asks as a view would and tells whether a download is now running; false means that the
        // back-off holds it back.
        const auto ask = [bob] {
            bool pending = false;
            bob->avatarData(&pending);
            return pending;
        };
        // The refresher may ask this server too: only the avatar requests count.
        const auto asked = [&failing] {
            int n = 0;
            for (const auto &request : failing.requests())
                n += request.path.contains("getavatar") ? 1 : 0;
            return n;
        };
        // Runs one whole failed download, from the request to its end. The checks inside leave
        // only the lambda, not the test.
        const auto failOnce = [&] {
            QSignalSpy changed(bob, &KObject::avatarDataChanged);
            // Must come first: this call creates the download that the spy below is attached to.
            QVERIFY(ask());
            // The user takes the command's end first (it was connected first): once this spy
            // sees it, the back-off is set. Another change of the user may be told earlier.
            QSignalSpy done(bob->avatarDownload(), &KServerCommand::done);
            QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), TestWait::ceiling());
            // An HTTP status of 500 ends as a server that does not respond.
            QCOMPARE(bob->avatarDownload()->status(), Code::DOES_NOT_RESPOND);
            QVERIFY(!changed.isEmpty());
        };
        failOnce();
        QCOMPARE(asked(), 1);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(!ask(), qPrintable(QStringLiteral("version %1, asked %2").arg(bob->avatarVersion()).arg(asked())));
        // The first back-off is 60 s. The clock is moved instead of waiting: 59 s is just short of
        // it, and the 2 s below make 61 s, just past it.
        mClockShiftMs += 59000;
        QVERIFY(!ask());
        mClockShiftMs += 2000;
        failOnce();
        QCOMPARE(asked(), 2);
        // Doubled: 60 s more is not enough.
        mClockShiftMs += 61000;
        QVERIFY(!ask());
        // 61 + 60 = 121 s since the second failure, past the doubled back-off of 120 s.
        mClockShiftMs += 60000;
        failOnce();
        QCOMPARE(asked(), 3);
        // Another version is another picture: asked at once.
        bob->setAvatarVersion(3);
        // The launched server has to be back before asking, as version 3 is to be had only there.
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSignalSpy changed(bob, &KObject::avatarDataChanged);
        QVERIFY(ask());
        QVERIFY(changed.wait(TestWait::ceiling()));
        QCOMPARE(bob->avatarData(), mBobPicture);
    }

    // What an upload sends: the thumbnail, and the picture as it is or made smaller.
    void putAvatarPictures_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("viaFile");
        // False means that no request goes out; the columns after this one are then not looked at.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<QSize>("dataSize");
        QTest::addColumn<QImage>("thumbnail");

        const QImage big = photo(QSize(1200, 600));
        const QByteArray jpeg = TestImages::encode(big, "JPEG", 95);
        // Scaled from the decoded JPEG, not from the painted photo, because JPEG changes the
        // pixels and the thumbnail is compared exactly. The 2:1 shape fills 162 x 81 without a
        // rest; the centre starts at (162 - 81) / 2 = 40.5, cut to 40.
        const QImage bigScaled = decodeRaw(jpeg).scaled(162, 81, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The centre of the photo scaled to 162 x 81.
        QTest::newRow("1200 x 600 JPEG") << jpeg << true << true << QByteArray("png") << false << QSize(162, 81)
                                         << bigScaled.copy(40, 0, 81, 81);

        const QImage wide = TestImages::noise(QSize(100, 50), 3);
        // Padding adds bytes without changing the pixels, so size in bytes and size in pixels can
        // be tested apart. The thumbnail is enlarged here: 100 x 50 becomes 162 x 81.
        const QByteArray png40k = TestImages::padPng(TestImages::encode(wide, "PNG"), 40000);
        const QImage wideScaled = decodeRaw(png40k).scaled(162, 81, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QTest::newRow("40 KB PNG unchanged")
            << png40k << false << true << QByteArray("png") << true << QSize(100, 50) << wideScaled.copy(40, 0, 81, 81);

        const QImage square = TestImages::noise(QSize(60, 60), 5);
        const QByteArray squarePng = TestImages::encode(square, "PNG");
        const QImage squareScaled = decodeRaw(squarePng).scaled(81, 81, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // This row and the next stand on the two sides of the limit: 81,920 bytes are redrawn, one
        // byte less goes out as it is. Smaller means bytes, since the redrawn picture grows from
        // 60 x 60 to 81 x 81.
        QTest::newRow("81,920 bytes: made smaller") << TestImages::padPng(squarePng, 81920) << false << true
                                                    << QByteArray("png") << false << QSize(81, 81) << squareScaled;
        QTest::newRow("81,919 bytes: unchanged") << TestImages::padPng(squarePng, 81919) << false << true
                                                 << QByteArray("png") << true << QSize(60, 60) << squareScaled;
        // A square is drawn at (0, 0), covering the whole thumbnail.
        QTest::newRow("small square") << squarePng << false << true << QByteArray("png") << true << QSize(60, 60)
                                      << squareScaled;

        // The thumbnail expected from the animation: its first frame, plain red.
        QImage red(81, 81, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        QTest::newRow("animated GIF of 50 KB: unchanged, first frame")
            << TestImages::animatedGif(QSize(100, 100), 2, 50000) << true << true << QByteArray("gif") << true
            << QSize(100, 100) << red;
        // Over the limit an animation is not redrawn like the padded PNG above; nothing is sent at
        // all.
        QTest::newRow("animated GIF of 100 KB: not sent")
            << TestImages::animatedGif(QSize(100, 100), 2, 100000) << false << false << QByteArray() << false << QSize()
            << QImage();
        QTest::newRow("not a picture") << QByteArray("hello, this is no picture") << true << false << QByteArray()
                                       << false << QSize() << QImage();
        QTest::newRow("no bytes") << QByteArray() << false << false << QByteArray() << false << QSize() << QImage();
    }

    void putAvatarPictures()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, viaFile);
        QFETCH(bool, sent);
        QFETCH(QByteArray, format);
        QFETCH(bool, unchanged);
        QFETCH(QSize, dataSize);
        QFETCH(QImage, thumbnail);
        // The weight of the JPEG depends on the encoder. Below the limit it would be sent
        // unchanged, and this row would no longer test the scaling.
        if (QByteArray(QTest::currentDataTag()).startsWith("1200"))
            QVERIFY2(source.size() >= KCmdPutAvatar::MaxDataBytes, "the photo must be a large one");
        ScriptedHttpServer scripted;
        QVERIFY(scripted.listen());
        QSettings().setValue(QStringLiteral("Network/CommandServer"), scripted.url());
        TestObject object(KObject::USER, 1, 0);
        KCmdPutAvatar command;
        QVERIFY(!command.isLowPriority());
        // Declared outside the branch, since the file is deleted with this object and must last
        // until the command is done.
        QTemporaryFile file;
        QSignalSpy done(&command, &KServerCommand::done);
        if (viaFile) {
            QVERIFY(file.open());
            file.write(source);
            // Closing writes out the buffer; the command opens the file by its name.
            file.close();
            command.putAvatar(&object, file.fileName());
        } else {
            command.putAvatar(&object, source);
        }
        QVERIFY(done.wait(TestWait::ceiling()));
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        if (!sent) {
            // A picture that is refused locally still ends with done(), but the status stays at
            // its initial value, as no server was asked.
            QCOMPARE(command.status(), Code::INITIALIZED);
            QVERIFY(scripted.requests().isEmpty());
            return;
        }
        QCOMPARE(command.status(), Code::OK);
        QCOMPARE(scripted.requests().size(), 1);
        const QByteArray body = scripted.requests().first().body;
        QCOMPARE(formValue(body, "format"), format);
        // formValue() has undone the percent-encoding; what is left is base64.
        const QByteArray data = QByteArray::fromBase64(formValue(body, "data"));
        if (unchanged)
            QCOMPARE(data, source);
        else
            QVERIFY(data != source);
        QCOMPARE(decode(data).size(), dataSize);
        const QByteArray thumbnailBytes = QByteArray::fromBase64(formValue(body, "thumbnail"));
        // The thumbnail is a PNG whatever the source was, also for JPEG and GIF.
        QVERIFY(thumbnailBytes.startsWith("\x89PNG"));
        QCOMPARE(decode(thumbnailBytes), thumbnail.convertToFormat(QImage::Format_ARGB32));
    }

    // The five parameters of an upload after the common ones, byte for byte.
    void putAvatarForm()
    {
        ScriptedHttpServer scripted;
        QVERIFY(scripted.listen());
        QSettings().setValue(QStringLiteral("Network/CommandServer"), scripted.url());
        const QByteArray source = TestImages::png(Qt::red, 20);
        // A group this time, so that the type in the form is seen to follow the object's kind.
        TestObject group(KObject::GROUP, 12, 0);
        KCmdPutAvatar command;
        QSignalSpy done(&command, &KServerCommand::done);
        command.putAvatar(&group, source);
        QVERIFY(done.wait(TestWait::ceiling()));
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QCOMPARE(scripted.requests().first().path, QByteArray("/commands/cmd_putavatar.php"));
        const QByteArray body = scripted.requests().first().body;
        QByteArrayList keys;
        for (const auto &pair : formPairs(body))
            keys << pair.first;
        // Id and type come before the common parameters, the picture's three after them.
        QCOMPARE(keys, QByteArrayList({"id", "type", "ver", "lg", "branding", "sid", "format", "data", "thumbnail"}));
        QVERIFY2(body.startsWith("id=12&type=GROUP&ver="), body.constData());
        const qsizetype format = body.indexOf("&format=");
        const QByteArray tail = body.mid(format);
        // Base64 uses plus, slash and equals signs, which must be percent-encoded in a form: an
        // equals sign goes out as %3D.
        const QByteArray expected = "&format=png&data=" + source.toBase64().toPercentEncoding() + "&thumbnail=";
        QVERIFY2(tail.startsWith(expected), tail.left(80).constData());
        // The thumbnail's bytes depend on the PNG encoder, so only its size is compared here.
        QCOMPARE(decode(QByteArray::fromBase64(formValue(body, "thumbnail"))).size(), QSize(81, 81));
    }
};

int main(int argc, char **argv)
{
    // The application comes first because pixmaps and the event loop need it. Locals are destroyed
    // in reverse order, so the test goes before the services it uses, and these go before the
    // application.
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KCmdAvatar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kcmdavatar.moc"
