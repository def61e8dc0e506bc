/*
 * Runs the conversation with a single contact on top of KChat: status line, history file name,
 * writing and bell notices, and the wording of recommendation messages. The contact is the first
 * member, read back through contact(); without one, the status line is empty and the bell is
 * refused. The constructor ties the two together by signals, so changes of the contact reach those
 * who listen to the chat, and changes of the unread state reach those who listen to the contact.
 */
#include "chat/kuserchat.h"

#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "network/knetworkservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

KUserChat::KUserChat(KUserAccepted *contact)
    : KChat(CHAT_PRIVATE, contact, KNetworkServices::chat(contact ? contact->network() : nullptr),
            contact ? contact->id() : 0, contact)
{
    if (!contact)
        return;
    connect(contact, &KUserAccepted::connected, this, &KUserChat::userConnected);
    connect(contact, &KUserAccepted::disconnected, this, &KUserChat::userDisconnected);
    connect(this, &KChat::unreadMessagesChanged, contact, &KObject::modified);
    connect(contact, &KObject::modified, this, &KChat::userModified);
    connect(contact, &KUser::userAboutToBeDeleted, this, &KChat::userAboutToBeDeleted);
}

KUserChat::~KUserChat()
{
    // Takes back a writing notice that may still stand. In a destructor a virtual call resolves to
    // this class, so the call has to be made here and not in the base class.
    sendWriting(false);
}

KUserAccepted *KUserChat::contact() const
{
    return members().value(0);
}

QString KUserChat::infoText() const
{
    KUserAccepted *c = contact();
    if (!c)
        return QString();
    // Being disconnected outranks the status. An empty result means there is nothing to tell, and
    // WChat::updateAll then hides its warning.
    if (!c->isConnected())
        return tr("%1 is not connected").arg(c->title());
    switch (c->status()) {
    case StatusAway: return tr("%1 is away").arg(c->title());
    case StatusBusy: return tr("%1 is busy").arg(c->title());
    default: return QString();
    }
}

QString KUserChat::historyFileName() const
{
    KNetwork *network = manager() ? manager()->network() : nullptr;
    KUserMe *me = KNetworkServices::me(network);
    // Each arg() fills the lowest marker left, so %2 takes our id and %3 the contact's: 12 and 34
    // give chathistory_12_34.dat. Our id is part of the name so that two accounts do not share a
    // file.
    return QStringLiteral("chathistory_%2_%3.dat").arg(me ? me->id() : 0).arg(id());
}

void KUserChat::sendWriting(bool writing)
{
    sendWritingTo(contact(), ChatPrivateWriting, writing);
}

void KUserChat::onWriting(bool writing, KUser *)
{
    KUserAccepted *c = contact();
    setWritingText(writing && c ? tr("%1 is writing message").arg(c->title()) : QString());
}

bool KUserChat::canBell() const
{
    KUserAccepted *c = contact();
    return c && c->isConnected() && !isBellTimerRunning();
}

bool KUserChat::onTextMessage(KCnxMsgIn *message, KUserAccepted *, ECHATTYPE type)
{
    if (type != CHAT_PRIVATE)
        return false;
    // A message refused by withinPace is dropped, yet the answer is true as for one received;
    // false is kept for messages of another chat type.
    if (!withinPace(contact()))
        return true;
    receiveMessage(KChatMessage::createIncoming(*message, contact()));
    return true;
}

void KUserChat::sendBell()
{
    sendBellTo(contact(), ChatPrivateText);
}

void KUserChat::userConnected()
{
    emit canBellChanged();
}

void KUserChat::userDisconnected()
{
    // The bell depends on the connection, so listeners must ask canBell again. The writing text is
    // cleared because a contact who has left sends no stop.
    emit canBellChanged();
    clearWritingMessage();
}

QString KUserChat::appMessageText(ECHATSTEP step, KUser *user, const QList<KUser *> &users) const
{
    if (!user)
        return QString();
    KUser *target = users.value(0);
    const bool userFemale = user->gender() == GenderFemale;
    const bool targetFemale = target && target->gender() == GenderFemale;
    if (step == STEP_REQUEST) {
        if (user->isMe()) {
            // isAccepted must be tested before the cast, since only then is the target a
            // KUserAccepted.
            const bool reachable =
                target && target->isAccepted() && static_cast<KUserAccepted *>(target)->isConnected();
            if (reachable)
                return (targetFemale
                            ? tr("You have asked %1 to recommend you to her users. Please wait for her answer.")
                            : tr("You have asked %1 to recommend you to his users. Please wait for his answer."))
                    .arg(target->title().toHtmlEscaped());
            return targetFemale
                ? tr("This user is not connected, therefore you can't use the recommendation with her.")
                : tr("This user is not connected, therefore you can't use the recommendation with him.");
        }
        const QString line = (userFemale ? tr("%1 would like you to recommend to your users to invite her.")
                                         : tr("%1 would like you to recommend to your users to invite him."))
                                 .arg(user->title().toHtmlEscaped());
        // WChat::chatLink reads this address and takes the id after the last underscore, 42 from a
        // part ending in _user_42. The three values are filled in by one arg() call, so a percent
        // sign in a title is not taken for a marker.
        return QStringLiteral("<a href=\"chat://localhost/makemeturn_acceptrequest/%1_user_%2\">%3</a>")
            .arg(tr("${FULLPRODUCTNAME}"), QString::number(user->id()), line);
    }
    if (step == STEP_ACCEPT) {
        if (user->isMe())
            return targetFemale ? tr("You have accepted the request to recommend her to your users.")
                                : tr("You have accepted the request to recommend him to your users.");
        return (userFemale ? tr("%1 have accepted the request to recommend you to her users.")
                           : tr("%1 have accepted the request to recommend you to his users."))
            .arg(user->title().toHtmlEscaped());
    }
    return QString();
}

bool KUserChat::acceptHistoryMessage(const KChatMessage &message) const
{
    // A record without a sender or without recipients is refused.
    return message.sender() && !message.recipients().isEmpty();
}
