#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;
class KAdminServer;
class KMediaService;
class KNetwork;
class KSocket;

// Time limits of the listening port; tests shorten them.
struct TListenerTimeouts
{
    int selectorMs = 30000;      // a caller must send its two selector bytes within this
    int adminIdleMs = 30000;     // an admin connection with no line for this long is closed
    int adminLifetimeMs = 60000; // and one is closed this long after it came, busy or not
    int refreshAllMs = 60000;    // refresh-all requests of the admin channel at most this often
    int peerFirstMessageMs = 30000;
    int acceptRetryMs = 1000; // after the system had no descriptor left, accepting waits this long
};

// The listening port. Its callers are told apart by their first two bytes: the
// admin line channel, a peer connection, or an HTTP request for the media server.
class KNetworkServer : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkServer(KNetwork *network);
    ~KNetworkServer() override;

    void listen(quint16 port);
    void close();

    bool isListening() const;
    quint16 serverPort() const;
    QString authToken() const { return mAuthToken; }
    // Made by the network when listening starts, gone when it stops.
    KMediaService *mediaServer() const { return mMediaServer; }
    KAdminServer *adminServer() const { return mAdminServer.get(); }
    KNetwork *network() const { return mNetwork; }

    // The token text of a 16-byte digest: each byte in lower-case hexadecimal without
    // leading zeros, joined.
    static QString tokenFromDigest(const QByteArray &digest);

    // Wraps a socket that carries an incoming peer connection, keyed with my own key.
    void createPeerClient(KSocket *socket);

    static TListenerTimeouts &timeouts();

    // Callers that have not proved anything yet (no selector, admin lines, no greeting)
    // held at once; a newcomer beyond this pushes the oldest out.
    static constexpr int MaxUnproven = 64;
    // Callers the system queues before they are accepted (capped by the system's own).
    static constexpr int ListenBacklog = 1024;
    int unprovenCount();
    // Callers pushed out, or left unanswered for want of descriptors, since listening.
    int refusedCount() const { return mRefused; }

private slots:
    void onNewConnection();
    void onAcceptError();
    void onSocketReadyRead();
    void onSocketDisconnected();

private:
    void dispatch(QTcpSocket *socket);
    static void closeGracefully(QTcpSocket *socket);
    void track(QObject *caller);
    bool pushOutOldest();
    void moveOnWaiting();

    KNetwork *mNetwork = nullptr;
    QTcpServer *mServer = nullptr;
    KMediaService *mMediaServer = nullptr;
    std::unique_ptr<KAdminServer> mAdminServer;
    QString mAuthToken;
    QList<QPointer<QObject>> mUnproven; // oldest first
    QTimer *mAcceptRetry = nullptr;
    int mRefused = 0;
};
