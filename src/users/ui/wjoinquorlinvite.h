/*
 * Declares the page together with the two server commands it runs, one for the picture and one for
 * the request, each with its own slot for the end.
 */
#pragma once
#include "network/commands/kcmdgetavatar.h"
#include "network/commands/kservercommand.h"

#include <QWizardPage>

class QLabel;
class QLineEdit;
class WJoinQuorl;
class WLabelMovie;

// The join wizard's last page: the chosen quorl's picture and details, and the request to
// join it with a message ("InviteQuorl").
class WJoinQuorlInvite : public QWizardPage
{
    Q_OBJECT
public:
    // Limit in characters set on the message field; the text is trimmed afterwards, so what is
    // sent can be shorter.
    static constexpr int MaxMessageLength = 255;

    explicit WJoinQuorlInvite(WJoinQuorl *wizard);
    ~WJoinQuorlInvite() override;

    void initializePage() override;
    bool validatePage() override;
    // Disables the finish button while the request is pending; a pending picture does not hold it
    // back.
    bool isComplete() const override { return !mJoin.isPending(); }
    int nextId() const override { return -1; }

    WLabelMovie *picture() const { return mPicture; }
    QLabel *detailsLabel() const { return mDetails; }
    QLabel *descriptionLabel() const { return mDescription; }
    QLineEdit *messageEdit() const { return mMessage; }
    KCmdGetAvatar *avatarCommand() { return &mAvatar; }
    KServerCommand *joinCommand() { return &mJoin; }

public slots:
    void updateAvatar();
    void inviteDone();

private:
    QString greyed(const QString &text) const;

    WJoinQuorl *mWizard;
    WLabelMovie *mPicture = nullptr;
    QLabel *mDetails = nullptr;
    QLabel *mDescription = nullptr;
    QLineEdit *mMessage = nullptr;
    // Both commands are held by value and die with the page, so the destructor disconnects and
    // aborts them first.
    KCmdGetAvatar mAvatar;
    KServerCommand mJoin;
};
