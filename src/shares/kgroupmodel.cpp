#include "shares/kgroupmodel.h"

#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"

#include <QMetaObject>

KGroupModel::KGroupModel(QObject *parent)
    : KUserSetModel(parent)
{ }

KGroupModel::~KGroupModel() = default;

void KGroupModel::dropGroup()
{
    if (mGroup)
        disconnect(mGroup, nullptr, this, nullptr);
    mGroup = nullptr;
    // Cuts just this signal of the list, so other connections between the list and this model
    // survive.
    if (KGroupList *groups = KCurrentNetwork::groups())
        disconnect(groups, &KGroupList::groupAboutToBeRemoved, this, nullptr);
}

void KGroupModel::setPath(const QString &path, const QVariant &argument)
{
    // Must come before the new connections, or the signals of the former group would still reach
    // this model.
    dropGroup();
    setCurrentPath(path);
    KGroup *group = nullptr;
    KGroupList *groups = KCurrentNetwork::groups();

    if (path.startsWith(QLatin1String("folders://")) && groups) {
        KObject *object = KCurrentNetwork::objectFromPath(path);
        // A path may resolve to another kind of object; the model then shows an empty set.
        if (object && object->kind() == KObject::GROUP)
            group = groups->groupById(object->id());
    }
    if (!group) {
        setUserSet(nullptr);
        return;
    }
    mGroup = group;
    connect(group, &KObject::modified, this, &KItemModel::updateRoot);
    // The list deletes the group and its set of connected members together: let both go
    // before that.
    connect(groups, &KGroupList::groupAboutToBeRemoved, this, [this](KGroup *leaving) {
        if (leaving != mGroup)
            return;
        dropGroup();
        setUserSet(nullptr);
    });
    setUserSet(group->connectedUserSet());
    const QString text = argument.toString();
    // The eleven characters of the prefix are cut off, so "selectitem:Ann" selects "Ann". Queuing
    // delays the signal until control is back in the event loop, after setPath() has returned.
    if (text.startsWith(QLatin1String("selectitem:")))
        QMetaObject::invokeMethod(
            this, [this, name = text.mid(int(qstrlen("selectitem:")))] { emit_selectRequested(name); },
            Qt::QueuedConnection);
}

void KGroupModel::emit_selectRequested(const QString &name)
{
    emit selectRequested(name);
}

QVariant KGroupModel::data(const QModelIndex &index, int role) const
{
    // An invalid index means the group itself, whose avatar the base class is not asked for.
    if (!index.isValid() && role == AvatarDataRole && mGroup)
        return mGroup->avatarData(nullptr);
    return KUserSetModel::data(index, role);
}

QList<QAction *> KGroupModel::rootActions()
{
    QList<QAction *> result = KUserSetModel::rootActions();
    KActionList *list = KActionList::instance();
    if (mGroup && list) {
        if (QAction *parent = list->action(ActionParentFolder))
            result << parent;
    }
    return result;
}

bool KGroupModel::execAction(int id, const QModelIndexList &selected, QWidget *view)
{
    if (id != ActionParentFolder)
        return KUserSetModel::execAction(id, selected, view);
    // The path is cut at its last slash, so one ending in "/a/b" leads to "/a". Without a group
    // nothing is requested, yet the action counts as handled.
    if (mGroup) {
        const QString path = currentPath();
        emit pathRequested(path.left(path.lastIndexOf(QLatin1Char('/'))), QVariant());
    }
    return true;
}
