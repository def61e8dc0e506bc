#pragma once
#include <QUrl>

class KCnxHttp;
class KTrafficItem;
class QTcpSocket;

// What the listener and the relay tunnel hand their HTTP callers to. The media server,
// which stands above the network, implements it; the network object makes it.
class KMediaService
{
public:
    virtual ~KMediaService() = default;
    // Takes a socket whose first bytes are an HTTP request line; the socket is the service's.
    virtual void serveClient(QTcpSocket *socket) = 0;
    // Takes an HTTP connection that the relay tunnel opened; the connection is the service's.
    virtual void serveTunnelClient(KCnxHttp *connection) = 0;
    // Starts a player on the stream of a running audio or video download.
    virtual void playTraffic(KTrafficItem *item) = 0;
    // A new one-time address that signs the desktop's browser in to the start page.
    virtual QUrl signInAddress() = 0;
};
