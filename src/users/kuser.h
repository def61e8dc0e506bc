/*
 * Holds the data of a user as plain members behind inline getters, with setters and signals for
 * what can change later. The kind is passed to the constructor and has no setter, so code may rely
 * on it for the object's lifetime. Subclasses extend the virtual hooks: an accepted contact runs
 * the inherited updateFromXml first, then compares the address records in the same element with
 * its own.
 */
#pragma once
#include "core/kobject.h"
#include "core/userkinds.h"

#include <QColor>
#include <QDate>
#include <QList>

#include <memory>

class QDomElement;
class KCmdGetAvatar;
class KGroup;
class KNetwork;

// A user of the central service as the signed-in network knows it. Its kinds are
// separate classes; the user list changes a user's kind by replacing the object.
class KUser : public KObject
{
    Q_OBJECT
public:
    KUser(KNetwork *network, EUserType type, int id);
    ~KUser() override;

    KNetwork *network() const { return mNetwork; }
    EUserType type() const { return static_cast<EUserType>(mType); }
    bool isMe() const { return mType == UserMe; }
    bool isAccepted() const { return mType == UserAccepted; }
    bool isInvited() const { return mType == UserInvited; }
    bool isInviteMe() const { return mType == UserInviteMe; }
    bool isBanned() const { return mType == UserBanned; }
    static EUserType typeFromTag(const QString &tag);

    QList<KGroup *> groups() const { return mGroups; }
    void addGroup(KGroup *group);
    void removeGroup(KGroup *group);

    QString surname() const { return mSurname; }
    void setSurname(const QString &surname);
    QString comments() const { return mComments; }
    void setComments(const QString &comments);
    EUserGender gender() const { return static_cast<EUserGender>(mGender); }
    void setGender(EUserGender gender);
    QDate creationDate() const { return mCreationDate; }
    void setCreationDate(const QDate &date);
    // Null means never seen connected. An accepted contact sets it to today when a connection
    // closes from the connected or disconnecting state, not when a dial fails.
    QDate lastConnection() const { return mLastConnection; }
    void setLastConnection(const QDate &date);

    int version() const { return mVersion; }
    // Not virtual, unlike setVersion: an accepted contact ignores setVersion while connected, and
    // the version from its greeting comes in here instead.
    void setVersionNumber(int version);
    QString versionText() const;
    // A new user starts at version 0 and so counts as older: 0x2FF gives false, 0x300 true.
    bool isVersion3OrLater() const { return mVersion >= 0x300; }
    static int versionFromText(const QString &text);
    static QString versionToText(int version);

    QString communityName() const { return mCommunityName; }
    QColor communityTextColor() const { return mCommunityText; }
    QColor communityEnabledColor() const { return mCommunityEnabled; }
    QColor communityDisabledColor() const { return mCommunityDisabled; }
    void setCommunity(const QString &name, const QColor &text, const QColor &enabled, const QColor &disabled);

    static QString checkSurname(const QString &text, KUser *user);
    // An accepted contact passes relation 16, with state 8 when not connected, 4 when connected
    // with a status other than available, and 0 otherwise.
    static QIcon userIcon(int relation, int state, EUserGender gender);
    static QByteArray defaultAvatar(EUserGender gender);
    // The file defaultAvatar() is made from; empty for a gender without a picture.
    static QString defaultAvatarFile(EUserGender gender);
    QString avatarFormat() const;
    QPixmap avatarPixmap();
    // The avatar download, made on first need; null before.
    KCmdGetAvatar *avatarDownload() const { return mAvatarDownload.get(); }

    QByteArray avatarData(bool *pending = nullptr) override;
    QString title() const override;

    virtual void updateFromXml(const QDomElement &element);
    virtual void setVersion(const QString &text);

signals:
    void surnameChanged(const QString &surname);
    void commentsChanged(const QString &comments);
    void communityChanged();
    void genderChanged(EUserGender gender);
    void userAboutToBeDeleted(KUser *user);

public slots:
    void getAvatarDone();

private:
    bool joinGroup(int id, QList<KGroup *> *named);

    KNetwork *mNetwork;
    qint32 mType;
    QList<KGroup *> mGroups;
    QString mSurname;
    QString mComments;
    qint32 mGender = GenderUnknown;
    QDate mCreationDate;
    qint32 mVersion = 0;
    QDate mLastConnection;
    QString mCommunityName;
    QColor mCommunityEnabled;
    QColor mCommunityDisabled;
    QColor mCommunityText;
    // The type is only forward-declared here, so the constructor and destructor must be defined
    // where it is complete.
    std::unique_ptr<KCmdGetAvatar> mAvatarDownload;
};
