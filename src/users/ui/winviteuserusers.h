#pragma once
#include "network/commands/kcmdsearchusers.h"
#include "network/commands/kservercommand.h"

#include <QWizardPage>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class WGroupComboBox;
class WInviteUser;
class WLinkButton;
struct TUserDetails;

// The invitation wizard's page that lists the users found, a page of 50 at a time, and
// invites the ticked ones into a group or community with a message ("InviteUsers").
class WInviteUserUsers : public QWizardPage
{
    Q_OBJECT
public:
    static constexpr int MaxMessageLength = 255;

    WInviteUserUsers(WInviteUser *wizard, const QString &message);
    ~WInviteUserUsers() override;

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override { return -1; }

    QLabel *countLabel() const { return mCount; }
    QTreeWidget *list() const { return mList; }
    WLinkButton *moreLink() const { return mMore; }
    WGroupComboBox *groupBox() const { return mGroupBox; }
    QLineEdit *messageEdit() const { return mMessage; }
    KCmdSearchUsers *search() { return &mSearch; }
    KServerCommand *invitation() { return &mInvitation; }
    int listedCount() const { return mListed; }
    // The final text of a finished invitation of these ticked ids, read from the users the
    // network holds now.
    static QString doneText(const QList<qint32> &ids);

public slots:
    void toggleItem(QTreeWidgetItem *item);
    void searchNextUsers();
    void searchDone();
    void inviteDone();

private:
    void updateCount();
    void addRow(int index, const TUserDetails &record);
    QList<qint32> tickedIds() const;

    WInviteUser *mWizard;
    QLabel *mCount = nullptr;
    QTreeWidget *mList = nullptr;
    WLinkButton *mMore = nullptr;
    WGroupComboBox *mGroupBox = nullptr;
    QLineEdit *mMessage = nullptr;
    KCmdSearchUsers mSearch;
    int mListed = 0;
    KServerCommand mInvitation;
    bool mDone = false;
};
