/*
 * Chooses between the system's adapters and an installed replacement, and looks up an address in a
 * list the caller has fetched.
 */
#include "platform/knetworkadapters.h"

#include "platform/knetworkadapterslinux.h"

static const KNetworkAdapters *sAdapters = nullptr;

KNetworkAdapters::~KNetworkAdapters() = default;

const KNetworkAdapters &KNetworkAdapters::system()
{
    static const KNetworkAdaptersLinux adapters;
    return sAdapters ? *sAdapters : adapters;
}

void KNetworkAdapters::setReplacement(const KNetworkAdapters *replacement)
{
    sAdapters = replacement;
}

bool KNetworkAdapters::findAdapter(const QList<TNetworkAdapter> &adapters, const QString &address, QString *router,
                                   bool *dhcp)
{
    // Both results are reset first, so a miss leaves nothing from an earlier lookup. Neither
    // pointer may be null.
    router->clear();
    *dhcp = false;
    for (const TNetworkAdapter &adapter : adapters) {
        if (!adapter.addresses.contains(address))
            continue;
        *router = adapter.gateways.value(0);
        *dhcp = adapter.dhcp;
        // The router stays empty when this adapter has no gateway.
        return true;
    }
    return false;
}
