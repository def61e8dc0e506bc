#pragma once
#include "chat/knetworkchat.h"
#include "users/kgroup.h"
#include "users/kuser.h"

#include <QAbstractItemModel>
#include <QList>

class KNetwork;
class KObject;
class KUserAccepted;
class KUserSet;

// The network tree: me, the network root "All users" with the three fixed sets under it,
// then my groups and communities, and the users of each set and group. It owns the four
// fixed sets (-1 all users, -2 unconnected users, -3 banned users, -4 received
// invitations), registers them with the network while it lives, and keeps them in step
// with the user and group lists. Drops become server commands or answer signals.
class KNetworkViewModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Levels kept in the top bits of an index's internal id; below them the parent's row.
    enum ELevel : quint32 {
        LevelTop = 0x1000,
        LevelSet = 0x2000,
        LevelUser = 0x4000,
        LevelMask = 0xF000
    };

    KNetworkViewModel(KNetwork *network, QObject *parent = nullptr);
    ~KNetworkViewModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    KNetwork *network() const { return mNetwork; }
    KObject *objectForIndex(const QModelIndex &index) const;
    QModelIndexList indexesForObject(KObject *object, bool all) const;
    // The name of a user in the given format (0 surname, 1 surname and login), or in the
    // model's format when none is given; other objects give their title.
    QString displayName(KObject *object, const int *format = nullptr) const;

    // The fixed set of an id (-1 to -4); null for any other id.
    KUserSet *fixedSet(int id) const;

    static int networkRootRow() { return 1; }
    static int invitationsRow() { return 0; }
    static int unconnectedRow() { return 1; }
    static int bannedRow() { return 2; }
    QModelIndex networkRootIndex() const;
    int groupRow(KGroup *group) const;
    static int groupPosition(int row) { return row - 3; }
    int userNameType() const { return mUserNameType; }
    void setUserNameType(int type);
    static bool isTopLevelIndex(const QModelIndex &index);
    static quint32 level(const QModelIndex &index);

signals:
    void banUsers(const QModelIndexList &indexes);
    void acceptInvit(const QList<KUser *> &users, KGroup *group);
    void refuseInvit(const QList<KUser *> &users);

public slots:
    void beginGroupAdded(KGroup *group);
    void endGroupAdded(KGroup *group);
    void beginRemoveGroup(KGroup *group);
    void endRemoveGroup(KGroup *group);
    void beginUserAddedToGroup(KUser *user, KGroup *group);
    void endUserAddedToGroup(KUser *user, KGroup *group);
    void beginRemoveUserFromGroup(KUser *user, KGroup *group);
    void endRemoveUserFromGroup(KUser *user, KGroup *group);
    void beginUserAddedToBanned(KUser *user);
    void endUserAddedToBanned(KUser *user);
    void beginRemoveUserFromBanned(KUser *user);
    void endRemoveUserFromBanned(KUser *user);
    void beginUserAddedToInvitedMe(KUser *user);
    void endUserAddedToInvitedMe(KUser *user);
    void beginRemoveUserFromInvitedMe(KUser *user);
    void endRemoveUserFromInvitedMe(KUser *user);
    void updateObject(KObject *object);
    void updateUser(KUser *user);
    void onChatNotif(ECHATTYPE type);
    void onUserConnected(KUserAccepted *contact);
    void onUserDisconnected(KUserAccepted *contact);
    // A user about to be deleted leaves the sets that hold it without a group.
    void onUserAboutToBeDeleted(KUser *user);

private:
    QList<KGroup *> groupList() const;
    KGroup *groupAt(int position) const;
    // The set or group of a row under the network root; null past the end.
    KUserSet *setOfRow(int row) const;
    QModelIndex setIndex(int row) const;
    void appendToSet(KUserSet *set, int row, KUser *user);
    // Each row of the user in the debug log: title, parent, connected.
    void logUserRows(KUser *user) const;
    void removeFromSet(KUserSet *set, int row, KUser *user);
    QString displayText(KObject *object, const QModelIndex &index) const;
    QString statusText(KObject *object) const;
    QVariant sortKey(KObject *object, int role) const;
    QIcon alertIcon(KObject *object) const;

    KNetwork *mNetwork;
    KUserSet *mUnconnectedUsers;
    KUserSet *mAllUsers;
    KUserSet *mBannedUsers;
    KUserSet *mReceivedInvitations;
    qint32 mUserNameType = 0;
    // A group change whose rows were announced, so that its end closes them.
    bool mGroupRowsPending = false;
    bool mUserRowsPending = false;
    // While a fixed set changes inside a row change, its row is refreshed after it.
    bool mSilentSets = false;
};
