#pragma once

#include "chat/knetworkchat.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"

class KChatShortcuts;
class KNetworkCache;

// The signed-in network's picture cache and shortcut table, as the chat windows reach
// them; null while nobody is signed in.
namespace KChatServices {

inline KNetworkCache *cache()
{
    KNetwork *network = KMainServices::currentNetwork();
    return network ? network->cache() : nullptr;
}

inline KChatShortcuts *shortcuts()
{
    KNetwork *network = KMainServices::currentNetwork();
    KNetworkChat *chat = network ? network->chat() : nullptr;
    return chat ? chat->shortcuts() : nullptr;
}

} // namespace KChatServices
