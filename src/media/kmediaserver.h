#pragma once
#include "network/listener/kmediaservice.h"
#include "platform/kplayerlauncher.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;
class KCnxHttp;
class KMediaServerClient;
class KNetwork;
class KTrafficItem;

// The local HTTP media server behind the listening port and the relay tunnel: streams of
// running downloads and of my shared files, zipped folders, previews, my avatar, listings
// and the start page. Made by the network for the listener when it starts listening (as
// its KMediaService) and deleted when it stops; parent of every client it makes.
//
// Every caller brings this run's token (the query item "t" or the cookie "tlmedia");
// callers on this computer must also name us in their Host line, and callers through
// the relay may bring the session id instead. The address of the start page with the
// token is written to "tessaloom/<user id>.media" in the user's runtime folder while the
// network is open, for the user's own browser.
class KMediaServer : public QObject, public KMediaService
{
    Q_OBJECT
public:
    // Connections served at once; a newcomer beyond it pushes out the oldest caller
    // that has not finished its request, or is turned away when all are being answered.
    static constexpr int MaxClients = 64;

    explicit KMediaServer(KNetwork *network, QObject *parent = nullptr);
    ~KMediaServer() override;

    KNetwork *network() const { return mNetwork; }
    // 32 lower-case hexadecimal digits of 128 bits from the system's generator.
    QString accessToken() const { return mToken; }
    // The listening port that loopback callers must name; the listener's unless set.
    quint16 port() const;
    void setPort(quint16 port) { mPort = port; }

    // Takes a socket whose first bytes are an HTTP request line; the socket is ours.
    KMediaServerClient *createClient(QTcpSocket *socket);
    // Takes an HTTP connection that the relay tunnel opened; the connection is ours.
    KMediaServerClient *createTunnelClient(KCnxHttp *connection);
    int clientCount();

    // Starts a player on the stream of a running audio or video download.
    void playTraffic(KTrafficItem *item) override;
    // What the user is told when no player was found for a stream of this type, or the
    // one found did not start: what was tried, and how to choose one.
    static QString playerMessage(const KPlayerLauncher::TPlayer &player, const QString &mimeType, bool notStarted);
    // The address a player fetches for the transfer, with the token; empty when it
    // cannot be played.
    QString streamUrl(KTrafficItem *item) const;
    // The start page's address with the token.
    QString startPageUrl() const;

    // A URL path into a share path below the command: "/browsedirectory/a/b" gives "a\b".
    static QString pathFromUrl(const QString &urlPath);

    // "tessaloom/<user id>.media" in the runtime folder; empty without one.
    static QString runtimeFilePath(qint32 userId);
    void writeRuntimeFile();
    void removeRuntimeFile();

    // KMediaService
    void serveClient(QTcpSocket *socket) override { createClient(socket); }
    void serveTunnelClient(KCnxHttp *connection) override { createTunnelClient(connection); }

private:
    KMediaServerClient *addClient(KCnxHttp *connection, bool tunnel);

    KNetwork *mNetwork = nullptr;
    QString mToken;
    quint16 mPort = 0;
    QString mRuntimeFile;
    QList<QPointer<KMediaServerClient>> mClients; // oldest first
};
