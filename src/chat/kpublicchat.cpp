/*
 * Runs the chat shared with the whole contact list. It follows that list through signals, so
 * members come and go with the contacts, and each send asks recipients() again who is to get it.
 * Incoming texts pass a type check and a pace check before they become messages, and a text also
 * ends its sender's writing notice. The names now writing are kept in mWriters, from which the
 * notice line is rebuilt on each change.
 */
#include "chat/kpublicchat.h"

#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "network/knetworkservices.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"

namespace {
// Null when there is no user list to ask, so callers must test the result.
KUserAcceptedList *contactListOf(KNetworkChat *manager)
{
    KNetwork *network = manager ? manager->network() : nullptr;
    KUserList *users = KNetworkServices::users(network);
    return users ? users->acceptedList() : nullptr;
}
} // namespace

KPublicChat::KPublicChat(const QList<KUserAccepted *> &members, KNetworkChat *manager, qint32 id, QObject *parent)
    : KChat(CHAT_PUBLIC, members, manager, id, parent)
{
    followContactList(true);
}

KPublicChat::~KPublicChat()
{
    // Done here because the base destructor runs once this class's part is gone, and recipients()
    // would no longer be this one.
    sendWriting(false);
}

void KPublicChat::followContactList(bool follow)
{
    KUserAcceptedList *list = contactListOf(manager());
    if (!list)
        return;
    if (follow) {
        // Nothing here prevents a double connection: following twice without a stop between would
        // run each slot twice per signal.
        connect(list, &KUserAcceptedList::userAdded, this, &KPublicChat::onUserAdded);
        connect(list, &KUserAcceptedList::userAboutToBeDeleted, this, &KPublicChat::onUserAboutToBeDeleted);
    } else {
        disconnect(list, &KUserAcceptedList::userAdded, this, &KPublicChat::onUserAdded);
        disconnect(list, &KUserAcceptedList::userAboutToBeDeleted, this, &KPublicChat::onUserAboutToBeDeleted);
    }
}

void KPublicChat::addMember(KUserAccepted *user)
{
    addMemberEntry(user);
}

void KPublicChat::removeMember(KUserAccepted *user)
{
    removeMemberEntry(user);
}

// Worked out afresh on each call, so a contact who connects between two sends is included in the
// second.
QList<KUserAccepted *> KPublicChat::recipients() const
{
    const QList<KUserAccepted *> all = members();
    if (sendToOfflineUsers())
        return all;
    QList<KUserAccepted *> connected;
    for (KUserAccepted *m : all) {
        if (m->isConnected())
            connected << m;
    }
    return connected;
}

QString KPublicChat::infoText() const
{
    return sendToOfflineUsers() ? tr("Your messages will be sent to all your users")
                                : tr("Your messages will be sent to all your connected users");
}

QString KPublicChat::historyFileName() const
{
    return QStringLiteral("chathistory_public.dat");
}

void KPublicChat::sendWriting(bool writing)
{
    for (KUserAccepted *r : recipients())
        sendWritingTo(r, ChatPublicWriting, writing);
}

// Writers are told apart by title, and a repeated notice from one already listed leaves the count
// as it was, so writingMessage isn't emitted again.
void KPublicChat::onWriting(bool writing, KUser *user)
{
    const QString name = user ? user->title() : QString();
    const qsizetype before = mWriters.size();
    if (!writing)
        mWriters.removeAll(name);
    else if (!mWriters.contains(name))
        mWriters.append(name);
    QString line;
    if (mWriters.size() == 1) {
        line = tr("%1 is writing message").arg(mWriters.first());
    } else if (mWriters.size() > 1) {
        // Joins all but the last name: with A, B and C the loop gives "A, B, " and the last step
        // adds "C are writing message".
        for (qsizetype i = 0; i + 1 < mWriters.size(); ++i)
            line += mWriters.at(i) + QStringLiteral(", ");
        line += tr("%1 are writing message").arg(mWriters.last());
    }
    setWritingText(line);
    if (mWriters.size() != before)
        emit writingMessage(true);
}

bool KPublicChat::onTextMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type)
{
    if (type != CHAT_PUBLIC)
        return false;
    // True although the text is dropped: it was meant for this chat, and false is kept for other
    // chat types.
    if (!withinPace(from))
        return true;
    receiveMessage(KChatMessage::createIncoming(*message, from));
    onWriting(false, from);
    return true;
}

void KPublicChat::sendBell()
{
    for (KUserAccepted *r : recipients())
        sendBellTo(r, ChatPublicText);
}

void KPublicChat::onUserAdded(KUserAccepted *user)
{
    if (recipients().contains(user))
        return;
    addMember(user);
    emit newUserAdded(user);
}

// The contact still exists at this point, so its title can be read to clear its writing notice.
// Its pointer must leave the members before it dangles.
void KPublicChat::onUserAboutToBeDeleted(KUserAccepted *user)
{
    removeMember(user);
    onWriting(false, user);
}

QString KPublicChat::appMessageText(ECHATSTEP step, KUser *user, const QList<KUser *> &users) const
{
    if (!user)
        return QString();
    // Null for an empty list, in which case the masculine wording is used below.
    KUser *target = users.value(0);
    const bool userFemale = user->gender() == GenderFemale;
    const bool targetFemale = target && target->gender() == GenderFemale;
    if (step == STEP_REQUEST) {
        if (user->isMe())
            return tr(
                "You have asked to all your users to recommend you to their users. Please wait for their answers.");
        const QString line = userFemale ? tr("%1 have asked to all her users to recommend you to their users.")
                                        : tr("%1 have asked to all his users to recommend you to their users.");
        // The three values go in with one arg() call, so a "%1" or "%2" inside a contact's name
        // isn't replaced in turn. For id 7 the link ends in "_user_7". The name is escaped because
        // it lands inside markup.
        return QStringLiteral("<a href=\"chat://localhost/makemeturn_acceptrequest/%1_user_%2\">%3</a>")
            .arg(tr("${FULLPRODUCTNAME}"), QString::number(user->id()), line.arg(user->name().toHtmlEscaped()));
    }
    if (step == STEP_ACCEPT) {
        if (user->isMe())
            return targetFemale ? tr("You have accepted the request to recommend her to your users.")
                                : tr("You have accepted the request to recommend him to your users.");
        return (userFemale ? tr("%1 have accepted the request to recommend you to her users.")
                           : tr("%1 have accepted the request to recommend you to his users."))
            .arg(user->name().toHtmlEscaped());
    }
    return QString();
}

bool KPublicChat::acceptHistoryMessage(const KChatMessage &message) const
{
    // A message without a sender is refused.
    return message.sender() != nullptr;
}
