/*
 * Serves one HTTP/1.x request per connection, answering with a website page, an avatar picture or
 * the result of a command. Each socket has an entry in mPending whose bodyLength is its state: -2
 * once the request is taken or answered, another negative value while the header is awaited, else
 * the length of the body. onReadyRead fills the entry, handle or handleSignUp reads the form, run
 * executes the command, and reply writes and closes. When a command needs a password stretched, a
 * pool thread derives the key and the command runs again from its start; all other work stays on
 * this object's thread.
 */
#include "srvhttpserver.h"

#include "srvavatars.h"
#include "srvstore.h"
#include "srvwebsite.h"

#include <QDomDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// A code without a case here goes out as "Error", so a new status code needs its phrase added.
const char *reasonPhrase(int code)
{
    switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

} // namespace

SrvHttpServer::SrvHttpServer(SrvStore &store, QObject *parent)
    : QObject(parent)
    , mStore(store)
{
    // With deferral on, a command that needs a key leaves the job for run() to collect. The store
    // is held by reference and used again in the destructor, so it must outlive this object.
    mStore.setDeferDerivations(true);
    // On a machine of one or two cores a long check would otherwise hold up the next
    // caller's check.
    mDerivations.setMaxThreadCount(qMax(minDerivationThreads, QThread::idealThreadCount()));
}

SrvHttpServer::~SrvHttpServer()
{
    // A derivation still running posts back to this object.
    mDerivations.waitForDone();
    // The workers are done by now. Runs they queued but that were not yet delivered are dropped
    // with this object, and their requests get no answer.
    mStore.setDeferDerivations(false);
}

bool SrvHttpServer::listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls)
{
    // Calling listen again replaces the server. It is deleted at once, not later, so that its port
    // is free before the new one binds.
    delete mServer;
    // Without a certificate the server falls back to plain TCP, even when a TLS configuration was
    // passed.
    if (tls && !tls->localCertificate().isNull()) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        mServer = server;
    } else {
        mServer = new QTcpServer(this);
    }
    mServer->setMaxPendingConnections(maxConnections);
    // For a TLS server this signal comes once the handshake is done and the socket is queued,
    // whereas newConnection can come before there is a socket to take.
    connect(mServer, &QTcpServer::pendingConnectionAvailable, this, &SrvHttpServer::onNewConnection);
    return mServer->listen(address, port);
}

quint16 SrvHttpServer::port() const
{
    // When listen was given port 0, this is the port the system chose.
    return mServer ? mServer->serverPort() : 0;
}

QString SrvHttpServer::errorString() const
{
    return mServer ? mServer->errorString() : QString();
}

// The bytes a, quote, newline come out as a\x22\x0a. The backslash is escaped too, so a real one
// cannot be taken for the start of an escape. maxLength counts bytes of the input: 64 bytes can
// become 256 characters plus the dots.
QString SrvHttpServer::loggable(const QByteArray &text, int maxLength)
{
    QString shown;
    for (qsizetype i = 0; i < text.size() && i < maxLength; ++i) {
        // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative
        // and print wrongly.
        const uchar c = uchar(text.at(i));
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            shown += QChar(c);
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    if (text.size() > maxLength)
        shown += QStringLiteral("...");
    return shown;
}

bool SrvHttpServer::pushOutSlowest()
{
    QTcpSocket *oldest = nullptr;
    quint64 serial = 0;
    for (auto it = mPending.cbegin(); it != mPending.cend(); ++it) {
        // Answered entries are passed over, since their command may still be running or their
        // reply still going out. Serials only grow, so the lowest one left is the oldest
        // connection.
        if (it->bodyLength != -2 && (!oldest || it->serial < serial)) {
            oldest = it.key();
            serial = it->serial;
        }
    }
    // The abort waits until the loop is over because the disconnected handler removes the entry
    // from mPending, the container being walked.
    if (!oldest)
        return false;
    // Its disconnected() forgets it.
    oldest->abort();
    return true;
}

void SrvHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        // Slow senders must not lock everyone else out: the one that has taken longest
        // over its request makes room.
        if (mPending.size() >= maxConnections && !pushOutSlowest()) {
            // With every place held by a request already taken, the newcomer is closed without an
            // answer.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket was a child of mServer; moved here, it survives a later listen() that deletes
        // the server.
        socket->setParent(this);
        Pending pending;
        pending.request.peer = socket->peerAddress();
        pending.serial = ++mSerial;
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
        // Arriving bytes do not restart this timer, so it limits the whole request and a slow
        // trickle cannot stretch it.
        timer->start(requestTimeoutMs);
        pending.timer = timer;
        mPending.insert(socket, pending);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            mPending.remove(socket);
            socket->deleteLater();
        });
        // Data that came before readyRead was connected raises no signal of its own; without this
        // call such a request could wait until its timeout.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// Runs for each piece that arrives, so it must cope with a header or body cut at any point. Once
// reply has been called, the entry may already be gone through the disconnected handler, so
// pending must not be used after it.
void SrvHttpServer::onReadyRead(QTcpSocket *socket)
{
    const auto found = mPending.find(socket);
    if (found == mPending.end() || found->bodyLength == -2)
        return;
    Pending *pending = &*found;
    // The read is capped so that the buffer never exceeds both limits plus one byte, however much
    // is sent.
    pending->buffer += socket->read(maxHeaderBytes + maxBodyBytes + 1 - pending->buffer.size());

    if (pending->bodyLength < 0) {
        const qsizetype end = pending->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (pending->buffer.size() > maxHeaderBytes)
                reply(socket, 431, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        // The header's own length is tested, not the buffer's, because one read can bring the
        // header together with much of the body.
        if (end > maxHeaderBytes) {
            reply(socket, 431, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        const QList<QByteArray> lines = pending->buffer.left(end).split('\n');
        // Trimming removes the \r that splitting at \n leaves. Exactly three parts are wanted, as
        // in "POST /commands/cmd_changedetails.php HTTP/1.1"; a doubled space makes a fourth,
        // empty one and is refused.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first.at(2).startsWith("HTTP/1.")) {
            reply(socket, 400, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        pending->request.method = first.at(0);
        pending->request.path = first.at(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                reply(socket, 400, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
                return;
            }
            // Names are lower-cased, so lookups must use lower case. The cut is at the first
            // colon: "Host: a:80" keeps "a:80" as its value.
            pending->request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        if (pending->request.method == "GET" && pending->request.path.startsWith(SrvWebsite::prefix)) {
            // The stand-in website's pages; a GET carries no body.
            pending->bodyLength = -2;
            pending->timer->start(idleTimeoutMs);
            QByteArray type;
            const QByteArray page = SrvWebsite::page(pending->request.path, &type);
            if (page.isEmpty())
                reply(socket, 404, SrvCommands::statusAnswer(QStringLiteral("UNKNOWN_PAGE")));
            else
                reply(socket, 200, page, type.constData());
            return;
        }
        const QByteArray avatarPath = SrvAvatars::webPath;
        if (pending->request.method == "GET"
            && (pending->request.path == avatarPath
                || pending->request.path.startsWith(QByteArray(avatarPath + '?')))) {
            // Comment authors' pictures for the blog view: no session, by id.
            pending->bodyLength = -2;
            pending->timer->start(idleTimeoutMs);
            QByteArray type, picture;
            // The +1 skips the question mark; a path without a query yields an empty text.
            if (SrvAvatars::pictureByQuery(mStore, pending->request.path.mid(avatarPath.size() + 1), &type, &picture))
                reply(socket, 200, picture, type.constData());
            else
                reply(socket, 404, SrvCommands::statusAnswer(QStringLiteral("USER_NOT_FOUND")));
            return;
        }
        if (pending->request.method != "POST") {
            reply(socket, 405, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        // The website takes one form, the sign-up page's.
        const bool website = pending->request.path.startsWith(SrvWebsite::prefix);
        if (website && !SrvWebsite::isSignUp(pending->request.path)) {
            reply(socket, 404, SrvCommands::statusAnswer(QStringLiteral("UNKNOWN_PAGE")));
            return;
        }
        // Only bodies framed by Content-Length are read here, so a chunked one is refused before
        // its data is taken for content.
        if (pending->request.headers.contains("transfer-encoding")) {
            reply(socket, 501, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        const QByteArray lengthText = pending->request.headers.value("content-length");
        bool ok = !lengthText.isEmpty();
        for (char c : lengthText)
            ok = ok && c >= '0' && c <= '9';
        // Only digits are let through because toLongLong would also take a sign. Nine digits at
        // most keep the number below a thousand million; a longer text gets 411, like a missing
        // one.
        const qlonglong length = ok && lengthText.size() <= 9 ? lengthText.toLongLong() : -1;
        if (length < 0) {
            reply(socket, 411, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        if (length > (website ? SrvWebsite::maxFormBytes : maxBodyBytes)) {
            reply(socket, 413, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
            return;
        }
        pending->bodyLength = length;
        // Drops the header and the four bytes of the blank line, so the buffer holds only the body
        // from here on, and later calls skip the header block.
        pending->buffer.remove(0, end + 4);
    }
    // A length of 0 passes at once, without waiting for more data.
    if (pending->buffer.size() < pending->bodyLength)
        return;
    pending->request.body = pending->buffer.left(pending->bodyLength);
    pending->bodyLength = -2; // answered; anything more is ignored
    // The restarted timer also covers a key derivation: if that takes longer, the socket is
    // aborted and the result finds no one to answer.
    pending->timer->start(idleTimeoutMs);
    handle(socket, pending->request);
}

void SrvHttpServer::handle(QTcpSocket *socket, const SrvRequest &request)
{
    if (request.path.startsWith(SrvWebsite::prefix)) {
        handleSignUp(socket, request);
        return;
    }
    // "/commands/cmd_changedetails.php" captures "changedetails". The pattern is anchored at both
    // ends, so a query after .php gives 404.
    static const QRegularExpression route(QStringLiteral("^/commands/cmd_([a-z0-9_]{1,64})\\.php$"));
    const QRegularExpressionMatch match = route.match(QString::fromLatin1(request.path));
    if (!match.hasMatch() || !mCommands.contains(match.captured(1))) {
        reply(socket, 404, SrvCommands::statusAnswer(QStringLiteral("UNKNOWN_COMMAND")));
        return;
    }
    // Parameters after the semicolon are cut off, so "application/x-www-form-urlencoded;
    // charset=UTF-8" is accepted.
    const QByteArray type = request.headers.value("content-type").split(';').value(0).trimmed().toLower();
    if (type != "application/x-www-form-urlencoded") {
        reply(socket, 415, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
        return;
    }
    SrvParams params;
    if (!params.parse(request.body)) {
        reply(socket, 400, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
        return;
    }
    run(socket, match.captured(1), params, request.peer);
}

void SrvHttpServer::handleSignUp(QTcpSocket *socket, const SrvRequest &request)
{
    const QByteArray type = request.headers.value("content-type").split(';').value(0).trimmed().toLower();
    if (type != "application/x-www-form-urlencoded") {
        reply(socket, 415, SrvCommands::statusAnswer(QStringLiteral("BAD_REQUEST")));
        return;
    }
    SrvParams createUser;
    const QString refusal = SrvWebsite::signUpParams(request.body, &createUser);
    // A refused form is answered with 200 and the page itself, given the reason and the values
    // read, and no command is run.
    if (!refusal.isEmpty()) {
        reply(socket, 200, SrvWebsite::signUpPage(refusal, createUser), SrvWebsite::htmlType);
        return;
    }
    // The account is made as "CreateUser" makes it, password stretching and all.
    run(socket, QStringLiteral("createuser"), createUser, request.peer, {}, EAnswer::SignUpPage);
}

void SrvHttpServer::answer(QTcpSocket *socket, const QByteArray &xml, const SrvParams &params, EAnswer form)
{
    if (form == EAnswer::Xml) {
        reply(socket, 200, xml);
        return;
    }
    QDomDocument doc;
    doc.setContent(xml);
    // The command's XML is used only for its status here; the visitor gets a page made from that
    // status.
    const QString status = doc.documentElement().firstChildElement(QStringLiteral("status")).text();
    // This server sends no mail to validate the address by: the page stands for it.
    if (status == QLatin1String("OK"))
        mStore.setEmailValidated(params.value(QStringLiteral("u")), true);
    reply(socket, 200, SrvWebsite::signUpPage(status, params), SrvWebsite::htmlType);
}

// The keys are those derived so far for this request. With one password the first run has none and
// leaves a job, and the second has one key and answers. Each run starts the command over, so
// anything it does before asking for a key is done again.
void SrvHttpServer::run(QTcpSocket *socket, const QString &command, const SrvParams &params, const QHostAddress &peer,
                        const TSrvDerivedKeys &keys, EAnswer form)
{
    for (const auto &[job, key] : keys)
        mStore.setDerivedKey(job, key);
    const QByteArray xml = mCommands.run(command, mStore, params, peer);
    const std::optional<TSrvKeyDerivation> derivation = mStore.takePendingDerivation();
    mStore.setDeferDerivations(true);
    // No job left means that the command went through, and only then is its XML used; the output
    // of an unfinished run is thrown away.
    if (!derivation) {
        answer(socket, xml, params, form);
        return;
    }
    // A command stretches one or two passwords; more means the account changed under it
    // again and again.
    if (keys.size() >= maxDerivationsPerRequest) {
        answer(socket, SrvCommands::statusAnswer(QStringLiteral("DOES_NOT_RESPOND")), params, form);
        return;
    }
    // Stretching a password takes milliseconds: it runs beside this thread, which goes on
    // serving everyone else, and the command runs again with the keys derived so far.
    QPointer<QTcpSocket> guard(socket);
    // Everything is captured by copy because the references passed in may belong to the socket's
    // entry, which can vanish before the worker is done.
    mDerivations.start([this, guard, command, params, peer, keys, form, job = *derivation] {
        // The worker touches only its copy of the job; the store is used again after the queued
        // call is back on this object's thread.
        const QByteArray key = SrvStore::derive(job);
        QMetaObject::invokeMethod(
            this,
            [this, guard, command, params, peer, keys, form, job, key] {
                // Null when the socket was deleted meanwhile, after a timeout or when the client
                // left.
                if (!guard)
                    return;
                TSrvDerivedKeys more = keys;
                more.append({job, key});
                run(guard, command, params, peer, more, form);
            },
            Qt::QueuedConnection);
    });
}

void SrvHttpServer::reply(QTcpSocket *socket, int code, const QByteArray &body, const char *type)
{
    const auto found = mPending.find(socket);
    if (found != mPending.end()) {
        Pending *pending = &*found;
        // Set here as well for the early refusals, so that data still arriving is not parsed as
        // another request.
        pending->bodyLength = -2;
        // One line per request; parameters stay out of the log, they hold passwords.
        qInfo().noquote() << pending->request.peer.toString() << loggable(pending->request.method, maxLoggedMethod)
                          << loggable(pending->request.path, maxLoggedPath) << code;
    }
    socket->write("HTTP/1.1 " + QByteArray::number(code) + ' ' + reasonPhrase(code) + "\r\nContent-Type: " + type
                  + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // The answer is whole: out now rather than on the next turn of the event loop, and
    // the connection closes at once when it all went.
    socket->flush();
    // Closes only after the remaining bytes are written. The socket's timer keeps running and
    // aborts it if the client does not take them.
    socket->disconnectFromHost();
}
