#pragma once
#include "network/listener/kmediaservice.h"
#include "platform/kplayerlauncher.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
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
// computer reaches the private area under a random path of this run ("/p/<random>/") with
// a session value of its own in a cookie scoped to that path, which it gets by pairing:
// the plain start address shows a short code, and the window asks the user to let that
// browser in. A player on this computer brings a token good for its one stream; a caller
// through the relay or from elsewhere brings the session id and reaches only my folders
// available from HTTP. No address handed to another program holds a secret. The private
// area's address and the run's own cookie are written to "tessaloom/<user id>.media" in
// the user's runtime folder while the network is open, for the user's own scripts.
class KMediaServer : public QObject, public KMediaService
{
    Q_OBJECT
public:
    // Connections served at once; a newcomer beyond it pushes out the oldest caller
    // that has not finished its request, or is turned away when all are being answered.
    static constexpr int MaxClients = 64;
    // After the user asked for the private area, one browser may ask to pair within this
    // time; a pairing is answered within it too, and its secret is good once.
    static constexpr qint64 PairingLifetimeMs = 60 * 1000;
    // Browser sessions held at once; a new one pushes out the oldest.
    static constexpr int MaxBrowserSessions = 8;
    // A website address handed to the browser through the private area waits this long.
    static constexpr qint64 ForwardLifetimeMs = 5 * 60 * 1000;
    static constexpr int MaxForwards = 16;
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
    // A browser's session (and its cookie) lasts this long after the last answer that
    // renewed it; the server forgets it then, and at sign-out.
    static constexpr int CookieLifetimeS = 900;

    // Where a pairing stands, as the browser's page is told.
    enum EPairing {
        PairingNone,
        PairingAsking,
        PairingAccepted,
        PairingRefused
    };

    explicit KMediaServer(KNetwork *network, QObject *parent = nullptr);
    ~KMediaServer() override;

    KNetwork *network() const { return mNetwork; }
    // 32 lower-case hexadecimal digits of 128 bits from the system's generator: the run's
    // own cookie value, written only to the runtime file for the user's scripts.
    QString accessToken() const { return mToken; }
    // "/p/<32 hexadecimal digits>/", random per run: the private area's path, which only a
    // browser that paired and the runtime file learn.
    QString privatePath() const { return mPrivatePath; }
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
    // The start page's plain address, without any secret: a browser pairs there.
    QString startPageUrl() const;
    // The private area's address (with privatePath()), for the runtime file.
    QString privateAreaUrl() const;
    // The plain start address, and one browser may ask to pair for a while; empty while
    // not listening.
    QUrl privateAreaAddress() override;
    // A plain local address that hands this website address to a browser that paired:
    // the address itself stays with us; empty while not listening.
    QUrl forwardAddress(const QUrl &website) override;
    // The website address waiting under this handle, empty when none (or too late).
    QUrl forwardTarget(const QString &handle);

    // Pairing. A browser asks: refused (empty code) unless the user just asked for the
    // private area and no other pairing is pending; else a new pairing with its secret
    // (for that browser alone) and its short code (shown by the page and the window).
    bool requestPairing(QString *secret, QString *code);
    // A pairing is pending (asked, or answered and not yet polled).
    bool isPairing();
    // The window's answer for the pairing showing this code.
    void answerPairing(const QString &code, bool yes);
    // The browser polls with its secret: where its pairing stands; once accepted, a new
    // session value in *session and the pairing is used up. A wrong, used or late secret
    // reads as refused.
    EPairing pollPairing(const QString &secret, QString *session);
    // Whether value is a live browser session (or the run's own token); it is renewed.
    bool takeBrowserSession(const QString &value);
    // The browser came back with a live session: a pairing it did not need is called off.
    void sessionReturned();
    // Forgets every browser session and pairing (sign-out).
    void endBrowserSessions();
    // The cookie that gives a browser this session value, scoped to the private area.
    QString sessionCookie(const QString &value) const;

    // Equal texts take the same time to compare whatever they hold; an empty secret
    // matches nothing.
    static bool sameSecret(const QString &given, const QString &secret);

    // A URL path into a share path below the command: "/browsedirectory/a/b" gives "a\b".
    static QString pathFromUrl(const QString &urlPath);

    // A playlist file (M3U, readable by the user alone, in the runtime folder) holding the
    // stream's address, for the player's command line; empty when it could not be written.
    // The server removes it when it goes.
    QString writePlaylist(const QString &url, const QString &name);

    // "tessaloom/<user id>.media" in the runtime folder; empty without one.
    static QString runtimeFilePath(qint32 userId);
    void writeRuntimeFile();
    void removeRuntimeFile();

    // KMediaService
    void serveClient(QTcpSocket *socket) override { createClient(socket); }
    void serveTunnelClient(KCnxHttp *connection) override { createTunnelClient(connection); }

private:
    struct TPairing
    {
        QString secret;
        QString code;
        QDateTime expires;
        EPairing state = PairingNone;
    };
    struct TBrowserSession
    {
        QString value;
        QDateTime expires;
    };
    struct TForward
    {
        QString handle;
        QUrl website;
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
    void endPairing();

    KNetwork *mNetwork = nullptr;
    QString mToken;
    QString mPrivatePath;
    QDateTime mPairingArmedUntil;
    TPairing mPairing;
    // Lives as long as the pairing's question: the window closes it with this.
    QPointer<QObject> mPairingQuestion;
    QList<TBrowserSession> mSessions; // oldest first
    QList<TForward> mForwards;        // oldest first
    QList<TStreamGrant> mGrants;      // oldest first
    quint16 mPort = 0;
    QString mRuntimeFile;
    QStringList mPlaylists;                       // oldest first
    QList<QPointer<KMediaServerClient>> mClients; // oldest first
};
