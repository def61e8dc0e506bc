#pragma once
#include <QMap>
#include <QObject>
#include <QString>

class QDomElement;
class KNetwork;

// The relay tunnel of the signed-in network: one connection to the tunnel server named
// by my address record, through which relayed contacts and HTTP clients reach me. The
// network makes it first among its services and deletes it last.
class KNetworkTunnel : public QObject
{
    Q_OBJECT
public:
    enum EState { Unconnected = 0, Connecting = 1, Accepted = 2 };

    explicit KNetworkTunnel(KNetwork *network);
    ~KNetworkTunnel() override;

    KNetwork *network() const { return mNetwork; }
    int state() const { return mState; }

    // The "tunnels" element of the sign-in answer: tunnel server ids and addresses.
    void setTunnels(const QDomElement &tunnels);
    // The lowest id of a tunnel server at this address, 0 when none.
    int tunnelId(const QString &address) const;

signals:
    void stateChanged();

private:
    KNetwork *mNetwork;
    int mState = Unconnected;
    QMap<int, QString> mTunnelList;
};
