#pragma once
#include "network/upnp/kupnpbackend.h"

#include <functional>
#include <memory>
#include <mutex>

// The program's router side, made when a discovery first needs it: miniupnpc and the
// library that holds its backend are loaded then, not with the program, which most runs
// never ask for a port mapping. A backend that cannot be made finds no device.
class KUPnPBackendOnDemand : public KUPnPBackend
{
public:
    using MakeBackend = std::function<std::unique_ptr<KUPnPBackend>()>;

    // Null: KUPnPBackend::create.
    explicit KUPnPBackendOnDemand(MakeBackend make = {});
    ~KUPnPBackendOnDemand() override;

    bool startSockets() override;
    bool discover(int delayMs) override;
    bool hasDevices() const override;
    int chooseGateway(QByteArray *lanAddress) override;
    int addPortMapping(const QByteArray &externalPort, const QByteArray &internalPort, const QByteArray &internalClient,
                       const QByteArray &description, const QByteArray &protocol) override;
    int deletePortMapping(const QByteArray &externalPort, const QByteArray &protocol) override;
    void freeUrls() override;
    void freeDevices() override;
    // Answered without the router library: the port mapper asks it as it is made.
    QString computerName() const override;

private:
    // Made on the first call that needs it (once, whatever the outcome).
    KUPnPBackend *backend();
    // Only what was made already: nothing is loaded to be freed or asked about.
    KUPnPBackend *made() const;

    MakeBackend mMake;
    std::once_flag mOnce;
    std::unique_ptr<KUPnPBackend> mBackend;
};
