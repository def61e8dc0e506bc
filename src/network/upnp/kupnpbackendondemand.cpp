/*
 * Stands in front of the real router backend and puts off making it, and so loading its library,
 * until a call needs it. Calls that start work go through backend(), which makes it; those that
 * only ask or free go through made(), which does not. Without a real backend each call gives an
 * answer its caller takes as no router.
 */
#include "network/upnp/kupnpbackendondemand.h"

#include <QSysInfo>

KUPnPBackendOnDemand::KUPnPBackendOnDemand(MakeBackend make)
    : mMake(make ? std::move(make) : MakeBackend(&KUPnPBackend::create))
{ }

KUPnPBackendOnDemand::~KUPnPBackendOnDemand() = default;

KUPnPBackend *KUPnPBackendOnDemand::backend()
{
    // Made once, even if several threads come together. A null result is kept too, so a library
    // that could not be loaded is not tried again.
    std::call_once(mOnce, [this] { mBackend = mMake(); });
    return mBackend.get();
}

KUPnPBackend *KUPnPBackendOnDemand::made() const
{
    return mBackend.get();
}

bool KUPnPBackendOnDemand::startSockets()
{
    // Without the library there is nothing to start: the discovery that follows finds
    // nothing, as when no router answers.
    KUPnPBackend *router = backend();
    // False would make the caller stop with an error instead of going on to find no devices.
    return router ? router->startSockets() : true;
}

bool KUPnPBackendOnDemand::discover(int delayMs)
{
    KUPnPBackend *router = backend();
    return router && router->discover(delayMs);
}

bool KUPnPBackendOnDemand::hasDevices() const
{
    const KUPnPBackend *router = made();
    return router && router->hasDevices();
}

int KUPnPBackendOnDemand::chooseGateway(QByteArray *lanAddress)
{
    KUPnPBackend *router = backend();
    return router ? router->chooseGateway(lanAddress) : 0;
}

int KUPnPBackendOnDemand::addPortMapping(const QByteArray &externalPort, const QByteArray &internalPort,
                                         const QByteArray &internalClient, const QByteArray &description,
                                         const QByteArray &protocol)
{
    KUPnPBackend *router = backend();
    // 0 would mean that the router took the mapping, so a missing backend must answer something
    // else.
    return router ? router->addPortMapping(externalPort, internalPort, internalClient, description, protocol) : -1;
}

int KUPnPBackendOnDemand::deletePortMapping(const QByteArray &externalPort, const QByteArray &protocol)
{
    KUPnPBackend *router = backend();
    return router ? router->deletePortMapping(externalPort, protocol) : -1;
}

void KUPnPBackendOnDemand::freeUrls()
{
    // If no backend was made there is nothing to free, and freeing must not load the library.
    if (KUPnPBackend *router = made())
        router->freeUrls();
}

void KUPnPBackendOnDemand::freeDevices()
{
    if (KUPnPBackend *router = made())
        router->freeDevices();
}

QString KUPnPBackendOnDemand::computerName() const
{
    // Answered by Qt, so asking for the name at start-up does not load the library.
    return QSysInfo::machineHostName();
}
