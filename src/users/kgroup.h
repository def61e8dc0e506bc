/*
 * Declares a set of users that carries a password, a creation date, a chat and a live subset of
 * its connected members. Server elements arrive through the virtual updateFromXml(), which KQuorl
 * extends for communities. The static checks validate user input before it is used and do not
 * alter a group.
 */
#pragma once
#include "users/kuseracceptedset.h"
#include "users/kuserparts.h"
#include "users/kuserset.h"

#include <QDate>

class QDomElement;
class KGroupChat;
class KGroupList;
class KNetwork;

// KGroupList creates ordinary groups as GroupPlain, and KQuorl passes GroupQuorl; isRenamable()
// depends on the difference.
enum EGroupType {
    GroupPlain = 0,
    GroupQuorl = 1,
    GroupBoth = 2
};

// A group of the signed-in user's contacts (a "category" to the user). Its members
// come from the user elements; the group list makes and deletes it.
class KGroup : public KUserSet
{
    Q_OBJECT
public:
    KGroup(KGroupList *list, qint32 id, EGroupType type);
    ~KGroup() override;

    EGroupType groupType() const { return static_cast<EGroupType>(mType); }
    bool isDefault() const { return id() == 0; }
    QString password() const { return mPassword; }
    bool hasPassword() const { return !mPassword.isEmpty(); }
    void setPassword(const QString &password);
    QDate creationDate() const { return mCreationDate; }
    void setCreationDate(const QDate &date);

    KNetwork *network() const;
    // The chat with the group's contacts, null without a chat service; owned.
    KGroupChat *chat() const { return mChat.get(); }
    // The live set, which changes as members connect and disconnect; the pointer is good only as
    // long as the group.
    KUserAcceptedSet *connectedUserSet() { return &mConnected; }
    QList<KUserAccepted *> connectedUsers() const { return mConnected.users(); }

    // Both checks return an empty string for acceptable input, otherwise the message to show. Pass
    // a null group for one not yet created.
    static QString checkName(const QString &name, KGroup *group);
    static QString checkPassword(const QString &text);

    QIcon icon() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    QByteArray avatarData(bool *pending = nullptr) override;
    bool isRenamable() const override { return mType == GroupPlain; }
    bool dropMimeData(const QMimeData *data) override;

    virtual void updateFromXml(const QDomElement &element);

public slots:
    void onUserAdded(KUser *user);
    void onUserRemoved(KUser *user);
    void addConnected();
    void removeConnected();

protected:
    void attachUser(KUser *user) override;
    void detachUser(KUser *user) override;
    KUserList *userList() const override;

private:
    // Not owned, since the list owns the group; network() and checkName() both cope with null.
    KGroupList *mList;
    qint32 mType;
    QString mPassword;
    QDate mCreationDate;
    KUserAcceptedSet mConnected;
    KUserPart<KGroupChat> mChat{nullptr, nullptr};
};
