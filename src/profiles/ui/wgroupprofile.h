#pragma once
#include "profiles/ui/wobjectprofile.h"

class KGroup;
class QLabel;
class WChooseSharedFolders;
class WGroupBox;

// The profile of a category or a quorl: its name, creation date, number of users and
// password, a notice on a pending or refused quorl, and the ticks of my shared folders it
// sees, each applied at once.
class WGroupProfile : public WObjectProfile
{
    Q_OBJECT
public:
    explicit WGroupProfile(QWidget *parent = nullptr);

    void setPath(const QString &path);
    KGroup *group() const;

    QLabel *nameValue() const { return mName; }
    QLabel *creationDateValue() const { return mCreationDate; }
    QLabel *userNumberValue() const { return mUserNumber; }
    QLabel *hasPasswordValue() const { return mHasPassword; }
    WGroupBox *foldersSection() const { return mFoldersBox; }
    WChooseSharedFolders *folders() const { return mFolders; }

public slots:
    void updateProfile();
    void groupDeleted();
    void updateSharedFolders();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *mName = nullptr;
    QLabel *mCreationDate = nullptr;
    QLabel *mUserNumber = nullptr;
    QLabel *mHasPassword = nullptr;
    WGroupBox *mFoldersBox = nullptr;
    WChooseSharedFolders *mFolders = nullptr;
};
