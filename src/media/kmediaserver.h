#pragma once
#include "network/listener/kmediaservice.h"
#include "platform/kplayerlauncher.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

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
// Who may ask what is one rule (KMediaServerClient::identifyCaller): a browser on this
// computer brings this run's token in its cookie, which it got from a one-time address;
// a player on this computer brings a token good for its one stream; a caller through the
// relay or from elsewhere brings the session id and reaches only my folders available
// from HTTP. No address that a page or a player sees holds the run's token. The start
// page's address and the cookie are written to "tessaloom/<user id>.media" in the user's
// runtime folder while the network is open, for the user's own scripts.
class KMediaServer : public QObject, public KMediaService
{
    Q_OBJECT
public:
    // Connections served at once; a newcomer beyond it pushes out the oldest caller
    // that has not finished its request, or is turned away when all are being answered.
    static constexpr int MaxClients = 64;
    // A one-time address signs a browser in once, within this time.
    static constexpr qint64 SignInCodeLifetimeMs = 60 * 1000;
    // One-time addresses not yet used, held at once; a new one pushes out the oldest.
    static constexpr int MaxSignInCodes = 16;
    // A player's address opens its stream, as often as the player asks, while one of its
    // streams is open and for this long after the last one closed (or after it was made,
    // while none opened); and no more once its download is complete.
    static constexpr qint64 StreamGrantIdleMs = 60 * 1000;
    // Players' addresses held at once; a new one pushes out the oldest.
    static constexpr int MaxStreamGrants = 64;
    // Answers that one caller other than the browser holds at once (a player's address,
    // the relay, a remote address), and places that only the browser's session may take.
    static constexpr int PlacesPerCaller = 8;
    static constexpr int KeptPlaces = 8;
    // The browser's cookie lasts this long after the last answer that renewed it.
    static constexpr int CookieLifetimeS = 900;

    explicit KMediaServer(KNetwork *network, QObject *parent = nullptr);
    ~KMediaServer() override;

    KNetwork *network() const { return mNetwork; }
    // 32 lower-case hexadecimal digits of 128 bits from the system's generator; it goes
    // only into the browser's cookie and the runtime file.
    QString accessToken() const { return mToken; }
    // The cookie that carries the token: named after the port, so that two copies on one
    // computer do not take each other's.
    QString cookieName() const;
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
    // The address a player fetches for the transfer, with a token good for that stream
    // alone; empty when it cannot be played.
    QString streamUrl(KTrafficItem *item);
    // Whether token opens the stream of this command and argument now.
    bool hasStreamGrant(const QString &token, const QString &command, const QString &argument);
    // A stream opened with the token, or closed: the address lives on while one is open.
    void streamOpened(const QString &token);
    void streamClosed(const QString &token);
    // Whether a caller other than the browser, known by key, may be answered now beside
    // the answers already held (client's own not counted).
    bool hasPlaceFor(const KMediaServerClient *client, const QString &key);
    // The start page's address, without any secret.
    QString startPageUrl() const;
    // A new one-time address of the start page: the browser that opens it gets the
    // cookie and is sent on to the start page; empty while not listening.
    QUrl signInAddress() override;
    // Whether code is a one-time code still unused and in time; it is used up.
    bool takeSignInCode(const QString &code);

    // Equal texts take the same time to compare whatever they hold; an empty secret
    // matches nothing.
    static bool sameSecret(const QString &given, const QString &secret);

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
    struct TSignInCode
    {
        QString code;
        QDateTime expires;
    };
    struct TStreamGrant
    {
        QString token;
        QString command;
        QString argument;
        QDateTime expires;
        int streams = 0;
    };

    KMediaServerClient *addClient(KCnxHttp *connection, bool tunnel);
    void dropExpired();
    void dropGrantsOf(const QString &command, const QString &argument);

    KNetwork *mNetwork = nullptr;
    QString mToken;
    QList<TSignInCode> mCodes;   // oldest first
    QList<TStreamGrant> mGrants; // oldest first
    quint16 mPort = 0;
    QString mRuntimeFile;
    QList<QPointer<KMediaServerClient>> mClients; // oldest first
};
