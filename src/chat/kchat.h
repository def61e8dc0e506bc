#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class KChatMessage;
class KCnxMsgIn;
class KNetworkChat;
class KUser;
class KUserAccepted;

enum ECHATTYPE {
    CHAT_PRIVATE = 0,
    CHAT_PUBLIC = 1
};

// Steps of the "Make me turn" recommendation.
enum ECHATSTEP {
    STEP_REQUEST = 1,
    STEP_CANCEL = 2,
    STEP_ACCEPT = 3,
    STEP_REFUSE = 4
};

// The chat peer messages.
enum EChatMessageCode : qint16 {
    ChatPublicText = 513,
    ChatPrivateText = 514,
    ChatPrivateWriting = 518,
    ChatPublicWriting = 519,
    ChatBell = 520,
    ChatPublicAppMessage = 521,
    ChatPrivateAppMessage = 522
};

// One conversation with a set of contacts: it takes in their chat messages, keeps the
// unread and writing states and a history file, rings the bell and carries out the steps
// of the "Make me turn" recommendation. It enters the manager's registry when built.
class KChat : public QObject
{
    Q_OBJECT
public:
    // The timers' periods; tests shorten them.
    struct TIntervals
    {
        int writingMs = 6000;
        int bellMs = 15000;
    };
    static TIntervals &intervals();

    KChat(ECHATTYPE type, const QList<KUserAccepted *> &members, KNetworkChat *manager, qint32 id,
          QObject *parent = nullptr);
    KChat(ECHATTYPE type, KUserAccepted *member, KNetworkChat *manager, qint32 id, QObject *parent = nullptr);
    ~KChat() override;

    qint32 id() const { return mId; }
    KNetworkChat *manager() const;
    ECHATTYPE type() const { return mType; }
    bool isPublicType() const { return mType == CHAT_PUBLIC; }
    bool isPrivateType() const { return mType == CHAT_PRIVATE; }
    bool hasUnreadMessages() const { return mUnread; }
    void setUnreadMessages(bool unread);
    QString draftHtml() const { return mDraftHtml; }
    void setDraftHtml(const QString &html) { mDraftHtml = html; }
    bool sendToOfflineUsers() const { return mSendToOffline; }
    QList<KUserAccepted *> members() const;

    virtual QList<KUserAccepted *> recipients() const;
    virtual bool isSomeoneWriting() const { return !mWritingText.isEmpty(); }
    virtual QString writingText() const { return mWritingText; }
    virtual QString infoText() const { return QString(); }
    // The file name inside the chat folder.
    virtual QString historyFileName() const = 0;
    QString historyPath() const;
    virtual bool isHistoryValid() const;
    virtual void appendToHistory(const KChatMessage &message);
    virtual void sendWriting(bool writing) = 0;
    virtual void onWriting(bool writing, KUser *user) = 0;
    virtual bool canBell() const = 0;
    virtual bool onTextMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type) = 0;
    virtual bool onWritingMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type);
    virtual bool onBell(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type);
    virtual bool onAppMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type);
    virtual void sendAppMessage(quint32 kind, ECHATSTEP step, const KChatMessage &message);
    virtual QString appMessageText(ECHATSTEP step, KUser *user, const QList<KUser *> &users) const = 0;
    virtual bool acceptHistoryMessage(const KChatMessage &message) const = 0;

    // Routes a chat peer message whose code was read; false lets the next chat have it.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *from);
    // Takes a message in (and deletes it once the signals have returned).
    void receiveMessage(KChatMessage *message, bool application = false, ECHATSTEP step = ECHATSTEP(0),
                        qint32 parameter = -1);
    // The newest records (20) and whether older ones exist; the caller owns them.
    QList<KChatMessage *> lastMessages(bool *older = nullptr) const;
    QList<KChatMessage *> completeHistory() const;
    void sendBellTo(KUserAccepted *user, qint16 textCode);
    // A step that I take (user me) or that a peer took.
    void makeMeTurnStep(ECHATSTEP step, KUser *user, KUser *target = nullptr);
    void recommendUser(KUser *requester);

signals:
    void userModified();
    void userAboutToBeDeleted(KUser *user);
    void newUserAdded(KUserAccepted *user);
    void historyDeleted(KChat *chat);
    void messageReceived(KChat *chat, KChatMessage *message);
    void appMessageReceived(KChat *chat, KChatMessage *message, ECHATSTEP step, qint32 parameter);
    void writingMessage(bool writing);
    void canBellChanged();
    void unreadMessagesChanged(KChat *chat, bool unread);

public slots:
    bool deleteHistory();
    virtual void sendBell() = 0;
    void setSendToOfflineUsers(bool on) { mSendToOffline = on; }
    void clearWritingMessage();
    void manageHistorySizeLimit();

protected:
    virtual void init();
    void setWritingText(const QString &text) { mWritingText = text; }
    void addMemberEntry(KUserAccepted *user);
    void removeMemberEntry(KUserAccepted *user);
    bool isBellTimerRunning() const { return mBellTimer.isActive(); }
    // Whether a message of the contact is within the pace; the first dropped of a flood
    // leaves a line in the chat.
    bool withinPace(KUserAccepted *from);
    // Sends one peer message with one string to a contact.
    static void sendText(KUserAccepted *user, qint16 code, const QString &text);
    static void sendWritingTo(KUserAccepted *user, qint16 code, bool writing);

private:
    qint32 mId;
    QPointer<KNetworkChat> mManager;
    QString mWritingText;
    bool mWriting = false;
    bool mUnread = false;
    ECHATTYPE mType;
    QList<QPointer<KUserAccepted>> mMembers;
    QTimer mWritingTimer;
    QString mDraftHtml;
    bool mSendToOffline = false;
    QTimer mBellTimer;
};
