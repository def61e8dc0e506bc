/*
 * Runs one text search from construction to its end. The scope path is resolved either to
 * connected contacts, who are sent a request, or to my own folders, which a queued task searches.
 * Hits return as paths, through onMessage() or the task's signal, and both routes meet in
 * addItem(). The list of awaited contacts decides the end: once it runs empty, finishSearch()
 * marks the search finished and announces it a single time. Changes to the hits are signalled
 * before and after they happen, and models rely on that order.
 */
#include "shares/ksearch.h"

#include "core/kobject.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/knetworksearch.h"
#include "shares/kshareditem.h"
#include "shares/ksharetasksearchitems.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

namespace {

// Ids go on for the program's life, across sign-ins.
qint32 &idCounter()
{
    static qint32 counter = 0;
    return counter;
}

} // namespace

KSearch::KSearch(const QString &text, const QString &scopePath, KNetworkSearch *manager)
    : QObject(manager)
    , mId(++idCounter())
    , mScopePath(scopePath)
    , mText(text)
{
    // A search started on a results page covers the scope of the search shown.
    if (KSearch *shown = manager ? manager->searchFromPath(scopePath) : nullptr)
        mScopePath = shown->scopePath();
    // This may already send requests, so the id, the text and the final scope path must be set
    // before it.
    resolveScope(manager);
}

KSearch::~KSearch()
{
    // The loops walk copies because removeUser() and removeItem() shorten the member lists.
    // Dropping the last awaited contact of a running search also emits searchFinished.
    for (KUserAccepted *user : QList<KUserAccepted *>(mUsers))
        removeUser(user);
    for (KSharedItem *item : QList<KSharedItem *>(mResults))
        removeItem(item);
}

qint32 KSearch::nextId()
{
    // A look ahead that takes nothing: the id belongs to whichever search is constructed next.
    return idCounter() + 1;
}

QString KSearch::requestText(const QString &text)
{
    // "red car" becomes "*red*car*", and an empty text becomes "**".
    return u'*' + QString(text).replace(u' ', u'*') + u'*';
}

void KSearch::resolveScope(KNetworkSearch *manager)
{
    KNetwork *network = manager ? manager->network() : nullptr;
    QStringList rest;
    KObject *object = network ? KNetwork::objectFromPath(mScopePath, &rest) : nullptr;
    QList<KUserAccepted *> users;
    bool mine = false;
    // A path that leads to no object counts as UNKNOWN, leaves the contacts empty and so ends the
    // search without hits.
    switch (object ? object->kind() : KObject::UNKNOWN) {
    case KObject::USERSET:
        if (object->id() == -1 && network->users() && network->users()->acceptedList())
            users = network->users()->acceptedList()->connectedUsers();
        break;
    case KObject::GROUP:
        if (auto *group = qobject_cast<KGroup *>(object))
            users = group->connectedUsers();
        break;
    case KObject::USER: {
        auto *user = qobject_cast<KUser *>(object);
        if (!user)
            break;
        if (user->isMe()) {
            mine = true;
        } else if (auto *contact = qobject_cast<KUserAccepted *>(user); contact && contact->isConnected()) {
            users.append(contact);
        }
        // With the name "anna" and "Photos" and "2020" left in rest, the prefix is
        // "\\anna\Photos\2020". The request carries only the text, so addItem() applies this limit
        // to the hits.
        if (!rest.isEmpty())
            mPathPrefix = QLatin1String("\\\\") + user->name() + u'\\' + rest.join(u'\\');
        break;
    }
    default: break;
    }

    if (mine) {
        searchMyFolders();
        return;
    }
    if (users.isEmpty()) {
        // The constructor is still running here. Queuing the call lets the creator connect to
        // searchFinished before it is emitted.
        QMetaObject::invokeMethod(this, &KSearch::finishSearch, Qt::QueuedConnection);
        return;
    }
    // The list is complete before the first send, so a contact that drops out meanwhile cannot
    // make the search look finished early. The loop walks the local list, which removals from
    // mUsers do not touch.
    mUsers = users;
    const QString request = requestText(mText);
    for (KUserAccepted *contact : users) {
        connect(contact, &KUserAccepted::disconnected, this, &KSearch::call_removeUser);
        KCnxMsgOut message(contact);
        message << qint16(KNetworkSearch::ItemSearchRequest) << mId << request;
        contact->send(&message, 0);
    }
}

void KSearch::searchMyFolders()
{
    KUserMe *me = KCurrentNetwork::me();
    KUserShare *root = me ? me->share() : nullptr;
    if (!root) {
        QMetaObject::invokeMethod(this, &KSearch::finishSearch, Qt::QueuedConnection);
        return;
    }
    // The search runs until its task reports; a task that goes without reporting (my
    // folders closed with the network) ends it all the same.
    auto *task = new KShareTaskSearchItems(me, mId, requestText(mText));
    connect(task, &KShareTaskSearchItems::itemFound, this, &KSearch::addItem);
    // The sender is the task, not a contact, so call_removeUser() passes null on to removeUser(),
    // which finds nobody awaited and finishes the search.
    connect(task, &KShareTaskSearchItems::searchFinished, this, &KSearch::call_removeUser);
    connect(task, &QObject::destroyed, this, &KSearch::finishSearch);
    root->addTask(task);
}

QString KSearch::path() const
{
    QString scope = mScopePath.mid(10);
    while (scope.endsWith(u'/'))
        scope.chop(1);
    QStringList segments = scope.isEmpty() ? QStringList() : scope.split(u'/');
    while (segments.size() < 3)
        segments.append(QStringLiteral("?"));
    // A "/" of the text would split the title over segments: it shows as a division slash.
    const QString title = tr("Search results for \"%1\"").arg(QString(mText).replace(u'/', QChar(0x2215)));
    return QLatin1String("search://") + segments.join(u'/') + u'/' + QString::number(mId) + u':' + title;
}

void KSearch::onMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *from)
{
    // Only a contact still awaited speaks for this search, and only of its own items.
    if (!from || !mUsers.contains(from))
        return;
    if (code == KNetworkSearch::ItemSearchResult) {
        qint32 itemId = 0;
        QString path;
        *message >> itemId >> path;
        // A damaged hit is dropped without ending anything: the contact stays awaited until its
        // end message or its disconnection.
        if (!message->isBad() && KSharedItem::userFromPath(path) == from)
            addItem(path);
    } else if (code == KNetworkSearch::ItemSearchEnd) {
        removeUser(from);
    }
}

void KSearch::addItem(const QString &path)
{
    if (mResults.size() >= MaxResults)
        return;
    KSharedItem *item = KSharedItem::findByPath(path);
    if (!item || mResults.contains(item))
        return;
    if (!mPathPrefix.isEmpty()) {
        // The prefix names a folder: its own path or a path below it, not a sibling
        // whose name merely begins the same way.
        const QString itemPath = item->filePath();
        // Prefix "\\anna\Photos" admits "\\anna\Photos\a.jpg" but not "\\anna\Photos2\a.jpg".
        if (itemPath != mPathPrefix && !itemPath.startsWith(mPathPrefix + u'\\'))
            return;
    }
    // Must come before the append: the model takes the present number of hits as the new row.
    emit itemAboutToBeAdded(item);
    mResults.append(item);
    connect(item, &KSharedItem::modified, this, &KSearch::emit_itemModified);
    connect(item, &KSharedItem::aboutToBeDeleted, this, &KSearch::removeItem);
    emit itemAdded(item);
}

void KSearch::removeItem(KSharedItem *item)
{
    const qsizetype index = mResults.indexOf(item);
    if (index < 0)
        return;
    // The item is still in the list here, so listeners can look up its row. They must not change
    // the hits from this signal, as the index is already taken.
    emit itemAboutToBeRemoved(item);
    disconnect(item, &KSharedItem::modified, this, &KSearch::emit_itemModified);
    disconnect(item, &KSharedItem::aboutToBeDeleted, this, &KSearch::removeItem);
    mResults.removeAt(index);
    emit itemRemoved(item);
}

void KSearch::emit_itemModified()
{
    if (auto *item = qobject_cast<KSharedItem *>(sender()))
        emit itemModified(item);
}

// Null is allowed and merely checks whether the search is over. The list is shortened before
// userRemoved, so listeners count the contacts that remain.
void KSearch::removeUser(KUserAccepted *user)
{
    if (user) {
        disconnect(user, &KUserAccepted::disconnected, this, &KSearch::call_removeUser);
        mUsers.removeAll(user);
        emit userRemoved(user);
    }
    if (mUsers.isEmpty() && !mFinished)
        finishSearch();
}

void KSearch::call_removeUser()
{
    removeUser(qobject_cast<KUserAccepted *>(sender()));
}

void KSearch::finishSearch()
{
    // Several routes lead here, such as the task's report and then its destruction; only the first
    // one counts.
    if (mFinished)
        return;
    for (KUserAccepted *user : std::as_const(mUsers))
        disconnect(user, &KUserAccepted::disconnected, this, &KSearch::call_removeUser);
    mUsers.clear();
    mFinished = true;
    emit searchFinished();
}
