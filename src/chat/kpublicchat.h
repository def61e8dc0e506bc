#pragma once
#include "chat/kchat.h"

#include <QStringList>

// The chat with all my contacts (id -1), made by the manager when the network opens.
// Its messages travel as ChatPublicText.
class KPublicChat : public KChat
{
    Q_OBJECT
public:
    KPublicChat(const QList<KUserAccepted *> &members, KNetworkChat *manager, qint32 id, QObject *parent = nullptr);
    ~KPublicChat() override;

    QStringList writers() const { return mWriters; }
    void addMember(KUserAccepted *user);
    void removeMember(KUserAccepted *user);

    QList<KUserAccepted *> recipients() const override;
    QString infoText() const override;
    QString historyFileName() const override;
    void sendWriting(bool writing) override;
    void onWriting(bool writing, KUser *user) override;
    bool canBell() const override { return false; }
    bool onTextMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type) override;
    QString appMessageText(ECHATSTEP step, KUser *user, const QList<KUser *> &users) const override;
    bool acceptHistoryMessage(const KChatMessage &message) const override;

public slots:
    void sendBell() override;
    void onUserAdded(KUserAccepted *user);
    void onUserAboutToBeDeleted(KUserAccepted *user);

protected:
    // Group chats follow their group, not the contact list.
    void followContactList(bool follow);

private:
    QStringList mWriters;
};
