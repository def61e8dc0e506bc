#pragma once
#include "network/commands/kcmdputavatar.h"
#include "network/commands/kservercommand.h"
#include "users/kgroup.h"
#include "widgets/wtabdialog.h"

#include <QByteArray>
#include <QImage>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class WLabelMovie;

// Makes a category or a community, or changes one of mine: its name, invitation pass and,
// for a community, its picture, tags, description and privacy. The server's answer
// changes the group; the dialog never changes it itself.
class WGroupEdit : public WTabDialog
{
    Q_OBJECT
public:
    static constexpr int MaxNameLength = 32;
    static constexpr int MaxPasswordLength = 16;

    WGroupEdit(EGroupType type, KGroup *group, QWidget *parent);
    ~WGroupEdit() override;

    static WGroupEdit *createGroup(QWidget *parent);
    static WGroupEdit *createQuorl(QWidget *parent);
    static WGroupEdit *editGroup(KGroup *group, QWidget *parent);
    // The server's word for the kind: "CATEGORY" or "QUORL".
    static QString typeName(EGroupType type);
    // Tags as they are sent: blanks made one, the ends trimmed, then everything but
    // letters, digits, "_" and blanks removed.
    static QString cleanTags(const QString &tags);

    EGroupType groupType() const { return mType; }
    qint32 groupId() const { return mGroupId; }
    QLineEdit *nameEdit() const { return mNameEdit; }
    QLabel *nameLabel() const { return mNameLabel; }
    QLineEdit *passwordEdit() const { return mPasswordEdit; }
    QLineEdit *tagsEdit() const { return mTagsEdit; }
    QPlainTextEdit *descriptionEdit() const { return mDescriptionEdit; }
    QCheckBox *privateBox() const { return mPrivateBox; }
    WLabelMovie *picture() const { return mPicture; }
    QByteArray newAvatar() const { return mNewAvatar; }
    KServerCommand *groupCommand() { return &mGroupCommand; }
    KCmdPutAvatar *avatarCommand() { return &mAvatarCommand; }

signals:
    void groupCreated(KGroup *group);

public slots:
    void setAvatar(const QString &fileName);
    void setAvatar(const QImage &image);
    void updateAvatarFromSender();
    void acceptGroup();
    void cmdGroupDone();
    void avatarDone();

private:
    void setNewAvatar(const QByteArray &bytes);

    QLineEdit *mNameEdit = nullptr;
    QLabel *mNameLabel = nullptr;
    WLabelMovie *mPicture = nullptr;
    QLineEdit *mTagsEdit = nullptr;
    QPlainTextEdit *mDescriptionEdit = nullptr;
    QCheckBox *mPrivateBox = nullptr;
    QLineEdit *mPasswordEdit = nullptr;
    qint32 mGroupId = -1;
    EGroupType mType = GroupPlain;
    KServerCommand mGroupCommand;
    KCmdPutAvatar mAvatarCommand;
    QByteArray mNewAvatar;
};
