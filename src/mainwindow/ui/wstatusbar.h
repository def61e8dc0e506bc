#pragma once
#include "chat/knetworkchat.h"

#include <QPointer>
#include <QStatusBar>

class KNetwork;
class QAction;
class QActionGroup;
class QLabel;
class QToolButton;
class WLinkButton;

// The main window's bottom line: my presence (a button with its menu), how many contacts
// are connected, the transfer speeds, a link while chat messages are unread, and, for a
// user reached only through a relay, the relay's state as the message.
class WStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    WStatusBar(KNetwork *network, QWidget *parent = nullptr);
    ~WStatusBar() override;

    QToolButton *statusButton() const { return mStatusButton; }
    QActionGroup *statusGroup() const { return mStatusGroup; }
    QLabel *usersLabel() const { return mUsersLabel; }
    QLabel *downloadSpeedLabel() const { return mDownloadSpeed; }
    QLabel *uploadSpeedLabel() const { return mUploadSpeed; }
    WLinkButton *unreadLink() const { return mUnreadLink; }
    // The chat a click on the unread link opens: private, public, or -1 for none.
    int unreadTarget() const { return mUnreadTarget; }

    static QString connectedUsersText(int count);

public slots:
    void updateStatusMe();
    void updateStatusTunnelState();
    void updateStatusConnectedUsers();
    void updateStatusSpeed(qreal download, qreal upload);
    void updateChatNotif();
    void statusMeActionTriggered(QAction *action);
    void on_message(ECHATTYPE type);
    void on_allMessRead(ECHATTYPE type);

private slots:
    void openUnreadChat();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    KNetwork *mNetwork;
    QToolButton *mStatusButton = nullptr;
    QLabel *mUsersLabel = nullptr;
    QLabel *mDownloadSpeed = nullptr;
    QLabel *mUploadSpeed = nullptr;
    QWidget *mLeftSpacer = nullptr;
    QWidget *mRightSpacer = nullptr;
    WLinkButton *mUnreadLink = nullptr;
    bool mPublicUnread = false;
    bool mPrivateUnread = false;
    QActionGroup *mStatusGroup = nullptr;
    int mUnreadTarget = -1;
};
