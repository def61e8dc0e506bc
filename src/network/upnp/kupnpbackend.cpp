#include "network/upnp/kupnpbackend.h"

#include "core/kprogramlibrary.h"

namespace {
KUPnPBackend::Maker sMaker = nullptr;
}

KUPnPBackend::~KUPnPBackend() = default;

std::unique_ptr<KUPnPBackend> KUPnPBackend::create()
{
    // Linked in (tests) or loaded now: the library registers the maker as it loads.
    if (sMaker || (loadProgramLibrary(QStringLiteral("tl_upnp")) && sMaker))
        return std::unique_ptr<KUPnPBackend>(sMaker());
    return nullptr;
}

void KUPnPBackend::setMaker(Maker maker)
{
    sMaker = maker;
}
