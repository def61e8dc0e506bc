/*
 * Turns the server's group elements into owned KGroup and KQuorl objects and keeps them current.
 * updateGroup() is the entry point: by tag and content it removes a group, queues a refresh,
 * updates a known group or creates a new one. The signals of a new group are wired to relay slots,
 * which use sender() to add the group that the original signal does not name. Creation and removal
 * emit their signals in a fixed order that tells listeners whether the group is in the map yet.
 */
#include "users/kgrouplist.h"

#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kgroup.h"
#include "users/kquorl.h"
#include "users/kuser.h"

#include <QDomElement>

KGroupList::KGroupList(KNetwork *network)
    : QObject(network)
{ }

KGroupList::~KGroupList()
{
    // Works on a copy, because removeGroup() takes entries out of mGroups during the loop.
    const QList<KGroup *> all = groups();
    for (KGroup *group : all)
        removeGroup(group);
}

KNetwork *KGroupList::network() const
{
    // The network is the QObject parent. Once its destructor has got down to ~QObject the cast
    // gives null, so callers check the result.
    return qobject_cast<KNetwork *>(parent());
}

// A missing child or text that is no number gives 0: for needupdate that means no, for id it means
// the default group.
static int groupChildNumber(const QDomElement &element, const char *tag)
{
    return element.firstChildElement(QLatin1String(tag)).text().toInt();
}

KGroup *KGroupList::createGroup(const QDomElement &element)
{
    const int id = groupChildNumber(element, "id");
    // A second element for a known id updates that group: two objects under one id
    // would leave one of them unowned, with members still pointing at it.
    if (KGroup *known = groupById(id)) {
        known->updateFromXml(element);
        return known;
    }
    const QString type = element.firstChildElement(QStringLiteral("type")).text();
    KGroup *group = type == QLatin1String("QUORL") ? new KQuorl(this, id) : new KGroup(this, id, GroupPlain);
    // Wired before the first parse, so changes made by updateFromXml() below are relayed as
    // groupModified() ahead of groupAdded().
    connect(group, &KObject::modified, this, &KGroupList::emit_groupModified);
    connect(group, &KUserSet::userAdded, this, &KGroupList::emit_userAddedToGroup);
    connect(group, &KUserSet::userAboutToBeRemoved, this, &KGroupList::emit_userAboutToBeRemovedFromGroup);
    connect(group, &KUserSet::userRemoved, this, &KGroupList::emit_userRemovedFromGroup);
    connect(group, &KUserSet::userAboutToBeAdded, this, &KGroupList::emit_userAboutToBeAddedToGroup);
    // At this point the group has its id and type but is not in the map, and its element has not
    // been read.
    emit groupAboutToBeAdded(group);
    mGroups.insert(id, group);
    group->updateFromXml(element);
    emit groupAdded(group);
    if (KNetwork *net = network()) {
        emit net->objectCreated(group);
        // Connected last, so the changes of the first parse do not reach KNetwork::onModified().
        connect(group, &KObject::modified, net, &KNetwork::onModified);
    }
    return group;
}

// True means the tag was recognised, even when nothing changed, as with groupnotfound for an
// unknown id.
bool KGroupList::updateGroup(const QDomElement &element)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("groupnotfound")) {
        if (KGroup *group = groupById(groupChildNumber(element, "id")))
            removeGroup(group);
        return true;
    }
    if (tag != QLatin1String("group"))
        return false;
    const int id = groupChildNumber(element, "id");
    // Such an element is a notice to fetch again: only its id is used, so it also works for a
    // group not created yet.
    if (groupChildNumber(element, "needupdate") != 0) {
        KNetwork *net = network();
        if (net && net->updater())
            net->updater()->addObjectToUpdate(KObject::GROUP, id);
        return true;
    }
    if (KGroup *group = groupById(id))
        group->updateFromXml(element);
    else
        createGroup(element);
    return true;
}

// The first signal finds the group still in the map, the second finds it gone from there but still
// alive. Deleting it then takes it out of its members' lists. The caller's pointer is dead on
// return.
void KGroupList::removeGroup(KGroup *group)
{
    emit groupAboutToBeRemoved(group);
    mGroups.remove(group->id());
    emit groupRemoved(group);
    group->clearBusy();
    delete group;
    // Listeners may use the pointer only as a key from here on.
    if (KNetwork *net = network())
        emit net->objectDeleted(group);
}

// Goes through the groups by ascending id and returns the first match, ignoring case.
KGroup *KGroupList::groupByName(const QString &name) const
{
    for (KGroup *group : mGroups) {
        if (group->name().compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

// modified() carries no argument, so sender() is the only way to tell which group changed.
void KGroupList::emit_groupModified()
{
    if (auto *group = qobject_cast<KGroup *>(sender()))
        emit groupModified(group);
}

void KGroupList::emit_userAboutToBeAddedToGroup(KUser *user)
{
    emit userAboutToBeAddedToGroup(user, qobject_cast<KGroup *>(sender()));
}

void KGroupList::emit_userAddedToGroup(KUser *user)
{
    emit userAddedToGroup(user, qobject_cast<KGroup *>(sender()));
}

void KGroupList::emit_userAboutToBeRemovedFromGroup(KUser *user)
{
    emit userAboutToBeRemovedFromGroup(user, qobject_cast<KGroup *>(sender()));
}

void KGroupList::emit_userRemovedFromGroup(KUser *user)
{
    emit userRemovedFromGroup(user, qobject_cast<KGroup *>(sender()));
}
