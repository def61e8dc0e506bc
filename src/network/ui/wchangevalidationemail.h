#pragma once
#include "network/commands/kservercommand.h"
#include "widgets/wdialog.h"

class QLabel;
class QLineEdit;
class WLinkButton;

// "Validation email": for an account whose address was never validated, the user proves
// the password and gives the address ("ChangeEmail") where the server sends a new
// validation mail.
class WChangeValidationEmail : public WDialog
{
    Q_OBJECT
public:
    WChangeValidationEmail(const QString &userName, const QString &email, QWidget *parent);
    ~WChangeValidationEmail() override;

    static WChangeValidationEmail *showDialog(const QString &userName, const QString &email, QWidget *parent);

    QString userName() const { return mUserName; }
    QLineEdit *passwordField() const { return mPassword; }
    QLineEdit *emailField() const { return mEmail; }
    QLabel *messageLabel() const { return mMessage; }
    WLinkButton *contactLink() const { return mContactLink; }
    KServerCommand *command() { return &mCommand; }

public slots:
    void contactUs();
    void acceptNewEmail();
    void commandDone();

private:
    KServerCommand mCommand;
    QString mUserName;
    QLineEdit *mPassword = nullptr;
    QLineEdit *mEmail = nullptr;
    QLabel *mMessage = nullptr;
    WLinkButton *mContactLink = nullptr;
};
