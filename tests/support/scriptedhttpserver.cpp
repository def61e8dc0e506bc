/*
 * Gathers the bytes of each socket until a whole request is there, records it, asks the current
 * script for a reply and writes that before closing the connection. Partial input is kept in a
 * property of the socket itself, so parallel connections do not mix. The script is called only
 * when a request is complete, so a change of script affects the requests completed after it, even
 * on sockets already open.
 */
#include "scriptedhttpserver.h"

#include <QTcpSocket>

namespace {
constexpr int maxRequestBytes = 4 * 1024 * 1024;
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    // A script is set from the start because calling an empty std::function throws.
    answerWith(statusAnswer("OK"));
    connect(&mServer, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
}

bool ScriptedHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return mServer.listen(address, port);
}

QString ScriptedHttpServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(mServer.serverAddress().toString()).arg(mServer.serverPort());
}

void ScriptedHttpServer::answerWith(const QByteArray &body)
{
    mScript = [body](const Request &) { return Reply{200, body, false}; };
}

QByteArray ScriptedHttpServer::statusAnswer(const QByteArray &status, const QByteArray &more)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer><status>" + status + "</status>" + more + "</answer>\n";
}

void ScriptedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = mServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > maxRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        // Lines without a colon, or with nothing before it, are skipped; of a repeated header the
        // last value stays.
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0. With the blank line found at 100 and a length of
    // 20, the buffer must hold 124 bytes.
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() - end - 4 < length)
        return;
    request.body = buffer.mid(end + 4, length);
    request.localAddress = socket->localAddress();
    socket->setProperty("buffer", QByteArray());
    mRequests.append(request);
    const Reply reply = mScript(request);
    // Emitted after recording, so a receiver finds the request in requests(), and for held
    // requests too.
    emit requestReceived();
    if (reply.hold)
        return;
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: " + reply.contentType
                  + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n"
                  + reply.body);
    // Closes only after the pending reply bytes are written.
    socket->disconnectFromHost();
}
