/*
 * Declares the id-keyed owner of the groups, with lookups for callers and signals for listeners.
 * Changes from the server enter through updateGroup(), and each change of the map is announced
 * before and after it happens.
 */
#pragma once
#include <QList>
#include <QMap>
#include <QObject>

class QDomElement;
class KGroup;
class KNetwork;
class KUser;

// Every group and quorl of the signed-in network by id (the default group, id 0,
// first). It owns them and re-emits their membership signals with the group.
class KGroupList : public QObject
{
    Q_OBJECT
public:
    explicit KGroupList(KNetwork *network);
    ~KGroupList() override;

    // May return an existing group, updated, when the element's id is already known.
    KGroup *createGroup(const QDomElement &element);
    bool updateGroup(const QDomElement &element);
    // Also deletes the group, which must not be null.
    void removeGroup(KGroup *group);

    // Null for an unknown id, and so is defaultGroup() until group 0 has arrived.
    KGroup *groupById(int id) const { return mGroups.value(id); }
    KGroup *defaultGroup() const { return groupById(0); }
    QList<KGroup *> groups() const { return mGroups.values(); }
    KGroup *groupByName(const QString &name) const;
    KNetwork *network() const;

signals:
    void groupAboutToBeAdded(KGroup *group);
    void groupAdded(KGroup *group);
    void groupModified(KGroup *group);
    void groupAboutToBeRemoved(KGroup *group);
    void groupRemoved(KGroup *group);
    void userAboutToBeAddedToGroup(KUser *user, KGroup *group);
    void userAddedToGroup(KUser *user, KGroup *group);
    void userAboutToBeRemovedFromGroup(KUser *user, KGroup *group);
    void userRemovedFromGroup(KUser *user, KGroup *group);

public slots:
    void emit_groupModified();
    void emit_userAboutToBeAddedToGroup(KUser *user);
    void emit_userAddedToGroup(KUser *user);
    void emit_userAboutToBeRemovedFromGroup(KUser *user);
    void emit_userRemovedFromGroup(KUser *user);

private:
    // Keyed by the group's own id, which removeGroup() relies on. QMap sorts by key, and that
    // gives groups() its order.
    QMap<int, KGroup *> mGroups;
};
