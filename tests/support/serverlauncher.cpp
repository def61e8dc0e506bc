/*
 * Runs the server program in two ways on one temporary data folder: short-lived commands that seed
 * it, and one long-lived process that serves it. The serving process chooses its own port, so
 * start() learns the URL and ports from the lines it prints. stop() forgets those but keeps the
 * folder, the ids and the collected log, so a later start() serves the same users at a new
 * address. The sign-in helper needs a started server, as it builds on that URL. Raw requests and
 * certificates made with openssl stand apart from this state.
 */
#include "serverlauncher.h"

#include "spin.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {
QString program()
{
    return TestPaths::binary(QStringLiteral("tessaloom-server"));
}
}

ServerLauncher::ServerLauncher() = default;

ServerLauncher::~ServerLauncher()
{
    // Ends the process before the members go, so that the server is not left working in a folder
    // being removed.
    stop();
}

int ServerLauncher::run(const QStringList &args, QByteArray *out, QByteArray *err)
{
    QProcess process;
    process.start(program(), QStringList{QStringLiteral("--data"), mDir.path()} + args);
    // This also fails when the program could not be started at all. The result is then -1 and out
    // and err stay untouched.
    if (!process.waitForFinished(TestWait::ceiling())) {
        process.kill();
        process.waitForFinished(TestWait::ceiling());
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // A crash has no meaningful exit code, so it gives -1 as well and cannot pass for success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool ServerLauncher::addUser(const QString &name, const QString &password, const QString &email)
{
    return run({QStringLiteral("adduser"), name, password, email}) == 0;
}

qint64 ServerLauncher::addUserId(const QString &name, const QString &password)
{
    QByteArray out;
    if (run({QStringLiteral("adduser"), name, password, name + QStringLiteral("@example.org")}, &out) != 0)
        return 0;
    static const QRegularExpression idLine(QStringLiteral(" id (\\d+)"));
    // Output with " id 12" gives 12. Without a match the captured text is empty and converts to 0,
    // the same value that stands for failure.
    const qint64 id = idLine.match(QString::fromUtf8(out)).captured(1).toLongLong();
    mIds.insert(name, id);
    return id;
}

bool ServerLauncher::befriend(const QString &name1, const QString &name2)
{
    return run({QStringLiteral("befriend"), name1, name2}) == 0;
}

bool ServerLauncher::seedNeighbourhood(const QString &invitation, const QString &friendsGroup)
{
    const QString alice = QStringLiteral("alice"), bob = QStringLiteral("bob"), erin = QStringLiteral("erin");
    // The order of these calls matters, since tests rely on the ids that follow from it in a fresh
    // folder. Each && stops the seeding at the first command that fails, so later users never take
    // the id of a missing one.
    bool ok = addUser(alice, QStringLiteral("secret1"), QStringLiteral("alice@example.org"))
        && addUser(bob, QStringLiteral("secret2"), QStringLiteral("bob@example.org")) && befriend(alice, bob);
    for (const char *name : {"carol", "dave", "erin", "frank", "gina"})
        ok = ok && addUser(QString::fromLatin1(name), QStringLiteral("secret3"), QStringLiteral("x@example.org"));
    // The first name invites the second: carol invites alice with the given text, and alice
    // invites dave with an empty one, which still takes its place as an argument.
    ok = ok && run({QStringLiteral("invite"), QStringLiteral("carol"), alice, invitation}) == 0
        && run({QStringLiteral("invite"), alice, QStringLiteral("dave"), QString()}) == 0 && befriend(alice, erin)
        && befriend(alice, QStringLiteral("frank")) && befriend(QStringLiteral("gina"), bob)
        && run({QStringLiteral("addgroup"), alice, friendsGroup, bob, erin}) == 0
        && run({QStringLiteral("addgroup"), alice, QStringLiteral("Work"), erin}) == 0
        && run({QStringLiteral("addgroup"), QStringLiteral("gina"), QStringLiteral("Gina's")}) == 0
        && addUser(QStringLiteral("nina"), QStringLiteral("secret7"), QStringLiteral("nina@example.org"))
        && addUser(QStringLiteral("otto"), QStringLiteral("secret8"), QStringLiteral("otto@example.org"))
        && run({QStringLiteral("emailvalidated"), QStringLiteral("nina"), QStringLiteral("no")}) == 0
        && run({QStringLiteral("suspend"), QStringLiteral("otto"), QStringLiteral("yes")}) == 0;
    return ok;
}

bool ServerLauncher::start(const QString &certFile, const QString &keyFile)
{
    // A running server is ended first, so calling start() again is a restart on the same data.
    stop();
    mProcess = std::make_unique<QProcess>();
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    QStringList args{QStringLiteral("--data"), mDir.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (!certFile.isEmpty())
        args << QStringLiteral("--tls-cert") << certFile << QStringLiteral("--tls-key") << keyFile;
    args << mOptions;
    if (mWithRelay)
        args << QStringLiteral("--relay") << QStringLiteral("127.0.0.1:0");
    mProcess->start(program(), args);
    if (!mProcess->waitForStarted(TestWait::ceiling()))
        return false;
    static const QRegularExpression line(QStringLiteral("^listening (https?://127\\.0\\.0\\.1:(\\d+))$"),
                                         QRegularExpression::MultilineOption);
    QByteArray out;
    QDeadlineTimer deadline(TestWait::ceiling());
    while (!deadline.hasExpired()) {
        // Each wait gets only the time still left, so many small reads together stay within one
        // ceiling. It is at least 1 ms, and the loop ends early when the process exits.
        if (!mProcess->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        // Output is gathered, not judged read by read: a line can arrive in pieces, and the
        // relay's line may have come in an earlier read.
        out += mProcess->readAllStandardOutput();
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            mUrl = match.captured(1);
            mPort = quint16(match.captured(2).toUInt());
            // The relay's line comes before the server's.
            static const QRegularExpression relayLine(QStringLiteral("^relaying 127\\.0\\.0\\.1:(\\d+)$"),
                                                      QRegularExpression::MultilineOption);
            const QRegularExpressionMatch relay = relayLine.match(QString::fromUtf8(out));
            mRelayPort = relay.hasMatch() ? quint16(relay.captured(1).toUInt()) : 0;
            // Without a relay asked for, its port stays 0 and the start succeeds; with one, a
            // missing relay line makes the result false.
            return !mWithRelay || mRelayPort != 0;
        }
    }
    // Taken before the warning so that the message shows the server's own reason.
    mLog += mProcess->readAllStandardError();
    qWarning("tessaloom-server did not start: %s", mLog.constData());
    stop();
    return false;
}

void ServerLauncher::stop()
{
    if (!mProcess)
        return;
    if (mProcess->state() != QProcess::NotRunning) {
        // The server is first asked to end, and killed only when it has not done so within the
        // ceiling.
        mProcess->terminate();
        if (!mProcess->waitForFinished(TestWait::ceiling())) {
            mProcess->kill();
            mProcess->waitForFinished(TestWait::ceiling());
        }
    }
    // The unread output goes with the process object, so it is saved before the reset. The log
    // therefore spans restarts.
    mLog += mProcess->readAllStandardError();
    mProcess.reset();
    mUrl.clear();
    mPort = 0;
    mRelayPort = 0;
}

bool ServerLauncher::isRunning() const
{
    return mProcess && mProcess->state() == QProcess::Running;
}

QByteArray ServerLauncher::log()
{
    // Reading empties the process's buffer, so the new part is appended to what earlier calls
    // took.
    if (mProcess)
        mLog += mProcess->readAllStandardError();
    return mLog;
}

QDomDocument ServerLauncher::signInByHand(const QString &name, const QString &password, quint16 port)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("u"), name);
    form.addQueryItem(QStringLiteral("p"), password);
    form.addQueryItem(QStringLiteral("port"), QString::number(port));
    form.addQueryItem(QStringLiteral("privateip"), QStringLiteral("127.0.0.1"));
    form.addQueryItem(QStringLiteral("ver"), QStringLiteral("3.01.006"));
    QNetworkRequest request(QUrl(mUrl + QStringLiteral("/commands/cmd_opennetwork.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Declared before the reply so that it is destroyed after it; otherwise the manager would
    // delete its child reply and the pointer would delete it again.
    QNetworkAccessManager http;
    std::unique_ptr<QNetworkReply> reply(http.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Waiting for a signal that has already been emitted would last the full ceiling, so a
    // finished reply skips it.
    if (!reply->isFinished())
        finished.wait(TestWait::ceiling());
    QDomDocument answer;
    // An empty or unreadable body leaves no usable document, and keyOf() then gives an empty
    // string.
    answer.setContent(reply->readAll());
    return answer;
}

QString ServerLauncher::keyOf(const QDomDocument &answer)
{
    // A missing element yields a null one whose children are null too, so the chain needs no
    // checks between steps.
    return answer.documentElement()
        .firstChildElement(QStringLiteral("me"))
        .firstChildElement(QStringLiteral("address"))
        .firstChildElement(QStringLiteral("key"))
        .text();
}

namespace RawHttp {

QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray data;
    // The second condition collects bytes that were already buffered when the wait ended because
    // the server closed. A server that keeps the connection open costs the full 10 s of silence.
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        data += socket.readAll();
    return data;
}

QByteArray post(const QByteArray &command, const QByteArray &body, const QByteArray &type)
{
    // The length is counted from the body, so the two agree; the command "opennetwork" leads to
    // /commands/cmd_opennetwork.php.
    return "POST /commands/cmd_" + command + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace RawHttp

bool TestCertificates::make(const QString &dir)
{
    caFile = dir + QStringLiteral("/ca.pem");
    certFile = dir + QStringLiteral("/server.pem");
    keyFile = dir + QStringLiteral("/server.key");
    const QString ext = dir + QStringLiteral("/server.ext");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly))
        return false;
    // Clients compare the address they connect to with the alternative name, so the IP has to be
    // listed there.
    extFile.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    extFile.close();
    // The steps build on each other's files: a self-signed authority, then the server's key and
    // signing request, then the certificate signed by that authority. The keys have no passphrase,
    // so nothing prompts for one. The certificates last two days and are meant to be made afresh.
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key", "-out", caFile, "-days", "2",
         "-subj", "/CN=TessaLoom test authority"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", dir + "/server.csr", "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", dir + "/server.csr", "-CA", caFile, "-CAkey", dir + "/ca.key", "-CAcreateserial",
         "-out", certFile, "-days", "2", "-extfile", ext},
    };
    for (const QStringList &step : steps) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), step);
        // A missing openssl command also fails here, as a process that never started cannot
        // finish.
        if (!openssl.waitForFinished(TestWait::ceiling()) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            qWarning("openssl failed: %s", openssl.readAllStandardError().constData());
            return false;
        }
    }
    return true;
}
