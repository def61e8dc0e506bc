#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QTcpSocket;
class KNetworkServer;

// The central server's line channel on the listening port.
class KAdminServer : public QObject
{
    Q_OBJECT
public:
    explicit KAdminServer(KNetworkServer *server);
    ~KAdminServer() override;

    void addClient(QTcpSocket *socket);
    // One trimmed line; true means the reply is "OK".
    bool execute(const QByteArray &line);

    KNetworkServer *server() const { return mServer; }

signals:
    // A refresh of every object was passed on to the refresher (not one held back).
    void refreshAllPassedOn();

private:
    void updateUser(qint32 id);

    KNetworkServer *mServer = nullptr;
    QElapsedTimer mLastRefreshAll;
};
