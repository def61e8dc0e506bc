/*
 * Fills a drop-down with the groups that pass the filter, then sorts it once by a key kept beside
 * each title. Sorting by the key puts "apple" before "Zoo", which a plain comparison of the titles
 * would not.
 */
#include "users/ui/wgroupcombobox.h"

#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "users/kgrouplist.h"

#include <QAbstractItemModel>
#include <QStandardItemModel>

WGroupComboBox::WGroupComboBox(EGroupType filter, QWidget *parent)
    : WGroupComboBox(KCurrentNetwork::groups(), filter, parent)

{ }

WGroupComboBox::WGroupComboBox(KGroupList *groups, EGroupType filter, QWidget *parent)
    : QComboBox(parent)
    , mFilter(filter)
{
    setEditable(false);
    if (auto *items = qobject_cast<QStandardItemModel *>(model()))
        items->setSortRole(SortRole);
    if (groups) {
        for (KGroup *group : groups->groups()) {
            if (filter == GroupBoth || group->groupType() == filter)
                addGroup(group);
        }
    }
    model()->sort(0, Qt::AscendingOrder);
}

QString WGroupComboBox::sortKey(const QString &title)
{
    return KTranslator::removeAccents(title.toLower());
}

void WGroupComboBox::addGroup(KGroup *group)
{
    if (!group)
        return;
    addItem(group->title(), group->id());
    // addItem does not tell the row it used, so the row is found again by the group id before the
    // key is stored.
    const int row = findData(group->id(), Qt::UserRole, Qt::MatchExactly);
    if (row >= 0)
        setItemData(row, sortKey(group->title()), SortRole);
}
