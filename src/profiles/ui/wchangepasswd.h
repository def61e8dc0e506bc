#pragma once
#include "widgets/wdialog.h"

#include <memory>

class KServerCommand;
class QLineEdit;

// "Password": changes my account password on the server ("changepassword") and, when the
// sign-in dialog remembers my password, the one in the system keychain.
class WChangePasswd : public WDialog
{
    Q_OBJECT
public:
    explicit WChangePasswd(QWidget *parent = nullptr);
    ~WChangePasswd() override;

    QLineEdit *currentPasswordField() const { return mCurrent; }
    QLineEdit *newPasswordField() const { return mNew; }
    QLineEdit *confirmationField() const { return mConfirmation; }
    KServerCommand *command() const { return mCommand.get(); }
    // How long the success text stays before acceptChangePassword(); tests shorten it.
    void setCloseDelay(int ms) { mCloseDelayMs = ms; }

    // The keychain entry the sign-in dialog keeps for a user name, found without regard to
    // case; empty when there is none.
    static QString rememberedEntry(const QString &name);

signals:
    void acceptChangePassword();

public slots:
    void checkAndUpdatePassword();

protected slots:
    virtual void updatePassword(const QString &newPassword);
    virtual QString checkPassword(const QString &password);
    virtual void onChangePasswdDone();
    virtual void on_NewPassword_invalid();
    virtual void on_VerifPassword_invalid();

private:
    void rememberNewPassword();

    QLineEdit *mCurrent = nullptr;
    QLineEdit *mNew = nullptr;
    QLineEdit *mConfirmation = nullptr;
    std::unique_ptr<KServerCommand> mCommand;
    QString mNewPassword;
    int mCloseDelayMs = 2000;
};
