#pragma once
#include <QPointer>
#include <QWidget>

class KGroup;
class KSharedItem;
class KSharedFolderMe;
class QTreeWidget;
class QTreeWidgetItem;

// The third group picker: my shared folders under "All shared folders", ticked for the
// folders a group sees. A click toggles an item; the host writes the ticks back.
class WChooseSharedFolders : public QWidget
{
    Q_OBJECT
public:
    explicit WChooseSharedFolders(KGroup *group, QWidget *parent = nullptr);

    void setGroup(KGroup *group);
    KGroup *group() const { return mGroup; }
    // Writes the ticks into my folder definitions: a ticked folder gets the group, an
    // unticked one loses it; a folder for all groups that stays ticked is left alone.
    void applyToGroup(KGroup *group);

    QTreeWidget *tree() const { return mTree; }
    QTreeWidgetItem *allFoldersItem() const;

signals:
    void sharedFoldersChanged();

public slots:
    void addSharedItem(KSharedItem *item);
    void updateSharedItem(KSharedItem *item);
    void removeSharedItem(KSharedItem *item);
    void toggleItem(QTreeWidgetItem *item);

private:
    void fill();
    QTreeWidgetItem *itemOf(qint32 id) const;
    void showItem(QTreeWidgetItem *treeItem, KSharedItem *item);
    KSharedFolderMe *folderOf(const QTreeWidgetItem *treeItem) const;
    void resizeColumns();

    QTreeWidget *mTree = nullptr;
    QPointer<KGroup> mGroup;
    QPointer<KSharedItem> mRoot;
};
