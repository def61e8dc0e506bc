#pragma once
#include <QObject>
#include <QString>
#include <QTcpServer>

class KCnxVpn;
class KNetwork;

// The peer path of the listening port, for tests of contacts: every incoming connection
// is keyed with my key and handed to the contact that its first message (ContactHello)
// names; anything else is dropped.
class PeerHandOver : public QObject
{
    Q_OBJECT
public:
    PeerHandOver(KNetwork *network, const QString &myKey);
    quint16 port() const { return mServer.serverPort(); }

private:
    void firstMessage(KCnxVpn *cnx);

    KNetwork *mNetwork;
    QString mKey;
    QTcpServer mServer;
};
