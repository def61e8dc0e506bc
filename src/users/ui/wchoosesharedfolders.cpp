/*
 * Shows the entries of my share as a two-level tree and turns ticks into the group lists of my
 * folders. The share's root is read once and its signals are followed from then on, so rows come,
 * change and go with the entries. Each row keeps an item id, by which rows and shared items are
 * matched in both directions. setGroup loads the ticks, clicks change them in the tree alone, and
 * no folder is written until applyToGroup is called.
 */
#include "users/ui/wchoosesharedfolders.h"

#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserme.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

WChooseSharedFolders::WChooseSharedFolders(KGroup *group, QWidget *parent)
    : QWidget(parent)
{
    mTree = new QTreeWidget(this);
    mTree->setColumnCount(2);
    mTree->header()->hide();
    mTree->setRootIsDecorated(false);
    mTree->setIndentation(fontMetrics().averageCharWidth());
    mTree->setSortingEnabled(true);
    mTree->sortByColumn(0, Qt::AscendingOrder);
    mTree->setSelectionMode(QAbstractItemView::NoSelection);
    mTree->setFocusPolicy(Qt::NoFocus);
    mTree->setFrameShape(QFrame::NoFrame);
    mTree->setExpandsOnDoubleClick(false);
    // The rows are not user-checkable, so the view does not flip a tick by itself. toggleItem does
    // it for a click anywhere on the row, and a click on the box counts once, not twice.
    connect(mTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { toggleItem(item); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTree);
    // The rows must exist before setGroup can tick them.
    fill();
    setGroup(group);
}

QTreeWidgetItem *WChooseSharedFolders::allFoldersItem() const
{
    return mTree->topLevelItemCount() > 0 ? mTree->topLevelItem(0) : nullptr;
}

void WChooseSharedFolders::fill()
{
    mTree->clear();
    if (mRoot)
        disconnect(mRoot, nullptr, this, nullptr);
    KUserMe *me = KUserMe::me();
    mRoot = me ? me->share() : nullptr;
    if (!mRoot)
        return;
    for (KSharedItem *child : mRoot->children())
        addSharedItem(child);
    // Once the tree is empty, allFoldersItem returns null and the other methods find no row to
    // work on.
    connect(mRoot, &KSharedItem::aboutToBeDeleted, mTree, &QTreeWidget::clear);
    connect(mRoot, &KSharedItem::childAdded, this, &WChooseSharedFolders::addSharedItem);
    connect(mRoot, &KSharedItem::childModified, this, &WChooseSharedFolders::updateSharedItem);
    connect(mRoot, &KSharedItem::childAboutToBeRemoved, this, &WChooseSharedFolders::removeSharedItem);
}

QTreeWidgetItem *WChooseSharedFolders::itemOf(qint32 id) const
{
    QTreeWidgetItem *top = allFoldersItem();
    for (int i = 0; top && i < top->childCount(); ++i) {
        if (top->child(i)->data(0, Qt::UserRole).toInt() == id)
            return top->child(i);
    }
    return nullptr;
}

// Looks the item up by id each time, as the row holds no pointer to it. The result is null too
// when the item is not one of my folders, so callers must test it.
KSharedFolderMe *WChooseSharedFolders::folderOf(const QTreeWidgetItem *treeItem) const
{
    if (!mRoot || !treeItem)
        return nullptr;
    return qobject_cast<KSharedFolderMe *>(mRoot->childById(treeItem->data(0, Qt::UserRole).toInt()));
}

void WChooseSharedFolders::showItem(QTreeWidgetItem *treeItem, KSharedItem *item)
{
    QPixmap picture = item->icon().pixmap(16, 16, QIcon::Normal);
    if (auto *folder = qobject_cast<KSharedFolder *>(item)) {
        const QPixmap overlay = folder->accessOverlay(16);
        if (!overlay.isNull() && !picture.isNull()) {
            // The painter ends with this block, before the pixmap is made into an icon.
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, overlay);
        }
    }
    treeItem->setIcon(0, QIcon(picture));
    treeItem->setText(0, item->displayName());
    treeItem->setText(1, KTranslator::formatSizeAndFileCount(item->fileCount(), item->size()));
    treeItem->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    treeItem->setData(0, Qt::UserRole, item->id());
}

void WChooseSharedFolders::resizeColumns()
{
    for (int column = 0; column < mTree->columnCount(); ++column)
        mTree->resizeColumnToContents(column);
}

void WChooseSharedFolders::addSharedItem(KSharedItem *item)
{
    if (!item)
        return;
    QTreeWidgetItem *top = allFoldersItem();
    // The top row exists only along with children: the first entry makes it, and removeSharedItem
    // deletes it after the last.
    if (!top) {
        top = new QTreeWidgetItem(mTree, QStringList(tr("All shared folders")));
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
        top->setCheckState(0, Qt::Unchecked);
        top->setExpanded(true);
    }
    auto *child = new QTreeWidgetItem(top);
    child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
    child->setCheckState(0, Qt::Unchecked);
    showItem(child, item);
    top->setExpanded(true);
    resizeColumns();
}

void WChooseSharedFolders::updateSharedItem(KSharedItem *item)
{
    QTreeWidgetItem *child = item ? itemOf(item->id()) : nullptr;
    if (!child)
        return;
    showItem(child, item);
    resizeColumns();
    auto *folder = qobject_cast<KSharedFolderMe *>(item);
    if (mGroup && folder)
        child->setCheckState(0, folder->groups().contains(mGroup.data()) ? Qt::Checked : Qt::Unchecked);
}

void WChooseSharedFolders::removeSharedItem(KSharedItem *item)
{
    QTreeWidgetItem *child = item ? itemOf(item->id()) : nullptr;
    if (!child)
        return;
    QTreeWidgetItem *top = child->parent();
    delete child;
    if (top && top->childCount() == 0)
        delete top;
    resizeColumns();
}

// Anything but a full tick becomes a full tick. The top row passes its tick down to its children:
// with 2 of 3 folders ticked it is partly ticked, the first click ticks all 3 and the next unticks
// them.
void WChooseSharedFolders::toggleItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    emit sharedFoldersChanged();
}

void WChooseSharedFolders::setGroup(KGroup *group)
{
    mGroup = group;
    QTreeWidgetItem *top = allFoldersItem();
    if (!top)
        return;
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem *child = top->child(i);
        KSharedFolderMe *folder = folderOf(child);
        // With no group, just the folders for all groups are ticked.
        const bool ticked = folder && (folder->isForAllGroups() || (group && folder->groups().contains(group)));
        child->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Works on the group it is given, not on the one from setGroup, so the ticks can go to a group
// made after they were chosen. A folder is written only where its tick and its groups disagree.
void WChooseSharedFolders::applyToGroup(KGroup *group)
{
    QTreeWidgetItem *top = allFoldersItem();
    if (!top || !group)
        return;
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem *child = top->child(i);
        KSharedFolderMe *folder = folderOf(child);
        if (!folder)
            continue;
        const bool ticked = child->checkState(0) == Qt::Checked;
        if (folder->isForAllGroups()) {
            // Left ticked, it stays a folder of every group; unticked, it keeps every
            // group but this one.
            if (ticked)
                continue;
            QList<KGroup *> others;
            if (KGroupList *groups = KCurrentNetwork::groups())
                others = groups->groups();
            // With groups A, B and C, unticking the folder for B leaves it to A and C.
            others.removeAll(group);
            folder->setGroups(false, others);
            continue;
        }
        QList<KGroup *> groups = folder->groups();
        if (ticked && !groups.contains(group)) {
            groups.append(group);
            folder->setGroups(false, groups);
        } else if (!ticked && groups.contains(group)) {
            groups.removeAll(group);
            folder->setGroups(false, groups);
        }
    }
}
