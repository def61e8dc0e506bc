#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "spin.h"

#include <memory>

class QTcpServer;
class QTcpSocket;
class KCnxVpn;

// What another client says of itself in its greeting.
struct TPeerProfile
{
    qint32 id = 0;
    qint32 clientVersion = (3 << 16) + (1 << 8) + 6;
    qint32 gender = -1;
    qint32 avatarVersion = 0;
    qint32 status = 0;
    QString statusText;
    QString relayIp;
    QString publicIp;
    QString privateIp;
    quint16 port = 0;
    QString key;
};

// Another client for tests, on the real wire layer over loopback: it dials the client
// or is dialled by it, sends any message body and records every message it receives.
// Greetings are built from their wire forms, not by the code under test.
class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedPeer(QObject *parent = nullptr);
    ~ScriptedPeer() override;

    // Being dialled: listens on 127.0.0.1 and returns the port (0 on failure). The
    // connection is keyed with the dialled side's key, which is this peer's.
    quint16 listen(const QString &ownKey);
    // Waits until this many connections have come in. Each wait of this peer is bounded by
    // the tests' one ceiling unless ms says otherwise.
    bool waitForIncoming(int count = 1, int ms = TestWait::ceiling());
    int incomingCount() const { return mIncoming; }

    // Dialling: keyed with the dialled side's key. fromAddress: a loopback address to
    // call from (127.0.0.2 and so on), so that a test can tell callers apart.
    bool dial(quint16 port, const QString &theirKey, int ms = TestWait::ceiling(),
              const QString &fromAddress = QString());

    bool isConnected() const;
    KCnxVpn *connection() const { return mCnx.get(); }
    void send(const QByteArray &body);
    void disconnectGracefully();
    void abort();
    bool waitForDisconnected(int ms = TestWait::ceiling());
    // Acknowledges every read at once instead of waiting for the system's delayed
    // acknowledgement: the reference for how fast an answer can arrive.
    void setQuickAck(bool on) { mQuickAck = on; }

    // Received payloads in arrival order, frame padding included.
    const QList<QByteArray> &received() const { return mReceived; }
    void clearReceived() { mReceived.clear(); }
    int countOf(qint16 code) const;
    // The first received payload with this code, waiting for it; empty when none came.
    QByteArray waitFor(qint16 code, int ms = TestWait::ceiling());
    static qint16 codeOf(const QByteArray &payload);

    // Greetings and answers as another client writes them. Strings of the older layouts
    // go in the form that the receiver reads for stringVersion.
    static QByteArray helloV3(const TPeerProfile &me);
    static QByteArray profileV3(const TPeerProfile &me);
    static QByteArray helloOlder(const TPeerProfile &me, const QString &reachText, int stringVersion);
    static QByteArray profileOlder(const TPeerProfile &me, int stringVersion);

signals:
    void messageReceived(qint16 code);
    void disconnected();

private:
    void adopt(KCnxVpn *cnx, QTcpSocket *socket);
    void onNewConnection();
    void drain();

    QString mOwnKey;
    std::unique_ptr<QTcpServer> mServer;
    std::unique_ptr<KCnxVpn> mCnx;
    QList<QByteArray> mReceived;
    int mIncoming = 0;
    bool mQuickAck = false;
};
