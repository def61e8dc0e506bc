#pragma once
#include "network/listener/knetworkserver.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QDomElement;
class KCnxMsgIn;
class KCnxMsgOut;
class KCnxVpn;
class KNetwork;
class KTunnelSocket;

// Time limits of the relay tunnel; tests shorten them.
struct TTunnelTimeouts
{
    int helloMs = 30000;       // the tunnel server must answer the hello within this
    int retryMs = 10000;       // a lost tunnel is connected again after this
    int stillAliveMs = 180000; // an accepted tunnel says it is still there this often
};

// The one connection to the relay (tunnel server) named by my address record. Through
// it the server hands over incoming connections as numbered channels, and contacts that
// can only be reached through a relay are dialled over channels of it.
class KNetworkTunnel : public QObject
{
    Q_OBJECT
public:
    enum EState {
        Unconnected = 0,
        Connecting = 1,
        Accepted = 2
    };

    // Message codes of the tunnel protocol.
    enum ECode : quint16 {
        Hello = 0xF000,
        NewChannel = 0xF001,
        ChannelOpened = 0xF002,
        ChannelWritten = 0xF003,
        CloseChannel = 0xF004,
        UpdateUser = 0xF005,
        StillAlive = 0xF007,
        TunnelAccepted = 0xF008,
        OpenChannel = 0xF100,
        ChannelDataOut = 0xF101,
        ChannelDataIn = 0xF102,
    };

    // Losses in a row after which the signed-in network is given up.
    static constexpr int MaxFailures = 5;

    explicit KNetworkTunnel(KNetwork *network);
    ~KNetworkTunnel() override;

    // The relay port: the setting "Network/TunnelPort", 80 when unset.
    static quint16 portSetting();
    static quint16 defaultPort() { return 80; }
    static TTunnelTimeouts &timeouts();
    KNetwork *network() const { return mNetwork; }

    // The "tunnels" element of the sign-in answer: tunnel server ids and addresses.
    void setTunnels(const QDomElement &tunnels);
    // The lowest id of a tunnel server at this address, 0 when none.
    int tunnelId(const QString &address) const;
    // The address of the tunnel server with this id, empty when unknown.
    QString tunnelAddress(int id) const;

    int state() const { return mState; }
    int failures() const { return mFailures; }
    // The TCP link to the tunnel server is up (accepted or not yet).
    bool isConnected() const;
    KCnxVpn *connection() const { return mCnx; }
    int messagesToWrite() const;

    // A new channel under this id; a channel that already holds the id is aborted.
    // Contacts dialling through the relay call it with the contact's id and false.
    KTunnelSocket *createSocket(int channelId, bool accepted);
    KTunnelSocket *channel(int channelId) const { return mChannels.value(channelId); }
    int channelCount() const { return int(mChannels.size()); }

    // The listener that takes incoming channels: the network's, unless one is set here.
    void setServer(KNetworkServer *server) { mServerOverride = server; }
    KNetworkServer *server() const;

    // Queues a message on the tunnel connection.
    void send(const KCnxMsgOut *message);

signals:
    void stateChanged();
    void readyWrite();

public slots:
    void start();

private slots:
    void on_mTimerRetry_timeout();
    void on_mTimerStillAlive_timeout();
    void onSocketDestroyed(QObject *socket);
    void onCnxStateChanged();
    void on_mCnx_readyRead();
    void onHelloTimeout();

private:
    void setState(int state);
    void handle(KCnxMsgIn &message);
    void newChannel(int channelId, qint32 callerId);
    void onLost();

    KNetwork *mNetwork;
    KCnxVpn *mCnx = nullptr;
    int mState = Unconnected;
    QTimer mTimerRetry;
    int mFailures = 0;
    QTimer mTimerStillAlive;
    QTimer mTimerHello;
    QMap<int, KTunnelSocket *> mChannels;
    QMap<int, QString> mTunnelList;
    QPointer<KNetworkServer> mServerOverride;
};
