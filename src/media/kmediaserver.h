#pragma once
#include "network/listener/kmediaservice.h"

#include <QObject>

class QTcpSocket;
class KCnxHttp;
class KMediaServerClient;

// The local HTTP media server behind the listening port. Made by the network for the
// listener when it starts listening (as its KMediaService) and deleted when it stops.
class KMediaServer : public QObject, public KMediaService
{
    Q_OBJECT
public:
    explicit KMediaServer(QObject *parent = nullptr);
    ~KMediaServer() override;

    // Takes a socket whose first bytes are an HTTP request line; the socket is ours.
    KMediaServerClient *createClient(QTcpSocket *socket);
    // Takes an HTTP connection that the relay tunnel opened; the connection is ours.
    KMediaServerClient *createTunnelClient(KCnxHttp *connection);

    // KMediaService
    void serveClient(QTcpSocket *socket) override { createClient(socket); }
    void serveTunnelClient(KCnxHttp *connection) override { createTunnelClient(connection); }
};
