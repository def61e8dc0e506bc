#pragma once
#include "network/commands/kservercommand.h"
#include "widgets/wdialog.h"

class QLineEdit;
class WLinkButton;

// "Password": asks the command server to mail the password of an account to the
// account's address ("RetrievePassword"), with the name as the user typed it.
class WRetrievePassword : public WDialog
{
    Q_OBJECT
public:
    WRetrievePassword(const QString &userName, QWidget *parent);
    ~WRetrievePassword() override;

    static WRetrievePassword *showDialog(const QString &userName, QWidget *parent);

    QLineEdit *userNameField() const { return mUserName; }
    WLinkButton *contactLink() const { return mContactLink; }
    KServerCommand *command() { return &mCommand; }

public slots:
    void contactUs();
    void on_buttons_accepted();
    void on_mServerCommand_done();

private:
    QLineEdit *mUserName = nullptr;
    WLinkButton *mContactLink = nullptr;
    KServerCommand mCommand;
};
