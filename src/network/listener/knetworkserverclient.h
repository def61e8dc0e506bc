#pragma once
#include <QObject>

class QTimer;
class KCnxVpn;
class KNetworkServer;

// Holds an incoming peer connection until its first message names the caller, then
// hands it to that contact.
class KNetworkServerClient : public QObject
{
    Q_OBJECT
public:
    KNetworkServerClient(KNetworkServer *server, KCnxVpn *connection);
    ~KNetworkServerClient() override;

private slots:
    void onReadyRead();

private:
    KNetworkServer *mServer = nullptr;
    KCnxVpn *mConnection = nullptr;
    QTimer *mTimeout = nullptr;
};
