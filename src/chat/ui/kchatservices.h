#pragma once

#include "chat/knetworkchat.h"
#include "network/kcurrentnetwork.h"

class KChatShortcuts;
class KNetworkCache;

// The signed-in network's picture cache and shortcut table, as the chat windows reach
// them; null while nobody is signed in.
namespace KChatServices {

inline KNetworkCache *cache()
{
    return KCurrentNetwork::cache();
}

inline KChatShortcuts *shortcuts()
{
    KNetworkChat *chat = KCurrentNetwork::chat();
    return chat ? chat->shortcuts() : nullptr;
}

} // namespace KChatServices
