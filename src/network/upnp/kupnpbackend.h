#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

// The router side of the port mapper. The program uses the miniupnpc one; tests give
// their own so that no discovery ever leaves the machine.
class KUPnPBackend
{
public:
    using Maker = KUPnPBackend *(*)();

    virtual ~KUPnPBackend();

    // The program's own, from the router library (tl_upnp, beside the program, loaded now
    // if it is not yet); null when that library cannot be loaded.
    static std::unique_ptr<KUPnPBackend> create();
    // Called by the router library when it is loaded.
    static void setMaker(Maker maker);

    // Brings up what the socket layer needs before a discovery; false when it cannot.
    virtual bool startSockets() = 0;
    // Looks for devices for at most delayMs; true when a device list is held afterwards.
    virtual bool discover(int delayMs) = 0;
    virtual bool hasDevices() const = 0;
    // Chooses a router among the devices: 0 none, 1 connected gateway, 2 gateway not
    // connected, 3 a device that is no gateway. Fills this computer's address on its network.
    virtual int chooseGateway(QByteArray *lanAddress) = 0;
    // 0 means the router took it.
    virtual int addPortMapping(const QByteArray &externalPort, const QByteArray &internalPort,
                               const QByteArray &internalClient, const QByteArray &description,
                               const QByteArray &protocol) = 0;
    virtual int deletePortMapping(const QByteArray &externalPort, const QByteArray &protocol) = 0;
    virtual void freeUrls() = 0;
    virtual void freeDevices() = 0;
    // The computer's name as the system gives it, empty when it cannot be read.
    virtual QString computerName() const = 0;
};
