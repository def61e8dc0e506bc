#pragma once
#include <QWizardPage>

class QRadioButton;
class WInviteUser;

// The invitation wizard's first page: invite a user of the program, friends through the
// website, or friends by e-mail.
class WInviteUserWelcome : public QWizardPage
{
    Q_OBJECT
public:
    explicit WInviteUserWelcome(WInviteUser *wizard);

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override { return true; }
    int nextId() const override;

    QRadioButton *existingButton() const { return mExisting; }
    QRadioButton *friendsButton() const { return mFriends; }
    QRadioButton *emailButton() const { return mEmail; }
    // The pictures of the friends' row, by resource name.
    QStringList pictureNames() const { return mPictureNames; }

public slots:
    void updateControls();

private:
    WInviteUser *mWizard;
    QRadioButton *mExisting = nullptr;
    QRadioButton *mFriends = nullptr;
    QRadioButton *mEmail = nullptr;
    QStringList mPictureNames;
};
