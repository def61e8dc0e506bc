/*
 * Dials a client, returns at once and leaves the rest to the event loop: the socket writes its
 * lines once connected and is deleted afterwards, with no result for the caller.
 */
#include "srvadminnotice.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

void SrvAdminNotice::send(const QString &ip, int port, qint64 about)
{
    const QHostAddress address(ip);
    if (!address.isLoopback() || port <= 0 || port > 0xFFFF)
        return;
    // Has no parent; the first of disconnect, error or timeout deletes it.
    auto *socket = new QTcpSocket;
    // The length 2 is needed: without it the array would end at the first zero byte and be empty.
    const QByteArray lines = QByteArray("\0\0", 2) + "UPDATE_USER " + QByteArray::number(about) + "\nEND\n";
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, lines] { socket->write(lines); });
    // The client closes after "END"; a client that is gone ends the attempt.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    // With the socket as context, the timer does nothing if the socket is already gone.
    QTimer::singleShot(timeoutMs, socket, &QObject::deleteLater);
    socket->connectToHost(address, quint16(port));
}
