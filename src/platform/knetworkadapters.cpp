#include "platform/knetworkadapters.h"

#include "platform/knetworkadapterslinux.h"

static const KNetworkAdapters *sReplacement = nullptr;

KNetworkAdapters::~KNetworkAdapters() = default;

const KNetworkAdapters &KNetworkAdapters::system()
{
    static const KNetworkAdaptersLinux adapters;
    return sReplacement ? *sReplacement : adapters;
}

void KNetworkAdapters::setReplacement(const KNetworkAdapters *replacement)
{
    sReplacement = replacement;
}

bool KNetworkAdapters::findAdapter(const QList<TNetworkAdapter> &adapters, const QString &address, QString *router,
                                   bool *dhcp)
{
    router->clear();
    *dhcp = false;
    for (const TNetworkAdapter &adapter : adapters) {
        if (!adapter.addresses.contains(address))
            continue;
        *router = adapter.gateways.value(0);
        *dhcp = adapter.dhcp;
        return true;
    }
    return false;
}
