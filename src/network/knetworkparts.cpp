// The parts users hold of the subsystems above them, made here so that users includes none
// of those subsystems (users/kuserparts.h).
#include "users/kuserparts.h"

#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"

namespace {
template <class T> KUserPart<T> ownedPart(T *part)
{
    return KUserPart<T>(part, [](T *owned) { delete owned; });
}
} // namespace

KUserPart<KUserChat> KUserParts::contactChat(KUserAccepted *contact)
{
    return ownedPart(new KUserChat(contact));
}

bool KUserParts::chatHasUnread(const KUserChat *chat)
{
    return chat && chat->hasUnreadMessages();
}

KUserPart<KGroupChat> KUserParts::groupChat(KGroup *group)
{
    KNetwork *net = group->network();
    KNetworkChat *manager = net ? net->chat() : nullptr;
    if (!manager)
        return ownedPart<KGroupChat>(nullptr);
    QList<KUserAccepted *> members;
    for (KUser *user : group->users()) {
        if (user->isAccepted())
            members << static_cast<KUserAccepted *>(user);
    }
    auto *chat = new KGroupChat(group, members, manager, group);
    // After the group's own bookkeeping of the same signals, as the group did it.
    QObject::connect(group, &KUserSet::userAdded, chat, [chat](KUser *user) {
        if (user->isAccepted())
            chat->addMember(static_cast<KUserAccepted *>(user));
    });
    QObject::connect(group, &KUserSet::userRemoved, chat, [chat](KUser *user) {
        if (user->isAccepted())
            chat->removeMember(static_cast<KUserAccepted *>(user));
    });
    return ownedPart(chat);
}
