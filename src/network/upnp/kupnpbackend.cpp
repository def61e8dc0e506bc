/*
 * Makes the router backend through a function that the tl_upnp library registers when loaded, so
 * nothing here names the library's own class.
 */
#include "network/upnp/kupnpbackend.h"

#include "platform/kprogramlibrary.h"

namespace {
KUPnPBackend::Maker sUpnpMaker = nullptr;
}

KUPnPBackend::~KUPnPBackend() = default;

std::unique_ptr<KUPnPBackend> KUPnPBackend::create()
{
    if (const Maker maker = programLibraryMaker(QStringLiteral("tl_upnp"), sUpnpMaker))
        return std::unique_ptr<KUPnPBackend>(maker());
    return nullptr;
}

void KUPnPBackend::setMaker(Maker maker)
{
    sUpnpMaker = maker;
}
