// The stand-in server's references: a Qt program that listens on loopback and says where
// as the stand-in does. Bare, it serves nothing (the reference for the start); with
// --serve it is a minimal HTTP server on QTcpServer (the reference for a cheap command),
// which reads a request to its body's end, answers a fixed small XML text and closes.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <malloc.h>
#include <memory>

namespace {

void serve(QTcpServer &server)
{
    // A heap this small gives its top back after every connection and takes it again, a
    // brk each time that costs more than the answer; a server with a working heap, as
    // the stand-in has, never does.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype at = buffer->indexOf("Content-Length: ");
                const qsizetype length =
                    at < 0 ? 0 : buffer->mid(at + 16, buffer->indexOf('\r', at) - at - 16).toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                static const QByteArray body =
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><answer><status>OK</status></answer>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Out now, and closed as soon as it went, as the stand-in answers.
                socket->flush();
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTcpServer server;
    if (app.arguments().contains(QStringLiteral("--serve")))
        serve(server);
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    QTextStream(stdout) << "listening http://127.0.0.1:" << server.serverPort() << Qt::endl;
    return app.exec();
}
