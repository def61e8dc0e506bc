/*
 * Forwards each call to the KNetwork method of the same name after testing the pointer, so callers
 * need no null test for the network itself. Only that pointer is tested: what the network returns
 * is passed on as it is.
 */
#include "network/knetworkservices.h"

#include "network/knetwork.h"

KUserList *KNetworkServices::users(const KNetwork *network)
{
    return network ? network->users() : nullptr;
}

KUserMe *KNetworkServices::me(const KNetwork *network)
{
    // Null can also come from a network that exists, so callers test the result either way.
    return network ? network->me() : nullptr;
}

qint32 KNetworkServices::myId(const KNetwork *network)
{
    // 0 alone does not tell a missing network from one whose own id is 0.
    return network ? network->myId() : 0;
}

QString KNetworkServices::sessionId(const KNetwork *network)
{
    return network ? network->sessionId() : QString();
}

KGroupList *KNetworkServices::groups(const KNetwork *network)
{
    return network ? network->groups() : nullptr;
}

KNetworkChat *KNetworkServices::chat(const KNetwork *network)
{
    return network ? network->chat() : nullptr;
}

KNetworkCache *KNetworkServices::cache(const KNetwork *network)
{
    return network ? network->cache() : nullptr;
}

KNetworkTraffic *KNetworkServices::traffic(const KNetwork *network)
{
    return network ? network->traffic() : nullptr;
}

QSettings *KNetworkServices::settings(const KNetwork *network)
{
    return network ? network->settings() : nullptr;
}

QString KNetworkServices::dataPath(const KNetwork *network)
{
    return network ? network->dataPath() : QString();
}
