/*
 * Shows groups as checkable rows under one "All groups" row and gives the ticked ones back as ids.
 * The rows are filled once from the list and then kept up to date by its signals, matched by the
 * group id stored in each row. The top row is auto-tristate: its tick passes down to the groups,
 * and while it has any, its own state is worked out from theirs.
 */
#include "users/ui/wgrouplist.h"

#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

WGroupList::WGroupList(const QString &title, QWidget *parent)
    : WGroupList(KCurrentNetwork::groups(), title, parent)

{ }

WGroupList::WGroupList(KGroupList *groups, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    if (groups) {
        connect(groups, &KGroupList::groupAdded, this, &WGroupList::addGroup);
        connect(groups, &KGroupList::groupModified, this, &WGroupList::updateGroup);
        connect(groups, &KGroupList::groupAboutToBeRemoved, this, &WGroupList::removeGroup);
    }
    mTree = new QTreeWidget(this);
    mTree->setColumnCount(1);
    mTree->header()->hide();
    mTree->setSortingEnabled(true);
    mTree->sortByColumn(0, Qt::AscendingOrder);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        mTitle = new QLabel(title, this);
        mTitle->setTextFormat(Qt::PlainText);
        mTitle->setWordWrap(true);
        layout->addWidget(mTitle);
    }
    layout->addWidget(mTree);
    fill(groups);
    checkAllGroups();
}

// Clearing the tree deletes the old top row too, so mAll is made anew before any group is added
// under it.
void WGroupList::fill(KGroupList *groups)
{
    mTree->clear();
    mAll = new QTreeWidgetItem(mTree, {tr("All groups")});
    mAll->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    mAll->setCheckState(0, Qt::Unchecked);
    if (groups) {
        // The list keeps its groups by id.
        for (KGroup *group : groups->groups())
            addGroup(group);
    }
    mAll->setExpanded(true);
}

QTreeWidgetItem *WGroupList::itemOf(qint32 id) const
{
    for (int i = 0; i < mAll->childCount(); ++i) {
        QTreeWidgetItem *item = mAll->child(i);
        if (item->data(0, Qt::UserRole) == QVariant(id))
            return item;
    }
    return nullptr;
}

// A group that arrives later starts unticked, so a fully ticked top row becomes partly ticked.
void WGroupList::addGroup(KGroup *group)
{
    if (!group)
        return;
    auto *item = new QTreeWidgetItem(mAll, {group->title()});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setIcon(0, group->icon());
    item->setData(0, Qt::UserRole, group->id());
    item->setCheckState(0, Qt::Unchecked);
}

void WGroupList::updateGroup(KGroup *group)
{
    if (QTreeWidgetItem *item = group ? itemOf(group->id()) : nullptr) {
        item->setText(0, group->title());
        item->setIcon(0, group->icon());
    }
}

void WGroupList::removeGroup(KGroup *group)
{
    // Deleting the row also takes it out of the tree, and deleting null, for an unknown id, does
    // nothing.
    if (group)
        delete itemOf(group->id());
}

void WGroupList::tick(qint32 id)
{
    if (QTreeWidgetItem *item = itemOf(id))
        item->setCheckState(0, Qt::Checked);
}

// Ticks every group through the top row. Without groups the top row keeps this tick as its own, so
// isAllGroupsChecked can be true while checkedIds is empty.
void WGroupList::checkAllGroups()
{
    mAll->setCheckState(0, Qt::Checked);
}

bool WGroupList::isAllGroupsChecked() const
{
    return mAll->checkState(0) == Qt::Checked;
}

// Unticking the top row unticks all groups first. Ids without a row are skipped: with groups 3 and
// 7, the ids 7 and 9 tick just 7 and leave the top row partly ticked.
void WGroupList::setCheckedIds(const QList<qint32> &ids)
{
    mAll->setCheckState(0, Qt::Unchecked);
    for (qint32 id : ids)
        tick(id);
}

void WGroupList::setCheckedGroups(const QList<KGroup *> &groups)
{
    for (int i = 0; i < mAll->childCount(); ++i)
        mAll->child(i)->setCheckState(0, Qt::Unchecked);
    for (KGroup *group : groups) {
        if (group)
            tick(group->id());
    }
}

QList<qint32> WGroupList::checkedIds() const
{
    QList<qint32> ids;
    for (int i = 0; i < mAll->childCount(); ++i) {
        const QTreeWidgetItem *item = mAll->child(i);
        if (item->checkState(0) != Qt::Unchecked)
            ids.append(item->data(0, Qt::UserRole).toInt());
    }
    return ids;
}

bool WGroupList::event(QEvent *event)
{
    // A disabled list shows no selection; the ticks are kept.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        mTree->clearSelection();
    return QWidget::event(event);
}
