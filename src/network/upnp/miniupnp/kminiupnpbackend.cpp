/*
 * Finds a router on the local network through miniupnpc and adds or removes port mappings on it. A
 * static initialiser hands makeBackend to KUPnPBackend, so loading the library is enough to
 * register it. The calls build on each other: discover fills the device list, chooseGateway turns
 * it into control URLs and service data, and the mapping calls need those two but not the list.
 */
#include "network/upnp/miniupnp/kminiupnpbackend.h"

#include <QSysInfo>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cstring>

namespace {

KUPnPBackend *makeBackend()
{
    return new KMiniUPnPBackend;
}

// Loading this library is what gives the port mapper a router.
[[maybe_unused]] const bool registered = (KUPnPBackend::setMaker(&makeBackend), true);

} // namespace

KMiniUPnPBackend::KMiniUPnPBackend()
    : mUrls(std::make_unique<UPNPUrls>())
    , mData(std::make_unique<IGDdatas>())
{
    std::memset(mUrls.get(), 0, sizeof(UPNPUrls));
    std::memset(mData.get(), 0, sizeof(IGDdatas));
}

KMiniUPnPBackend::~KMiniUPnPBackend()
{
    freeUrls();
    freeDevices();
}

// POSIX sockets need no start-up call.
bool KMiniUPnPBackend::startSockets()
{
    return true;
}

bool KMiniUPnPBackend::discover(int delayMs)
{
    // A repeated search would otherwise leak the list of the one before.
    freeDevices();
    int error = 0;
    // No multicast interface, no minissdpd socket, any local port, IPv4, the library's ttl.
    mDevices = upnpDiscover(delayMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    return mDevices != nullptr;
}

bool KMiniUPnPBackend::hasDevices() const
{
    return mDevices != nullptr;
}

int KMiniUPnPBackend::chooseGateway(QByteArray *lanAddress)
{
    if (!mDevices)
        return 0;
    // The library overwrites the structure, so strings held from an earlier choice are released
    // first.
    freeUrls();
    char lan[16] = {};
    const int status = UPNP_GetValidIGD(mDevices, mUrls.get(), mData.get(), lan, sizeof(lan));
    mUrlsHeld = status > 0;
    lan[sizeof(lan) - 1] = '\0';
    if (lanAddress)
        *lanAddress = QByteArray(lan);
    return status;
}

int KMiniUPnPBackend::addPortMapping(const QByteArray &externalPort, const QByteArray &internalPort,
                                     const QByteArray &internalClient, const QByteArray &description,
                                     const QByteArray &protocol)
{
    // Without a chosen gateway no request goes out and the caller gets -1; otherwise the result is
    // the library's own, 0 for success.
    if (!mUrlsHeld || !mUrls->controlURL)
        return -1;
    // Empty remote host and no lease limit: the mapping stays until we remove it.
    return UPNP_AddPortMapping(mUrls->controlURL, mData->first.servicetype, externalPort.constData(),
                               internalPort.constData(), internalClient.constData(), description.constData(),
                               protocol.constData(), nullptr, "0");
}

int KMiniUPnPBackend::deletePortMapping(const QByteArray &externalPort, const QByteArray &protocol)
{
    if (!mUrlsHeld || !mUrls->controlURL)
        return -1;
    return UPNP_DeletePortMapping(mUrls->controlURL, mData->first.servicetype, externalPort.constData(),
                                  protocol.constData(), nullptr);
}

void KMiniUPnPBackend::freeUrls()
{
    if (mUrlsHeld)
        FreeUPNPUrls(mUrls.get());
    // Cleared after the release, so a second call, such as the destructor's, frees nothing twice.
    std::memset(mUrls.get(), 0, sizeof(UPNPUrls));
    mUrlsHeld = false;
}

void KMiniUPnPBackend::freeDevices()
{
    if (mDevices)
        freeUPNPDevlist(mDevices);
    mDevices = nullptr;
}

QString KMiniUPnPBackend::computerName() const
{
    return QSysInfo::machineHostName();
}
