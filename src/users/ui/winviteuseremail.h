#pragma once
#include "network/commands/kservercommand.h"

#include <QWizardPage>

class QLineEdit;
class QTextBrowser;
class WInviteUser;

// The invitation wizard's page for friends reached by e-mail: their addresses, a message
// and a preview of the mail the server sends in my name ("InviteEmails").
class WInviteUserEmail : public QWizardPage
{
    Q_OBJECT
public:
    explicit WInviteUserEmail(WInviteUser *wizard);
    ~WInviteUserEmail() override;

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override { return -1; }

    // The addresses with every blank removed, split at commas, empty parts dropped.
    static QStringList addresses(const QString &typed);
    // The mail body under its catalogue key, with its placeholders for the addresses, me
    // and the message still in it.
    static QString emailBody();

    QLineEdit *addressesEdit() const { return mAddresses; }
    QLineEdit *messageEdit() const { return mMessage; }
    QTextBrowser *preview() const { return mPreview; }
    KServerCommand *command() { return &mInvitation; }
    // The preview's HTML as last made.
    QString previewHtml() const { return mPreviewHtml; }

public slots:
    void updatePreview();
    void inviteDone();

private:
    WInviteUser *mWizard;
    KServerCommand mInvitation;
    QLineEdit *mAddresses = nullptr;
    QLineEdit *mMessage = nullptr;
    QTextBrowser *mPreview = nullptr;
    QString mPreviewHtml;
};
