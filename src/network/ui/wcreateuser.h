#pragma once
#include "network/commands/kservercommand.h"
#include "widgets/wdialog.h"

class QCheckBox;
class QLineEdit;
class KValidator;
class WLabelMovie;
class WLinkButton;

// "User creation": makes a new account on the command server ("CreateUser") in three
// numbered steps, checking the name, the password and the address before it sends.
// The sign-in dialog sends new users to the website instead; this is the in-program form.
class WCreateUser : public WDialog
{
    Q_OBJECT
public:
    explicit WCreateUser(QWidget *parent);
    ~WCreateUser() override;

    QLineEdit *userNameField() const { return mUserName; }
    QLineEdit *passwordField() const { return mPassword; }
    QLineEdit *passwordConfirmationField() const { return mPasswordConfirmation; }
    QLineEdit *emailField() const { return mEmail; }
    QLineEdit *emailConfirmationField() const { return mEmailConfirmation; }
    QCheckBox *mailingBox() const { return mMailing; }
    WLinkButton *privacyLink() const { return mPrivacyLink; }
    WLinkButton *connectionLink() const { return mConnectionLink; }
    KServerCommand *command() { return &mCommand; }

public slots:
    void on_buttons_accepted();
    void on_mCommandCreate_done();
    void on_wUsername_invalid();
    void on_wPassword_invalid();
    void on_wPrivacy_clicked();

private:
    bool isTyping() const;

    KServerCommand mCommand;
    QLineEdit *mUserName = nullptr;
    QLineEdit *mPassword = nullptr;
    QLineEdit *mPasswordConfirmation = nullptr;
    QLineEdit *mEmail = nullptr;
    QLineEdit *mEmailConfirmation = nullptr;
    QCheckBox *mMailing = nullptr;
    WLinkButton *mPrivacyLink = nullptr;
    WLinkButton *mConnectionLink = nullptr;
    WLabelMovie *mAvatar = nullptr;
};
