#include "media/kmediaserver.h"

#include "core/klog.h"
#include "network/listener/kcnxhttp.h"

#include <QTcpSocket>

KMediaServer::KMediaServer(QObject *parent)
    : QObject(parent)
{ }

KMediaServer::~KMediaServer() = default;

KMediaServerClient *KMediaServer::createClient(QTcpSocket *socket)
{
    if (!socket)
        return nullptr;
    socket->setParent(this);
    // Requests are not served yet: the caller gets no answer and the connection ends.
    qCDebug(lcMedia) << "media request closed unanswered";
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    return nullptr;
}

KMediaServerClient *KMediaServer::createTunnelClient(KCnxHttp *connection)
{
    if (!connection)
        return nullptr;
    connection->setParent(this);
    // Not served yet either: the channel is closed and the connection goes.
    qCDebug(lcMedia) << "relayed media request closed unanswered";
    connection->abort();
    connection->deleteLater();
    return nullptr;
}
