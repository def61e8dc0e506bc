#include "chat/kgroupchat.h"

#include "users/kgroup.h"

KGroupChat::KGroupChat(KGroup *group, const QList<KUserAccepted *> &members, KNetworkChat *manager, QObject *parent)
    : KPublicChat(members, manager, group ? group->id() : 0, parent)
    , mGroup(group)
{
    followContactList(false);
}

KGroupChat::~KGroupChat() = default;

QString KGroupChat::infoText() const
{
    const QString title = QLatin1Char('"') + (mGroup ? mGroup->title() : QString()) + QLatin1Char('"');
    return sendToOfflineUsers()
        ? tr("Your messages will be sent to all the users of the group %1").arg(title)
        : tr("Your messages will be sent to all the connected users of the group %1").arg(title);
}
