#pragma once
#include "chat/kchat.h"
#include "mainwindow/ui/wpagetab.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

class KChatMessage;
class KUser;
class KUserAccepted;
class QAction;
class QCheckBox;
class QFrame;
class QSplitter;
class WChatTextEdit;
class WChatTextInput;
class WCheckBoxAction;
class WDialog;
class WToolBar;
class WWarning;

// The "chat" page of the object page: one chat at a time (the public chat, a group's or a
// contact's) in a read-only view above the message input, with its tool bar. It sends
// what is typed, tells the chat when I write, marks it read while looked at, loads its
// history and acts on the links clicked in the view.
class WChat : public WPageTab
{
    Q_OBJECT
public:
    // Records shown before "Load full history" is offered.
    static constexpr int HistoryRecords = 20;
    // Longer HTML would not fit in one peer message.
    static constexpr int MaxHtmlLength = 32000;

    explicit WChat(QWidget *parent = nullptr);
    ~WChat() override;

    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    KChat *currentChat() const { return mChat; }
    WChatTextEdit *view() const { return mView; }
    WChatTextInput *input() const { return mInput; }
    WToolBar *toolBar() const { return mToolBar; }
    WWarning *warning() const { return mWarning; }
    QSplitter *splitter() const { return mSplitter; }
    QAction *bellAction() const { return mBellAction; }
    QAction *deleteHistoryAction() const { return mDeleteHistoryAction; }
    QAction *makeMeTurnAction() const { return mMakeMeTurnAction; }
    WCheckBoxAction *forceOfflineAction() const { return mForceOfflineAction; }
    QCheckBox *forceOfflineBox() const;
    QTimer *writingTimer() { return &mWritingTimer; }
    bool isWriting() const { return mWriting; }

    // The folders path and its argument an item link leads to (empty without a known user).
    static QString itemLinkPath(const QUrl &url, QString *argument);
    // The question before recommending a user to all my contacts.
    static WDialog *createRecommendationDialog(KUser *user, QWidget *parent);

public slots:
    void saveSplitter();
    void sendMessage();
    void sendBell();
    void notifyWritingMessage(const QString &text);
    void writingTimerTimeout();
    void managerDeleted();
    void addMessage(KChat *chat, KChatMessage *message);
    void updateChat();
    void updateBell();
    void updateAll();
    void onUserConnection(KUserAccepted *user);
    void onUserDisconnection(KUserAccepted *user);
    void linkClicked(const QUrl &url);
    void deleteHistory();
    void makeMeTurn();
    void sendToOffline(bool on);

private:
    void switchTo(KChat *chat, const QString &audience, const QString &makeMeTurnTip);
    void disconnectChat();
    void loadHistory();
    void loadCompleteHistory();
    void restoreSplitter();
    void chatLink(const QUrl &url);
    void itemLink(const QUrl &url);
    QList<KUser *> recipientUsers() const;

    WCheckBoxAction *mForceOfflineAction;
    QAction *mBellAction;
    QAction *mDeleteHistoryAction;
    WToolBar *mToolBar;
    QAction *mMakeMeTurnAction;
    WWarning *mWarning;
    WChatTextEdit *mView;
    QSplitter *mSplitter;
    WChatTextInput *mInput;
    QTimer mWritingTimer;
    bool mWriting = false;
    QPointer<KChat> mChat;
    QList<QMetaObject::Connection> mChatConnections;
};
