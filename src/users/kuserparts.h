#pragma once
#include <memory>

class KGroup;
class KGroupChat;
class KUserAccepted;
class KUserChat;

// A part that a user or a group holds of a subsystem above users (a chat, a share root, a
// blog). Its deleter comes with it, so users never needs the part's class whole.
template <class T> using KUserPart = std::unique_ptr<T, void (*)(T *)>;

// The makers of those parts and the few questions users asks of them. Users declares
// them and includes none of those subsystems; the network object's files, which may
// include every subsystem, define them (network/knetworkparts.cpp).
namespace KUserParts {
// A contact's private chat.
KUserPart<KUserChat> contactChat(KUserAccepted *contact);
bool chatHasUnread(const KUserChat *chat);
// A group's chat, following the group's contacts; none without the network's chat service.
KUserPart<KGroupChat> groupChat(KGroup *group);
} // namespace KUserParts
