/*
 * Declares the KChat variant for one contact, which overrides how the chat describes itself, names
 * its history and handles messages, writing notices and the bell.
 */
#pragma once
#include "chat/kchat.h"

// The private chat with one contact, owned by the contact. Its messages travel as
// ChatPrivateText.
class KUserChat : public KChat
{
    Q_OBJECT
public:
    // A null contact is accepted: the chat then has id 0 and no connections.
    explicit KUserChat(KUserAccepted *contact);
    ~KUserChat() override;

    // Null when the chat was made without a contact.
    KUserAccepted *contact() const;

    QString infoText() const override;
    QString historyFileName() const override;
    void sendWriting(bool writing) override;
    void onWriting(bool writing, KUser *user) override;
    bool canBell() const override;
    bool onTextMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type) override;
    QString appMessageText(ECHATSTEP step, KUser *user, const QList<KUser *> &users) const override;
    bool acceptHistoryMessage(const KChatMessage &message) const override;

public slots:
    void sendBell() override;
    void userConnected();
    void userDisconnected();
};
