#pragma once
#include "chat/kchat.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class KChatMessage;
class KChatShortcuts;
class KNetwork;
class KPublicChat;
class KServerCommand;
class KUser;
class KUserAccepted;

// Chat settings of the signed-in user, group "Chat" of the user's settings.
struct TChatSettings
{
    qint32 emoticons = 2;
    bool publicSoundAlert = true;
    bool publicVisualAlert = true;
    bool privateSoundAlert = true;
    bool privateVisualAlert = true;
};

// The chat service of one signed-in network. Made by the network at sign-in, deleted
// when it closes. It keeps every chat by id, delivers messages to connected contacts and
// through the server to the others, takes in what the server held for me and has it
// deleted there, plays the chat sounds and raises the alerts the tray and the windows
// follow.
class KNetworkChat : public QObject
{
    Q_OBJECT
public:
    // The server commands' waits; tests shorten them.
    struct TIntervals
    {
        int deleteRetryMs = 1800000;
        int sendRetryFirstMs = 30000;
        int sendRetryLastMs = 1800000;
    };
    static TIntervals &intervals();
    // At most this many ids go in one "DeleteObjects".
    static constexpr int DeleteBatch = 33;
    // Contacts whose history header is read per pass of the private-history check.
    static constexpr int CheckBatch = 5;
    // What one contact may put into my chats (texts, bells, recommendation steps): a
    // burst of TextBurst, then TextsPerSecond; what comes faster is dropped unread.
    static constexpr int TextBurst = 20;
    static constexpr int TextsPerSecond = 2;

    enum EPace {
        PaceTaken,
        // The first dropped since the contact was last within the pace.
        PaceFirstDropped,
        PaceDropped
    };

    struct TChatEntry
    {
        QPointer<KChat> chat;
        bool alert = false;
    };

    explicit KNetworkChat(KNetwork *network);
    ~KNetworkChat() override;

    static qint32 publicChatId() { return -1; }
    KNetwork *network() const { return mNetwork; }
    KPublicChat *publicChat() const;
    bool publicChatHasUnread() const;
    KChatShortcuts *shortcuts() const;
    // The history files live here: the user's data folder, then "chat".
    QString chatFolder() const;
    // "%1/servermessagestodelete%2.dat" in the application data folder.
    QString idsFilePath() const;
    // The messages waiting for the server, beside the ids file.
    QString queueFilePath() const;
    QList<qint32> idsToDelete() const { return mIdsToDelete; }

    // Private chats apart from group and public ones: a group and a contact may share an id.
    const QMap<qint32, TChatEntry> &privateChats() const { return mPrivateChats; }
    const QMap<qint32, TChatEntry> &publicChats() const { return mPublicChats; }
    KChat *chat(qint32 id, ECHATTYPE type) const;
    void registerChat(KChat *chat);
    void unregisterChat(KChat *chat);

    // Takes the message: to each connected recipient now, to the others through the server.
    void sendMessage(KChatMessage *message, qint16 code);
    // Recipients' ids of each message waiting for the server, oldest first.
    QList<QList<qint32>> queuedRecipients() const;

    // Counts one message of a contact against the pace.
    EPace paceOf(const KUserAccepted *from);

    // Takes "chatmessage" and "chatmessagenotfound"; any other element is not a chat's.
    bool handleServerElement(const QDomElement &element);

    TChatSettings chatSettings();
    void saveChatSettings(const TChatSettings &settings);
    QString defaultSoundPath(ECHATTYPE type) const;
    QString customSoundPath(ECHATTYPE type) const;
    void playChatSound(ECHATTYPE type);
    bool isPublicHistoryEmpty() const;
    bool arePrivateHistoriesEmpty();

    KServerCommand *sendCommand() const { return mSendCommand.get(); }
    KServerCommand *deleteCommand() const { return mDeleteCommand.get(); }

signals:
    void checkOfPrivateHistoriesStart();
    void checkOfPrivateHistoriesEnd(bool noPrivateHistory);
    void allMessRead(ECHATTYPE type);
    void messReceivedForVisualAlert(ECHATTYPE type);
    void pathRequested(const QString &path);

public slots:
    void deleteNextMessages();
    void deleteMessagesDone();
    void sendMessageDone();
    void removeUserFromMessagesToSend(KUser *user);
    void networkOpened();
    void networkClosed();
    void partialCheckofPrivateHistory();
    void clearAllPrivateHistories();
    void clearPublicHistory();
    void onMessagesUnreadChanged(KChat *chat, bool unread);
    void onMessageReceived(KChat *chat, KChatMessage *message);
    void goToPublicChatWindow();
    void goToPrivateChatWindow();

private:
    struct TQueued
    {
        qint16 code = ChatPublicText;
        QList<qint32> ids;
        QString html;
        QString text;
    };

    // A contact's allowance, in thousandths of a message.
    struct TPace
    {
        qint64 allowance = 0;
        qint64 lastMs = 0;
        bool dropping = false;
    };

    TChatEntry *entryOf(KChat *chat);
    // For the contacts not connected now: it goes through the server, in its turn.
    void queueForServer(const TQueued &message);
    void sendNextQueued();
    void addServerMessageToDelete(qint32 id);
    void loadServerMessagesToDelete();
    void saveServerMessagesToDelete();
    void loadQueue();
    void saveQueue();
    void undelivered(const TQueued &message);
    QString publicPath() const;

    KNetwork *mNetwork;
    QMap<qint32, TChatEntry> mPublicChats;
    QMap<qint32, TChatEntry> mPrivateChats;
    QList<TQueued> mQueue;
    QList<qint32> mIdsToDelete;
    std::unique_ptr<KServerCommand> mDeleteCommand;
    std::unique_ptr<KServerCommand> mSendCommand;
    QTimer mDeleteRetry;
    QTimer mSendRetry;
    int mSendRetryMs = 0;
    // A child of the picture cache, which may go first.
    QPointer<KChatShortcuts> mShortcuts;
    std::optional<TChatSettings> mSettings;
    KPublicChat *mPublicChat = nullptr;
    bool mOpen = false;
    bool mCheckDone = false;
    bool mNoPrivateHistory = true;
    QTimer mCheckTimer;
    quint16 mProgress = 0;
    QMap<qint32, TPace> mPaces;
};
