#pragma once
#include <QList>
#include <QWidget>

class KGroup;
class KGroupList;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// A tree of check items: "All groups" on top, one item per group of mine below it, each
// carrying the group id as its user data. It follows the group list: new groups arrive
// unticked, renamed ones show their new title, removed ones go.
class WGroupList : public QWidget
{
    Q_OBJECT
public:
    // The groups of the signed-in network; an empty title shows no label.
    explicit WGroupList(const QString &title, QWidget *parent = nullptr);
    // The groups of the given list (none when it is null).
    WGroupList(KGroupList *groups, const QString &title, QWidget *parent = nullptr);

    void checkAllGroups();
    bool isAllGroupsChecked() const;
    void setCheckedIds(const QList<qint32> &ids);
    void setCheckedGroups(const QList<KGroup *> &groups);
    // The ids of the groups not unticked, in tree order.
    QList<qint32> checkedIds() const;

    QTreeWidget *tree() const { return mTree; }
    QTreeWidgetItem *allGroupsItem() const { return mAll; }
    QLabel *titleLabel() const { return mTitle; }

public slots:
    void addGroup(KGroup *group);
    void updateGroup(KGroup *group);
    void removeGroup(KGroup *group);

protected:
    bool event(QEvent *event) override;

private:
    void fill(KGroupList *groups);
    QTreeWidgetItem *itemOf(qint32 id) const;
    void tick(qint32 id);

    QTreeWidget *mTree = nullptr;
    QTreeWidgetItem *mAll = nullptr;
    QLabel *mTitle = nullptr;
};
