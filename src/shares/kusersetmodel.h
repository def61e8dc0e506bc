#pragma once
#include "core/kitemmodel.h"
#include "users/kuseracceptedset.h"

#include <QPointer>

class KUserAccepted;
class KUserShare;

// The contacts connected now with what each shares with me (User, Folders, Files, Size),
// as the folders page shows all users; one action, browsing a contact's folders.
class KUserSetModel : public KItemModel
{
    Q_OBJECT
public:
    enum EColumn {
        ColumnUser = 0,
        ColumnFolders,
        ColumnFiles,
        ColumnSize,
        ColumnCount
    };

    explicit KUserSetModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QList<QAction *> actions(const QModelIndexList &selected) override;
    bool execAction(int id, const QModelIndexList &selected, QWidget *view) override;
    QModelIndex indexOfObject(QObject *object) const override;

    KUserAcceptedSet *userSet() const { return mSet; }
    // Follows another set (null for none) and resets the model.
    void setUserSet(KUserAcceptedSet *set);
    KUserAccepted *contactAt(int row) const;

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void beginInsertUser(KUserAccepted *contact);
    void endInsertUser(KUserAccepted *contact);
    void beginRemoveUser(KUserAccepted *contact);
    void endRemoveUser(KUserAccepted *contact);
    void updateUser(KUserAccepted *contact);
    void updateUserShare(KUserShare *share);

private:
    // Not owned; guarded, so a set that goes leaves the model empty rather than dangling.
    QPointer<KUserAcceptedSet> mSet;
    bool mRemoving = false;
};
