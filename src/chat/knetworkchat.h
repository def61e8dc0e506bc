#pragma once
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class KNetwork;

// Chat settings of the signed-in user, group "Chat" of the user's settings.
struct TChatSettings
{
    qint32 emoticons = 2;
    bool publicSoundAlert = true;
    bool publicVisualAlert = true;
    bool privateSoundAlert = true;
    bool privateVisualAlert = true;
};

enum ECHATTYPE {
    CHAT_PRIVATE = 0,
    CHAT_PUBLIC = 1
};

// The chat service of one signed-in network. Made by the network at sign-in, deleted
// when it closes. It keeps the ids of the messages the server held for me until they
// are deleted there, in a file that survives the sign-out.
class KNetworkChat : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkChat(KNetwork *network);
    ~KNetworkChat() override;

    static qint32 publicChatId() { return -1; }
    KNetwork *network() const { return mNetwork; }
    // The history files live here: the user's data folder, then "chat".
    QString chatFolder() const;
    // "%1/servermessagestodelete%2.dat" in the application data folder.
    QString idsFilePath() const;
    QList<qint32> idsToDelete() const { return mIdsToDelete; }

    // Takes "chatmessage" and "chatmessagenotfound"; any other element is not a chat's.
    bool handleServerElement(const QDomElement &element);

    TChatSettings chatSettings();
    void saveChatSettings(const TChatSettings &settings);

signals:
    void allMessRead(ECHATTYPE type);
    void messReceivedForVisualAlert(ECHATTYPE type);
    void pathRequested(const QString &path);

public slots:
    void networkOpened();
    void networkClosed();

private:
    void loadIds();
    void saveIds();

    KNetwork *mNetwork;
    QList<qint32> mIdsToDelete;
    std::optional<TChatSettings> mSettings;
};
