#pragma once
#include "network/commands/kservercommand.h"

#include <QAtomicInt>
#include <QMetaObject>
#include <QString>

class KNetwork;
class KNetworkUPnP;

// The sign-in command. Its thread waits until the listening port is mapped on the
// router (or the attempt is given up) before it posts "OpenNetwork", so that the
// server learns a port that is really open.
class KCmdOpenNetwork : public KServerCommand
{
    Q_OBJECT
public:
    explicit KCmdOpenNetwork(KNetwork *network);
    ~KCmdOpenNetwork() override;

    // Adds the user name, asks the mapper to start and queues the command. Without a
    // mapper the request goes out at once.
    void start(const QString &user, quint16 port, KNetworkUPnP *upnp);

    bool isWaiting() const { return mWaiting.loadAcquire() != 0; }

    // How often the waiting thread looks at the mapping and the abort flag.
    static int &pollIntervalMs();

public slots:
    // The mapper is initialised: ask it to map the port.
    void addPort();
    // The mapping attempt has ended, successful or not.
    void runThread();

protected:
    void run() override;

private:
    KNetwork *mNetwork;
    KNetworkUPnP *mUpnp = nullptr;
    quint16 mPort = 0;
    QAtomicInt mWaiting;
    QMetaObject::Connection mUpnpConnection;
};
