/*
 * Declares a router backend that keeps miniupnpc's device list, control URLs and service data
 * between calls and releases them in its destructor.
 */
#pragma once
#include "network/upnp/kupnpbackend.h"

#include <memory>

// Incomplete types here: the destructor must stay in the .cpp, where unique_ptr can see them
// whole.
struct UPNPDev;
struct UPNPUrls;
struct IGDdatas;

// Router access through miniupnpc.
class KMiniUPnPBackend : public KUPnPBackend
{
public:
    KMiniUPnPBackend();
    ~KMiniUPnPBackend() override;

    bool startSockets() override;
    bool discover(int delayMs) override;
    bool hasDevices() const override;
    int chooseGateway(QByteArray *lanAddress) override;
    int addPortMapping(const QByteArray &externalPort, const QByteArray &internalPort, const QByteArray &internalClient,
                       const QByteArray &description, const QByteArray &protocol) override;
    int deletePortMapping(const QByteArray &externalPort, const QByteArray &protocol) override;
    void freeUrls() override;
    void freeDevices() override;
    QString computerName() const override;

private:
    UPNPDev *mDevices = nullptr;
    std::unique_ptr<UPNPUrls> mUrls;
    std::unique_ptr<IGDdatas> mData;
    // True while mUrls holds strings that FreeUPNPUrls has to release.
    bool mUrlsHeld = false;
};
