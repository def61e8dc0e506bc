#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/kactionid.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/knetworkserver.h"
#include "platform/kplayerlauncher.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "testprompts.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktraffichttpupload.h"
#include "transfers/ktrafficitemproxymodel.h"
#include "transfers/ui/wtraffics.h"
#include "widgets/wtoolbar.h"
#include "widgets/wtreeview.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <functional>

namespace {

// What curl read: its exit code, the status and header lines of the last answer, the body.
struct Fetched
{
    // Stays -1 with status 0 when curl could not be started or crashed, so a failed run can't pass
    // for an HTTP answer.
    int exitCode = -1;
    int status = 0;
    // Holds the heads of all the answers curl met in one run, one after the other, not just the
    // last one.
    QByteArray head;
    QByteArray body;

    // The value of the first line with this name, compared without regard to case. Status lines
    // hold no colon before a name and are passed over; trimming also takes off the carriage return
    // that ends each line. From "Content-Range: bytes 100-999/1000" it returns "bytes
    // 100-999/1000".
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        // A missing header compares equal to an empty one, which the rows in ranges_data use to
        // say that no Content-Range may come.
        return QByteArray();
    }
    // Tells a header that is absent from one that is there with an empty value, which header()
    // can't.
    bool has(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Test content that can be computed again wherever it is compared. i * 31 alone would repeat every
// 256 bytes; the i / 251 term shifts each later stretch, so data sent from a wrong offset shows.
// With seed 1, byte 0 is 7 and byte 256 is 8. A different seed gives different files.
QByteArray bytesOf(int size, int seed)
{
    // The bytes start out undefined; the loop below sets each of them.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed * 7 + i / 251) & 0xff);
    return data;
}

// Makes the parent directories first, since opening a file for writing doesn't create them, and
// replaces what the file held. Empty content counts as written: 0 bytes written equals size 0. The
// file is closed, and so flushed, on return, before another process reads it.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Bob, a whole client as a process, shares "Music" available from HTTP and "Private"
// not; curl and unzip meet his media server on 127.0.0.1, directly and through the
// stand-in relay. Alice, signed in in this process, plays a download from her
// transfers page: the player is handed her media server's address, which serves it.
class tst_TessaLoomMedia : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    // Built on mServer, so it has to be declared after it; members are destroyed in the opposite
    // order, the clients before their server.
    ClientLauncher mClients{mServer};
    // Holds the real folders behind Bob's shares, Music and Private.
    QTemporaryDir mShared;
    // Scratch space for curl's output, the archive, the cookie jar and Alice's download.
    QTemporaryDir mWork;
    qint64 mBobId = 0;
    ClientProcess *mBob = nullptr;
    QString mBobUrl; // "http://127.0.0.1:<port>/p/<random>/", from his runtime file
    QString mCookie; // "tlmedia_<port>=<token>", from the same file
    // The part of mCookie after the first equals sign. Tests put it into addresses to show that it
    // opens nothing there, and look for it in bodies where it must not appear.
    QString mToken;
    QString mBobSid;             // his session at the stand-in, which callers through the relay bring
    // Filled by initTestCase from the listing. /downloadobject/ takes an id, not a name.
    QMap<QString, QString> mIds; // names in Bob's "Music" → their ids

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }
    // mBobUrl without its last slash, so that targets such as "/browsesmalltraffic" can be
    // appended as they stand.
    QString bobBase() const { return mBobUrl.chopped(1); }
    // Through the relay the first path segment is Bob's id in place of the private area's random
    // path. It has no slash at the end either, so the same targets fit both bases.
    QString relayBase() const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(mServer.relayPort()).arg(mBobId); }
    // curl as the browser that signed in: the cookie goes along.
    QStringList signedIn(const QString &url) const { return {QStringLiteral("-b"), mCookie, url}; }
    // Adds the session id with "?" when the address has no query yet and with "&" when it has one,
    // as a second "?" would become part of a value.
    QString withSid(const QString &url) const
    {
        return url + (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("sid=") + mBobSid;
    }

    // The session a client holds at the stand-in, read from its store.
    QString sessionOf(qint64 userId)
    {
        // Stays empty when the store can't be opened or the user has no session; initTestCase
        // checks for that.
        QString sid;
        {
            // The inner block ends the life of both the query and the connection before
            // removeDatabase below, which Qt requires: a connection still in use when it is
            // removed gives a warning and leaks resources.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sessions"));
            db.setDatabaseName(QDir(mServer.dataDir()).filePath(QStringLiteral("tessaloom-server.sqlite")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT sid FROM sessions WHERE user = ?"));
                query.addBindValue(userId);
                if (query.exec() && query.next())
                    sid = query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sessions"));
        return sid;
    }

    // Looks in this process's runtime directory, so it finds Bob's file only because his process
    // uses the same one.
    static QString runtimeFile(qint64 userId)
    {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
            + QStringLiteral("/tessaloom/%1.media").arg(userId);
    }

    // curl on one address (always 127.0.0.1), no proxy, no configuration file. The event
    // loop turns meanwhile, as this process's own media server needs. whileReading sees
    // the body's size as it grows (curl writes it unbuffered).
    Fetched curl(const QStringList &arguments, const std::function<void(qint64)> &whileReading = {})
    {
        // Each call gets its own pair of files. If curl wrote nothing, a shared name would still
        // hold the answer of the call before, and that would be taken for the new one.
        static int n = 0;
        ++n;
        const QString head = mWork.filePath(QStringLiteral("head%1").arg(n));
        const QString body = mWork.filePath(QStringLiteral("body%1").arg(n));
        QProcess process;
        process.setProgram(QStringLiteral("curl"));
        // -q has to come first, or curl reads its configuration file all the same. -D and -o keep
        // head and body apart, -S lets errors through in spite of -s, and --max-time ends a
        // transfer that hangs, with a nonzero exit code. The caller's options and address follow.
        process.setArguments(QStringList{QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-S"),
                                         QStringLiteral("-N"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                                         QStringLiteral("--max-time"), QStringLiteral("120"), QStringLiteral("-D"),
                                         head, QStringLiteral("-o"), body}
                             + arguments);
        process.start();
        Fetched fetched;
        if (!process.waitForStarted(TestWait::ceiling()))
            return fetched;
        // Polls instead of blocking in waitForFinished. A blocking wait would stop Alice's media
        // server, which lives in this thread's event loop, and curl would wait for an answer that
        // can't come.
        TestWait::spin(
            [&] {
                if (process.state() == QProcess::NotRunning)
                    return true;
                // Called at each turn while curl runs, so a callback that acts on the size must
                // guard against acting twice. The size is 0 as long as the body file doesn't
                // exist.
                if (whileReading)
                    whileReading(QFileInfo(body).size());
                return false;
            },
            TestWait::ceiling());
        // If the spin ended at its ceiling, curl gets ten more seconds. The files are read after
        // this, when curl has written its last bytes.
        process.waitForFinished(10000);
        fetched.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        QFile headFile(head);
        if (headFile.open(QIODevice::ReadOnly))
            fetched.head = headFile.readAll();
        QFile bodyFile(body);
        if (bodyFile.open(QIODevice::ReadOnly))
            fetched.body = bodyFile.readAll();
        // The last status line: curl writes every answer's head it met.
        for (const QByteArray &line : fetched.head.split('\n')) {
            // Later lines overwrite earlier ones, so the last answer's status stays. "HTTP/1.1 206
            // Partial Content" split at blanks gives 206 at index 1; a line without a second word
            // gives 0.
            if (line.startsWith("HTTP/"))
                fetched.status = line.trimmed().split(' ').value(1).toInt();
        }
        // Only a warning, with curl's own message. An HTTP error such as 404 doesn't come here,
        // since without -f curl ends with 0 after it; tests compare exitCode themselves where it
        // matters.
        if (fetched.exitCode != 0)
            qWarning() << "curl" << arguments << "ended with" << fetched.exitCode << process.readAllStandardError();
        return fetched;
    }

    // unzip on a file: its exit code and what it printed.
    static int unzip(const QStringList &arguments, QByteArray *output)
    {
        // Blocking is fine here, unlike in curl(): unzip reads a file on disk and needs nothing
        // from this process. It returns -1 when unzip can't be started, crashes or takes over a
        // minute. Output joins what went to standard output and standard error, so comparing it
        // with a file's bytes also shows that no message was printed.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Names marked UTF-8 are printed as such.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("unzip"), arguments);
        if (!process.waitForFinished(60000))
            return -1;
        *output = process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Lays out Bob's settings, his two folder definitions and the shared files in the directories
    // of his own client. It needs mBobId and the relay's port, so it can run only after the
    // account is made and the server started. It returns false at the first file that can't be
    // written.
    bool prepareBob(ClientProcess &client)
    {
        // His tunnel goes to the stand-in relay.
        {
            // The block matters: QSettings is sure to have written its file once the object is
            // destroyed.
            QSettings settings(client.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Network/TunnelPort"), mServer.relayPort());
        }
        const QString definitions =
            client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(mBobId);
        // The two definitions differ in name, source and the availablefromhttp flag. The path is
        // escaped because a character such as & would break the XML.
        const auto definition = [&](const QString &name, bool http) {
            return write(definitions + u'/' + name + QStringLiteral(".xml"),
                         QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>"
                                        "<forallgroups>1</forallgroups><availablefromhttp>%3</availablefromhttp>"
                                        "</sharedfolder>")
                             .arg(name, QString(mShared.path() + u'/' + name).toHtmlEscaped())
                             .arg(http ? 1 : 0)
                             .toUtf8());
        };
        const QString music = mShared.path() + QStringLiteral("/Music/");
        // Music holds four entries at its top level: f1000.bin, empty.bin, Live and Été.
        // initTestCase waits for exactly four ids and zippedFolderPassesUnzip expects exactly
        // these four files, so adding one here means changing both. The accented names are there
        // to test UTF-8.
        return definition(QStringLiteral("Music"), true) && definition(QStringLiteral("Private"), false)
            && write(music + QStringLiteral("f1000.bin"), bytesOf(1000, 1))
            && write(music + QStringLiteral("empty.bin"), QByteArray())
            && write(music + QStringLiteral("Live/track01.mp3"), bytesOf(300000, 2))
            && write(music + QStringLiteral("Été/naïve.txt"), QByteArray("naïve\n"))
            && write(mShared.path() + QStringLiteral("/Private/secret.txt"), QByteArray("secret"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mShared.isValid() && mWork.isValid());
        // curl and unzip are run by name; checked here, a missing one shows as such and not as
        // failed requests later.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty());
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty());
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        mBobId = mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
        QVERIFY(mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        // Asked for before the start; the port is read once the server runs.
        mServer.setRelay(true);
        QVERIFY(mServer.start());
        QVERIFY(mServer.relayPort() > 0);
        QString why;
        // Comes after mBobId and the relay's port are known, as prepareBob writes both into Bob's
        // files.
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why,
                                        [this](ClientProcess &client) { return prepareBob(client); });
        QVERIFY2(mBob, qPrintable(why));
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        SignedInHere::useServer(mServer);
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), mServer.relayPort());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());

        // His signed-in network wrote the start page's address, for him alone to read.
        const QString file = runtimeFile(mBobId);
        QVERIFY2(TestWait::spin([&] { return QFileInfo::exists(file); }, TestWait::ceiling()), logs().constData());
        // The owner's read and write bits are masked out and what remains must be nothing: no
        // right for the group or for others, and no execute bit.
        QCOMPARE(QFile::permissions(file)
                     & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
        QFile runtime(file);
        QVERIFY(runtime.open(QIODevice::ReadOnly));
        // Two lines exactly: the address first, then the cookie.
        const QStringList lines = QString::fromUtf8(runtime.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        mBobUrl = lines.at(0);
        const QUrl url(mBobUrl);
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.port(), int(mBob->port));
        // The private area's path, random for this run.
        QVERIFY2(QRegularExpression(QStringLiteral("^/p/[0-9a-f]{32}/$")).match(url.path()).hasMatch(),
                 qPrintable(url.path()));
        QVERIFY(!url.hasQuery());
        mCookie = lines.at(1);
        QVERIFY(mCookie.startsWith(QStringLiteral("tlmedia_%1=").arg(mBob->port)));
        mToken = mCookie.section(u'=', 1);
        QCOMPARE(mToken.size(), 32);
        // Read only now, as the session exists once Bob has signed in.
        mBobSid = sessionOf(mBobId);
        QVERIFY(!mBobSid.isEmpty());

        // His folder's listing gives the ids the other requests name; his first scan of
        // the folder may still be running.
        QVERIFY2(TestWait::spin(
                     [&] {
                         // Asks again until the listing is complete. A refusal or a body that
                         // isn't XML counts as not ready yet. Entries seen before are inserted
                         // again under the same name, so the map doesn't grow by asking twice.
                         const Fetched listing =
                             curl(signedIn(bobBase() + QStringLiteral("/browsedirectory/bob/Music")));
                         QDomDocument doc;
                         if (listing.status != 200 || !doc.setContent(listing.body))
                             return false;
                         const QDomNodeList items = doc.elementsByTagName(QStringLiteral("item"));
                         for (int i = 0; i < items.size(); ++i) {
                             const QDomElement item = items.at(i).toElement();
                             mIds.insert(item.firstChildElement(QStringLiteral("name")).text(),
                                         item.firstChildElement(QStringLiteral("id")).text());
                         }
                         // The directories Live and Été count as well as the two files; what is
                         // inside them isn't in this listing.
                         return mIds.size() == 4;
                     },
                     TestWait::ceiling()),
                 logs().constData());
        QVERIFY(mIds.contains(QStringLiteral("f1000.bin")) && mIds.contains(QStringLiteral("Été")));
        // His tunnel to the relay may still be on its way.
        QVERIFY2(TestWait::spin([&] { return curl({withSid(relayBase() + u'/')}).status == 200; }, TestWait::ceiling()),
                 logs().constData());
    }

    // Bob has to quit by himself before the file is looked for, since its removal is part of what
    // is tested; killAll comes after that. mBob is still null when initTestCase stopped before he
    // was started, and QtTest runs this slot even then.
    void cleanupTestCase()
    {
        QVERIFY(SignedInHere::close());
        if (mBob)
            QVERIFY2(mBob->quit(), logs().constData());
        // The address goes with the network that served it.
        QVERIFY(!QFileInfo::exists(runtimeFile(mBobId)));
        mClients.killAll();
    }

    // Rows for access(). Each target is appended to the private area's address, so a row without
    // the cookie fails for want of the cookie alone, the path being right.
    void access_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("signedIn");  // the browser's cookie goes along
        QTest::addColumn<QString>("target"); // TOKEN stands for the token
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: not looked at

        QTest::newRow("start page") << QStringList() << true << QStringLiteral("/") << 200 << QByteArray();
        QTest::newRow("no cookie") << QStringList() << false << QStringLiteral("/") << 401
                                   << QByteArray("Access denied");
        QTest::newRow("the token in the address")
            << QStringList() << false << QStringLiteral("/?t=TOKEN") << 401 << QByteArray("Access denied");
        // The cookie goes along and is right, so the 401 comes from the Host header alone.
        QTest::newRow("a wrong Host") << QStringList{QStringLiteral("-H"), QStringLiteral("Host: example.org")} << true
                                      << QStringLiteral("/") << 401 << QByteArray("Access denied");
        QTest::newRow("the session id is not the token")
            << QStringList() << false << QStringLiteral("/?sid=TOKEN") << 401 << QByteArray("Access denied");
        // A 404 and not a 401: the cookie was accepted and the request failed afterwards.
        QTest::newRow("avatar without a name")
            << QStringList() << true << QStringLiteral("/getavatar") << 404 << QByteArray("Not Found");
        QTest::newRow("DELETE") << QStringList{QStringLiteral("-X"), QStringLiteral("DELETE")} << true
                                << QStringLiteral("/") << 405 << QByteArray();
        // An empty -d makes curl send a POST with an empty body.
        QTest::newRow("POST of the summary") << QStringList{QStringLiteral("-d"), QString()} << true
                                             << QStringLiteral("/browsesmalltraffic") << 200 << QByteArray();
        // The answer repeats the request line. PRIV stands for the private area's path without its
        // last slash, which access() fills in because it differs from run to run.
        QTest::newRow("TRACE") << QStringList{QStringLiteral("-X"), QStringLiteral("TRACE")} << true
                               << QStringLiteral("/x") << 200 << QByteArray("TRACE PRIV/x HTTP/1.1\r\n");
        QTest::newRow("HTTP/1.0") << QStringList{QStringLiteral("--http1.0")} << true << QStringLiteral("/") << 505
                                  << QByteArray();
        // With his cookie Bob sees this folder too. Through the relay the same listing is answered
        // with 404, as a row of relayed_data checks.
        QTest::newRow("a closed folder") << QStringList() << true << QStringLiteral("/browsedirectory/bob/Private")
                                         << 200 << QByteArray();
    }

    // The access and error table, curl against the whole client.
    void access()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, signedIn);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString url = bobBase() + QString(target).replace(QLatin1String("TOKEN"), mToken);
        // The fetched flag hides the method of the same name, hence this->.
        const Fetched fetched = curl(options + (signedIn ? this->signedIn(url) : QStringList{url}));
        QCOMPARE(fetched.exitCode, 0);
        // Refusals are complete HTTP answers too, so curl must have ended with 0 for each row
        // before the status says anything.
        QCOMPARE(fetched.status, status);
        if (!body.isEmpty())
            QVERIFY2(fetched.body.startsWith(body.replace("TOKEN", mToken.toLatin1())
                                                 .replace("PRIV", QUrl(mBobUrl).path().chopped(1).toLatin1())),
                     fetched.body.left(200).constData());
        if (status == 405)
            QCOMPARE(fetched.header("Allow"), QByteArray("GET, HEAD, TRACE"));
        // Nothing is sniffed, and only the start page runs a script.
        QCOMPARE(fetched.header("X-Content-Type-Options"), QByteArray("nosniff"));
        // Both the target and the status count: a refused request for "/" gets the sandbox like
        // the other answers, and just the start page really delivered goes without it.
        QCOMPARE(fetched.header("Content-Security-Policy"),
                 status == 200 && target == QLatin1String("/") ? QByteArray("frame-ancestors 'none'")
                                                               : QByteArray("sandbox"));
        if (status == 200 && target == QLatin1String("/")) {
            // The browser's cookie is renewed; the page's addresses hold no secret.
            QVERIFY(fetched.header("Set-Cookie").startsWith(QByteArray(mCookie.toLatin1() + ';')));
            QVERIFY(!fetched.body.contains(mToken.toLatin1()));
        }
        // The central session never shows.
        QVERIFY(!fetched.head.contains("sid"));
    }

    // HEAD gives the start page's length without it; the cookie stands for the token.
    void headAndCookie()
    {
        // With -I curl sends HEAD. The length announced here is compared with the size of the body
        // that a GET for the same address brings.
        const Fetched head = curl(QStringList{QStringLiteral("-I")} + signedIn(bobBase() + u'/'));
        QCOMPARE(head.status, 200);
        QVERIFY(head.header("content-length").toLongLong() > 0);
        const Fetched page = curl(signedIn(bobBase() + u'/'));
        QCOMPARE(page.body.size(), head.header("content-length").toLongLong());

        // The same address twice, with and without the cookie: the random path by itself doesn't
        // open it.
        QCOMPARE(curl(signedIn(bobBase() + QStringLiteral("/browsesmalltraffic"))).status, 200);
        QCOMPARE(curl({bobBase() + QStringLiteral("/browsesmalltraffic")}).status, 401);
    }

    // Rows for ranges(). The file has 1000 bytes, numbered 0 to 999, and both ends of a range
    // count.
    void ranges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("range"); // curl's -r; empty: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<qint64>("from");   // the body is the file from here
        QTest::addColumn<qint64>("length"); // this many bytes

        // From 100 to 999 makes 900 bytes.
        QTest::newRow("100-") << "f1000.bin"
                              << "100-" << 206 << QByteArray("bytes 100-999/1000") << qint64(100) << qint64(900);
        // The last byte is 999, so a range from 1000 begins past the end: 416, no body, and the
        // real size in Content-Range.
        QTest::newRow("1000-") << "f1000.bin"
                               << "1000-" << 416 << QByteArray("bytes */1000") << qint64(0) << qint64(0);
        // The server answers a suffix range with the whole file and status 200, so no
        // Content-Range may come and all 1000 bytes are expected.
        QTest::newRow("a suffix, whole") << "f1000.bin"
                                         << "-500" << 200 << QByteArray() << qint64(0) << qint64(1000);
        QTest::newRow("no range") << "f1000.bin" << QString() << 200 << QByteArray() << qint64(0) << qint64(1000);
        QTest::newRow("an empty file") << "empty.bin" << QString() << 200 << QByteArray() << qint64(0) << qint64(0);
    }

    void ranges()
    {
        QFETCH(QString, name);
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        QStringList options;
        if (!range.isEmpty())
            options << QStringLiteral("-r") << range;
        const Fetched fetched =
            curl(options + signedIn(bobBase() + QStringLiteral("/downloadobject/") + mIds.value(name)));
        // One set of checks serves all rows. The expected body is cut out of the recomputed file:
        // for "100-" that is mid(100, 900), for the 416 row mid(0, 0), which is empty, and
        // empty.bin is compared with an empty array.
        QCOMPARE(fetched.exitCode, 0);
        QCOMPARE(fetched.status, status);
        QCOMPARE(fetched.header("Content-Range"), contentRange);
        QCOMPARE(fetched.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(fetched.header("content-length").toLongLong(), length);
        QCOMPARE(fetched.body,
                 (name == QLatin1String("f1000.bin") ? bytesOf(1000, 1) : QByteArray()).mid(from, length));
        // The file name is expected in both forms, plain and UTF-8. The names in this table are
        // plain ASCII and look the same in both.
        if (status != 416)
            QCOMPARE(fetched.header("Content-Disposition"),
                     QByteArray("attachment; filename=\"") + name.toLatin1() + "\"; filename*=UTF-8''"
                         + name.toLatin1());
        // A listing ignores a range.
        const Fetched listing = curl(QStringList{QStringLiteral("-r"), QStringLiteral("100-")}
                                     + signedIn(bobBase() + QStringLiteral("/browsedirectory/bob/Music")));
        QCOMPARE(listing.status, 200);
    }

    // The folder zipped on the fly passes unzip's test, names in UTF-8 included; a
    // caller through the relay gets the same archive.
    void zippedFolderPassesUnzip()
    {
        const Fetched direct = curl(signedIn(bobBase() + QStringLiteral("/downloaddirectory/bob/Music.zip")));
        QCOMPARE(direct.exitCode, 0);
        QCOMPARE(direct.status, 200);
        QCOMPARE(direct.header("content-type"), QByteArray("application/zip"));
        // Saved as a ZIP file under the folder's name.
        QCOMPARE(direct.header("Content-Disposition"),
                 QByteArray("attachment; filename=\"Music.zip\"; filename*=UTF-8''Music.zip"));
        // The archive is made while it is sent, yet its length is announced beforehand, so the two
        // have to agree to the byte.
        QCOMPARE(qint64(direct.body.size()), direct.header("content-length").toLongLong());
        const QString archive = mWork.filePath(QStringLiteral("Music.zip"));
        QVERIFY(write(archive, direct.body));
        QByteArray output;
        // -t unpacks each member and checks it against its checksum without writing anything.
        QCOMPARE(unzip({QStringLiteral("-t"), archive}, &output), 0);
        QVERIFY2(output.contains("No errors detected"), output.constData());
        // -Z1 prints one name a line. The list is sorted by character code, so capitals come
        // before small letters and É after both, which is the order expected below. Directories
        // get no entries of their own.
        QCOMPARE(unzip({QStringLiteral("-Z1"), archive}, &output), 0);
        QStringList names = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Live/track01.mp3"), QStringLiteral("empty.bin"),
                              QStringLiteral("f1000.bin"), QStringLiteral("Été/naïve.txt")}));
        QCOMPARE(unzip({QStringLiteral("-p"), archive, QStringLiteral("Live/track01.mp3")}, &output), 0);
        QVERIFY(output == bytesOf(300000, 2));

        const Fetched relayed = curl({withSid(relayBase() + QStringLiteral("/downloaddirectory/bob/Music.zip"))});
        QCOMPARE(relayed.status, 200);
        // Byte for byte the same, so nothing that depends on the moment or the way of the request
        // may get into the archive.
        QVERIFY(relayed.body == direct.body);
    }

    // Rows for relayed(). Unlike in access(), Bob's session id in the address is what opens the
    // door and the token opens nothing. A folder not available from HTTP gives 404 even with the
    // session, listed or zipped, and so do his transfers.
    void relayed_data()
    {
        QTest::addColumn<QString>("target"); // SID stands for his session, TOKEN for the run's token
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // its start; empty: not looked at

        QTest::newRow("start page") << QStringLiteral("/?sid=SID") << QString() << 200 << QByteArray();
        QTest::newRow("nothing") << QStringLiteral("/browsedirectory/bob/Music") << QString() << 401
                                 << QByteArray("Access denied");
        QTest::newRow("the run's token") << QStringLiteral("/browsedirectory/bob/Music?t=TOKEN") << QString() << 401
                                         << QByteArray("Access denied");
        QTest::newRow("an open folder") << QStringLiteral("/browsedirectory/bob/Music?sid=SID") << QString() << 200
                                        << QByteArray("<?xml");
        QTest::newRow("a closed folder") << QStringLiteral("/browsedirectory/bob/Private?sid=SID") << QString() << 404
                                         << QByteArray();
        QTest::newRow("it zipped") << QStringLiteral("/downloaddirectory/bob/Private.zip?sid=SID") << QString() << 404
                                   << QByteArray();
        // F1000 is replaced by the file's id. The expected start is the 900 bytes from offset 100
        // on.
        QTest::newRow("a range") << QStringLiteral("/downloadobject/F1000?sid=SID") << QStringLiteral("100-") << 206
                                 << bytesOf(1000, 1).mid(100);
        QTest::newRow("his transfers") << QStringLiteral("/browsetraffic?sid=SID") << QString() << 404 << QByteArray();
        QTest::newRow("his transfers summed up")
            << QStringLiteral("/browsesmalltraffic?sid=SID") << QString() << 404 << QByteArray();
    }

    // A browser elsewhere, through the stand-in relay: the session id (never a cookie)
    // and only the folders available from HTTP.
    void relayed()
    {
        QFETCH(QString, target);
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QStringList options;
        if (!range.isEmpty())
            options << QStringLiteral("-r") << range;
        // The markers are filled in here because the session, token and ids are not the same from
        // run to run.
        target.replace(QLatin1String("SID"), mBobSid)
            .replace(QLatin1String("TOKEN"), mToken)
            .replace(QLatin1String("F1000"), mIds.value(QStringLiteral("f1000.bin")));
        const Fetched fetched = curl(options << relayBase() + target);
        QCOMPARE(fetched.exitCode, 0);
        QCOMPARE(fetched.status, status);
        if (!body.isEmpty())
            QVERIFY2(fetched.body.startsWith(body), fetched.body.left(200).constData());
        // No cookie is sent and none may come back, nor may the token show in a body.
        QVERIFY(!fetched.has("Set-Cookie"));
        QVERIFY(!fetched.body.contains(mToken.toLatin1()));
    }

    // What the Tools menu's and the tray's entry hand the desktop's browser: the plain
    // address, where a browser pairs; the window asks with the code the browser was given,
    // and on Yes that browser alone reaches the private area with its cookie.
    void privateAreaFromTheMenu()
    {
        // This is Alice's server, in this process; Bob's cookie and address play no part here.
        KMediaService *media = network()->server()->mediaServer();
        QVERIFY(media);
        const QUrl address = media->privateAreaAddress();
        QCOMPARE(address, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(network()->server()->serverPort())));
        TestPrompts prompts;
        QStringList asked;
        // Stands in for the window and says Yes at once. The code is kept to compare it with the
        // one the browser was given.
        prompts.onAskPairBrowser = [&asked](const QString &code, QObject *, std::function<void(bool)> answered) {
            asked << code;
            answered(true);
        };
        const Fetched page = curl({address.toString()});
        QCOMPARE(page.status, 200);
        // Before pairing, the address gives the page that begins a pairing, and not the private
        // start page, which is the one that calls daStart.
        QVERIFY(page.body.contains("tpStart(\"\")"));
        QVERIFY(!page.body.contains("daStart"));
        const Fetched pairing =
            curl({QStringLiteral("-X"), QStringLiteral("POST"), address.toString() + QStringLiteral("pair")});
        const QJsonObject asking = QJsonDocument::fromJson(pairing.body).object();
        QCOMPARE(asking.value(QStringLiteral("state")).toString(), QStringLiteral("asking"));
        // Exactly one question, with the same code as in the answer. The prompt may come after
        // curl has ended, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{asking.value(QStringLiteral("code")).toString()},
                                  TestWait::ceiling());
        const QString jar = mWork.filePath(QStringLiteral("browser-cookies"));
        // The secret from the first answer ties this request to its pairing; the code is only for
        // people to compare. -c saves the cookie that comes with the answer into the jar, from
        // where -b takes it below.
        const Fetched open = curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                                   QStringLiteral("X-Pairing: ") + asking.value(QStringLiteral("secret")).toString(),
                                   QStringLiteral("-c"), jar, address.toString() + QStringLiteral("pair/wait")});
        const QJsonObject opened = QJsonDocument::fromJson(open.body).object();
        QCOMPARE(opened.value(QStringLiteral("state")).toString(), QStringLiteral("open"));
        // The path begins with a slash, so the address loses its last one.
        const QString inside = address.toString().chopped(1) + opened.value(QStringLiteral("path")).toString();
        const Fetched start = curl({QStringLiteral("-b"), jar, inside});
        QCOMPARE(start.status, 200);
        QVERIFY(start.body.contains("daStart(\"alice\""));
        // Path and cookie are both needed: the private path with the jar gives 200, the private
        // path without it 401, and the plain address with the jar 401.
        QCOMPARE(curl({QStringLiteral("-b"), jar, inside + QStringLiteral("browsesmalltraffic")}).status, 200);
        QCOMPARE(curl({inside + QStringLiteral("browsesmalltraffic")}).status, 401);
        QCOMPARE(curl({QStringLiteral("-b"), jar, address.toString() + QStringLiteral("browsesmalltraffic")}).status,
                 401);
    }

    // Alice, signed in here, selects a download still arriving on her transfers page and
    // plays it: the player is handed her media server's address, which streams what
    // has arrived and shows on the page as a stream to this computer.
    void playDownloadFromTheTransfersPage()
    {
        QVERIFY(network()->isOpened());
        KNetworkTraffic *traffic = network()->traffic();
        QVERIFY(traffic);
        QStringList started;
        // Records the command line and starts nothing. The program configured below just has to be
        // an executable that exists.
        KPlayerLauncher::setLauncher([&started](const QString &program, const QStringList &arguments) {
            started << program << arguments;
            return true;
        });
        network()->settings()->setValue(QStringLiteral("Traffic/TrafficMediaPlayer"),
                                        QStandardPaths::findExecutable(QStringLiteral("true")));

        const QString local = mWork.filePath(QStringLiteral("Downloads/song.mp3"));
        QDir().mkpath(QFileInfo(local).path());
        auto *download = KTrafficDownloadFile::create(local, QStringLiteral("\\\\bob\\Music\\song.mp3"), nullptr, 40000,
                                                      QDateTime::currentDateTimeUtc(), QString(), traffic);
        const QByteArray data = bytesOf(40000, 3);
        // The first half of 40000 bytes: the download stays incomplete, with a gap from 20000 on.
        download->writeData(0, data.left(20000));

        WTraffics page;
        page.resize(900, 500);
        page.show();
        page.view()->expandAll();
        // The page's model is a tree, categories at the top and transfers below, so the row is
        // looked for by name in each category.
        QModelIndex row;
        for (int category = 0; category < page.proxy()->rowCount() && !row.isValid(); ++category) {
            const QModelIndex parent = page.proxy()->index(category, 0);
            for (int i = 0; i < page.proxy()->rowCount(parent); ++i) {
                if (page.proxy()->index(i, 0, parent).data().toString() == QLatin1String("song.mp3"))
                    row = page.proxy()->index(i, 0, parent);
            }
        }
        QVERIFY(row.isValid());
        page.view()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The actions depend on the selection, so they are brought up to date before the play
        // action is looked for.
        page.updateSelectionActions();
        QAction *play = nullptr;
        for (QAction *action : page.selectionActions()) {
            if (action->data().toInt() == ActionPlayDownload)
                play = action;
        }
        QVERIFY(play);
        QVERIFY(page.toolBar()->actions().contains(play));
        QVERIFY(play->isEnabled());
        play->trigger();
        // Two entries: the program and a single argument, the playlist's path.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, TestWait::ceiling());
        // The launcher refers to the local list started, so it is taken out once the command line
        // is in.
        KPlayerLauncher::setLauncher(nullptr);
        QCOMPARE(started.first(), QStandardPaths::findExecutable(QStringLiteral("true")));
        // The player's command line names a playlist file of Alice's alone, which holds the address.
        QVERIFY(!started.at(1).contains(QLatin1String("?s=")));
        QFile playlist(started.at(1));
        QVERIFY(playlist.open(QIODevice::ReadOnly));
        QCOMPARE(playlist.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // The address is on the third line. A shorter playlist gives an empty address, and the
        // host comparison below fails.
        const QUrl url(QString::fromUtf8(playlist.readAll().split('\n').value(2)));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.path(), QStringLiteral("/playtraffic/%1").arg(download->id()));

        // What has arrived, then the stream waits at the gap; the rest arrives, the
        // download completes under its final name and the stream goes on to its end.
        bool filled = false;
        // Set only if, at the moment the stream stands at the gap, the transfers hold an upload of
        // song.mp3 that is both a stream and to this computer.
        bool shownWhileWaiting = false;
        // Neither cookie nor session goes along: the address from the playlist is enough by
        // itself. Nothing happens until curl has written the first 20000 bytes. Then the transfers
        // are looked at, before the second half is written, because the stream may end soon after
        // it. filled keeps later turns from writing again.
        const Fetched stream = curl({url.toString()}, [&](qint64 bytes) {
            if (filled || bytes < 20000)
                return;
            filled = true;
            for (KTrafficItem *item : traffic->trafficItems()) {
                auto *http = qobject_cast<KTrafficHttpUpload *>(item);
                shownWhileWaiting = shownWhileWaiting
                    || (http && http->fileName() == QLatin1String("song.mp3") && http->isStreaming()
                        && http->isLocalClient());
            }
            download->writeData(20000, data.mid(20000));
        });
        QCOMPARE(stream.exitCode, 0);
        QCOMPARE(stream.status, 200);
        QCOMPARE(stream.header("content-type"), QByteArray("audio/mpeg"));
        // Had the stream ended at the gap or not shown on the page, one of these would be false;
        // the last comparison then proves that the two halves join without loss.
        QVERIFY(filled && shownWhileWaiting);
        QVERIFY(download->isCompleted());
        QVERIFY(QFileInfo::exists(local));
        QVERIFY(stream.body == data);
    }
};

// The application object is made first and outlives the test object, as the widgets and the event
// loop need it. qExec returns the number of failed tests, so the process ends with 0 only if none
// failed.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomMedia test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloommedia.moc"
