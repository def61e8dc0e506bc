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
    // The plain start address of the private area for the desktop's browser, which then
    // pairs (the window asks the user); it holds no secret.
    virtual QUrl privateAreaAddress() = 0;
    // A plain local address that hands a website address holding a secret to the
    // browser once it paired; the secret never goes on a command line.
    virtual QUrl forwardAddress(const QUrl &website) = 0;
};
