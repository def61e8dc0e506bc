#pragma once
#include <QSortFilterProxyModel>

class KNetworkViewModel;

// The network tree as shown: sorted by one of the model's sort keys, with unconnected,
// invited and banned users shown or hidden by four display flags, and the users filtered
// by a search text (which then ignores the flags).
class KNetworkViewProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit KNetworkViewProxyModel(QObject *parent = nullptr);

    bool showUnconnectedUsers() const { return mShowUnconnectedUsers; }
    bool showInvitedUsers() const { return mShowInvitedUsers; }
    bool showBannedUsers() const { return mShowBannedUsers; }
    bool groupUnconnectedUsers() const { return mGroupUnconnectedUsers; }
    void setShowUnconnectedUsers(bool show);
    void setShowInvitedUsers(bool show);
    void setShowBannedUsers(bool show);
    void setGroupUnconnectedUsers(bool group);

    KNetworkViewModel *networkModel() const;
    int userNameType() const;
    void setUserNameType(int type);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool mShowUnconnectedUsers = true;
    bool mShowInvitedUsers = true;
    bool mShowBannedUsers = false;
    bool mGroupUnconnectedUsers = false;
};
