/*
 * Declares the community kind of group, which adds leader, membership state and avatar to KGroup.
 * It overrides the actions and the picture, and the destructor belongs in the source file, where
 * KCmdGetAvatar is a complete type for the unique_ptr to delete.
 */
#pragma once
#include "users/kgroup.h"

#include <memory>

class KCmdGetAvatar;

// QuorlUnknown is the starting value, kept until a server element names one of the other three.
enum EQuorlState {
    QuorlAccepted = 0,
    QuorlInvited = 1,
    QuorlRefused = 2,
    QuorlUnknown = 3
};

// A community that the central server runs for several users, with a leader. It is
// owned by me while I lead it.
class KQuorl : public KGroup
{
    Q_OBJECT
public:
    KQuorl(KGroupList *list, qint32 id);
    ~KQuorl() override;

    EQuorlState membershipState() const { return static_cast<EQuorlState>(mState); }
    void setMembershipState(EQuorlState state);
    qint32 leaderId() const { return mLeader; }
    void setLeaderId(qint32 id);
    // Compares ids on each call, whereas the ownership mark is set only when the leader id
    // changes.
    bool isLeader() const;
    QString message() const { return mMessage; }
    void setMessage(const QString &message);
    QString description() const { return mDescription; }
    void setDescription(const QString &description);
    QString tags() const { return mTags; }
    void setTags(const QString &tags);
    bool isExDirectory() const { return mExDirectory; }
    void setExDirectory(bool exDirectory);

    static QByteArray defaultAvatar();
    // The avatar download, made on first need; null before.
    KCmdGetAvatar *avatarDownload() const { return mAvatarDownload.get(); }

    QIcon icon() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    QByteArray avatarData(bool *pending = nullptr) override;
    // Refuses drops outright, although the KGroup constructor enables them.
    bool dropMimeData(const QMimeData *) override { return false; }
    void updateFromXml(const QDomElement &element) override;

public slots:
    void getAvatarDone();

private:
    qint32 mState = QuorlUnknown;
    // 0 until the server names a leader.
    qint32 mLeader = 0;
    QString mMessage;
    QString mDescription;
    QString mTags;
    bool mExDirectory = false;
    std::unique_ptr<KCmdGetAvatar> mAvatarDownload;
};
