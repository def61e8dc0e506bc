// The parts users hold of the subsystems above them, and what the shares ask of the
// transfers: answered here, so that users and shares include none of the subsystems above
// them (users/kuserparts.h, shares/ksharetransfers.h).
#include "users/kuserparts.h"

#include "blog/kblogaccepted.h"
#include "blog/kblogme.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "core/kitemroles.h"
#include "network/knetwork.h"
#include "shares/kshareditem.h"
#include "shares/ksharetransfers.h"
#include "shares/kusershare.h"
#include "transfers/ktrafficitem.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

namespace {
// Wraps a new part with its own deleter. The lambda is created here, where the includes give the
// full class, so code that knows the part only by name can still destroy it. A null part is
// allowed, since deleting null does nothing.
template <class T> KUserPart<T> ownedPart(T *part)
{
    return KUserPart<T>(part, [](T *owned) { delete owned; });
}
} // namespace

// Both signals of the root are tied to the user, so whoever listens to the user hears of changes
// in his shares without knowing the share classes.
KUserPart<KUserShare> KUserParts::share(KUserMore *user)
{
    auto *root = new KUserShare(user);
    QObject::connect(root, &KSharedItem::modified, user, &KUserMore::shareModified);
    QObject::connect(root, &KSharedItem::newFileCountModified, user, &KUserMore::shareNewFileCountModified);
    return ownedPart(root);
}

KUserPart<KUserChat> KUserParts::contactChat(KUserAccepted *contact)
{
    return ownedPart(new KUserChat(contact));
}

// A null chat counts as having nothing unread, so callers may ask before a chat exists.
bool KUserParts::chatHasUnread(const KUserChat *chat)
{
    return chat && chat->hasUnreadMessages();
}

// Yields an empty part when the group has no network or the network has no chat manager, so the
// result must be tested before use. Otherwise the chat starts with the group's present accepted
// users and follows later changes through the two connections below.
KUserPart<KGroupChat> KUserParts::groupChat(KGroup *group)
{
    KNetwork *net = group->network();
    KNetworkChat *manager = net ? net->chat() : nullptr;
    if (!manager)
        return ownedPart<KGroupChat>(nullptr);
    QList<KUserAccepted *> members;
    for (KUser *user : group->users()) {
        // The cast is unchecked and relies on this test: other kinds of users in the group are
        // skipped.
        if (user->isAccepted())
            members << static_cast<KUserAccepted *>(user);
    }
    auto *chat = new KGroupChat(group, members, manager, group);
    // After the group's own bookkeeping of the same signals, as the group did it.
    QObject::connect(group, &KUserSet::userAdded, chat, [chat](KUser *user) {
        if (user->isAccepted())
            chat->addMember(static_cast<KUserAccepted *>(user));
    });
    // The chat is the context object of both lambdas, so Qt drops these connections when it is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(group, &KUserSet::userRemoved, chat, [chat](KUser *user) {
        if (user->isAccepted())
            chat->removeMember(static_cast<KUserAccepted *>(user));
    });
    return ownedPart(chat);
}

KUserPart<KUserBlog> KUserParts::myBlog(KUserMe *me)
{
    // The template argument is spelled out because deduction would give a part of KBlogMe, not the
    // declared return type. Deletion then goes through the base pointer, which QObject's virtual
    // destructor allows.
    return ownedPart<KUserBlog>(new KBlogMe(me));
}

// Signals run both ways: the contact's connection drives the blog, and a change of the blog's
// new-content state comes back as a modification of the contact.
KUserPart<KUserBlog> KUserParts::contactBlog(KUserAccepted *contact)
{
    auto *blog = new KBlogAccepted(contact);
    QObject::connect(contact, &KUserAccepted::connected, blog, &KBlogAccepted::on_user_connected);
    QObject::connect(blog, &KUserBlog::hasNewContentChanged, contact, &KUserAccepted::modified);
    return ownedPart<KUserBlog>(blog);
}

// Unlike chatHasUnread, the blog functions from here on use the pointer untested: it must not be
// null.
int KUserParts::blogVersion(const KUserBlog *blog)
{
    return blog->blogVersion();
}

bool KUserParts::blogHasNewContent(const KUserBlog *blog)
{
    return blog->hasNewContent();
}

void KUserParts::setBlogVersion(KUserBlog *blog, int version)
{
    blog->setBlogVersion(version);
}

void KUserParts::blogModified(KUserBlog *blog)
{
    blog->onModified();
}

// Call once per pair: a second call would double the connections, and each change would then be
// reported twice.
void KShareTransfers::follow(KSharedItem *item, KTrafficItem *transfer)
{
    QObject::connect(transfer, &KTrafficItem::modified, item, &KSharedItem::emit_modified);
    QObject::connect(transfer, &KItem::actionsChanged, item, &KItem::actionsChanged);
    QObject::connect(transfer, &KTrafficItem::aboutToBeDeleted, item, &KSharedItem::removeTrafficItem);
}

// Undoes exactly the pairs made in follow and leaves other connections between the two objects
// alone. A pair added there must be added here too.
void KShareTransfers::unfollow(KSharedItem *item, KTrafficItem *transfer)
{
    QObject::disconnect(transfer, &KTrafficItem::modified, item, &KSharedItem::emit_modified);
    QObject::disconnect(transfer, &KItem::actionsChanged, item, &KItem::actionsChanged);
    QObject::disconnect(transfer, &KTrafficItem::aboutToBeDeleted, item, &KSharedItem::removeTrafficItem);
}

QString KShareTransfers::sizeText(const KTrafficItem *transfer)
{
    return transfer->sizeText();
}

QList<qint32> KShareTransfers::actions(const KTrafficItem *transfer)
{
    return transfer->actions();
}

bool KShareTransfers::execAction(KTrafficItem *transfer, int id, QWidget *view)
{
    return transfer->execAction(id, view);
}

KTrafficItem *KShareTransfers::rowItem(KTrafficItem *transfer)
{
    return transfer->shareRowItem();
}

QPixmap KShareTransfers::thumbnailPixmap(KTrafficItem *transfer)
{
    return transfer->thumbnailPixmap();
}

// Values are read from the transfer at each call and not cached, so a view must ask again after a
// change. For a role not listed the result is an invalid QVariant, which Qt views take as no data.
QVariant KShareTransfers::rowData(const KTrafficItem *transfer, int role)
{
    switch (role) {
    case TransferIconRole: return QVariant(transfer->stateIcon());
    case TransferStateRole: return QVariant(transfer->stateText());
    case TransferUserRole: return QVariant(transfer->userName());
    case TransferSpeedRole: return QVariant(transfer->speedText());
    case TransferTimeRole: return QVariant(transfer->remainingTimeText());
    case TransferSizeRole: return QVariant(transfer->sizeText());
    case TransferProgressRole: return QVariant(transfer->progress());
    case TransferColorRole: return QVariant(transfer->stateColor());
    case TransferShutdownRole: return QVariant(transfer->shutdownWhenCompleted());
    default: return QVariant();
    }
}
