#pragma once
#include "core/kitemmodel.h"
#include "users/kuserset.h"

#include <QPointer>

class KUser;

// The members of one user set (a group, a quorl or a pseudo-set of the network tree) as
// the contacts page shows them: texts, pictures, sort keys and tooltip of each user, the
// actions of a selection, renaming in place, and users dragged between sets ("MoveUsers")
// or onto the blocked users.
class KUserModel : public KItemModel
{
    Q_OBJECT
public:
    explicit KUserModel(QObject *parent = nullptr);
    ~KUserModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QList<QAction *> rootActions() override;
    QList<QAction *> actions(const QModelIndexList &selected) override;
    bool execAction(int id, const QModelIndexList &selected, QWidget *view) override;

    KUserSet *userSet() const { return mSet; }
    // Shows a set found otherwise than by a path (the gallery's); resets the model.
    void showUserSet(KUserSet *set);
    KUser *userAt(const QModelIndex &index) const;
    // The users of the indexes in order; rows without a user are skipped.
    static QList<KUser *> usersOf(const QModelIndexList &indexes);
    // Contacts and invited users leave a group they are not alone in ("MoveUsers" out of
    // it); everyone else, and a user in this group only, is deleted after a question.
    void deleteUsers(const QModelIndexList &indexes, QWidget *widget);

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void updateUser(KUser *user);
    void beginInsertUser(KUser *user);
    void endInsertUser(KUser *user);
    void beginRemoveUser(KUser *user);
    void endRemoveUser(KUser *user);

private:
    void setUserSet(KUserSet *set);
    void dropSet();
    QString tooltip(const QModelIndex &index, KUser *user) const;

    // Not owned; a set that goes away leaves the model empty rather than dangling.
    QPointer<KUserSet> mSet;
    bool mRemoving = false;
};
