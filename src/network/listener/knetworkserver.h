#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;
class KAdminServer;
class KMediaServer;
class KNetwork;
class KSocket;

// Time limits of the listening port; tests shorten them.
struct TListenerTimeouts
{
    int selectorMs = 30000;      // a caller must send its two selector bytes within this
    int adminIdleMs = 300000;    // an admin connection with no line for this long is closed
    int refreshAllMs = 60000;    // refresh-all requests of the admin channel at most this often
    int peerFirstMessageMs = 30000;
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
    KMediaServer *mediaServer() const { return mMediaServer; }
    KAdminServer *adminServer() const { return mAdminServer.get(); }
    KNetwork *network() const { return mNetwork; }

    // The token text of a 16-byte digest: each byte in lower-case hexadecimal without
    // leading zeros, joined.
    static QString tokenFromDigest(const QByteArray &digest);

    // Wraps a socket that carries an incoming peer connection, keyed with my own key.
    void createPeerClient(KSocket *socket);

    static TListenerTimeouts &timeouts();

private slots:
    void onNewConnection();
    void onSocketReadyRead();
    void onSocketDisconnected();

private:
    void dispatch(QTcpSocket *socket);
    static void closeGracefully(QTcpSocket *socket);

    KNetwork *mNetwork = nullptr;
    QTcpServer *mServer = nullptr;
    KMediaServer *mMediaServer = nullptr;
    std::unique_ptr<KAdminServer> mAdminServer;
    QString mAuthToken;
};
