/*
 * Runs one conversation in both directions. dispatchMessage picks a handler by code, and a handler
 * turns down a message meant for the other chat type. Accepted bells and steps become
 * KChatMessages that receiveMessage records, announces by signal and deletes. Outgoing notes,
 * bells and steps go straight to connected contacts. The manager supplies the network, the history
 * folder and the pace, and is held weakly, so it is tested before use.
 */
#include "chat/kchat.h"

#include "chat/kchathistory.h"
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

KChat::TIntervals &KChat::intervals()
{
    static TIntervals values;
    return values;
}

KChat::KChat(ECHATTYPE type, const QList<KUserAccepted *> &members, KNetworkChat *manager, qint32 id, QObject *parent)
    : QObject(parent)
    , mId(id)
    , mManager(manager)
    , mType(type)
{
    for (KUserAccepted *m : members)
        mMembers << QPointer<KUserAccepted>(m);
    // While this constructor runs, the virtual call reaches KChat::init and not an override in a
    // derived class. registerChat therefore also sees an object whose derived part does not exist
    // yet.
    init();
}

KChat::KChat(ECHATTYPE type, KUserAccepted *member, KNetworkChat *manager, qint32 id, QObject *parent)
    : KChat(type, QList<KUserAccepted *>{member}, manager, id, parent)
{ }

// A chat that is still unread emits unreadMessagesChanged from here. Its derived part is already
// gone, so slots must not call pure virtual methods such as historyFileName on it.
KChat::~KChat()
{
    setUnreadMessages(false);
    if (mManager)
        mManager->unregisterChat(this);
}

void KChat::init()
{
    mWritingText.clear();
    mWriting = false;
    mBellTimer.setSingleShot(true);
    mBellTimer.setInterval(intervals().bellMs);
    connect(&mBellTimer, &QTimer::timeout, this, &KChat::canBellChanged);
    if (mManager)
        mManager->registerChat(this);
    mWritingTimer.setSingleShot(true);
    mWritingTimer.setInterval(intervals().writingMs);
    connect(&mWritingTimer, &QTimer::timeout, this, &KChat::clearWritingMessage);
    if (mManager && mManager->network())
        connect(mManager->network(), &KNetwork::closed, this, &KChat::manageHistorySizeLimit);
}

KNetworkChat *KChat::manager() const
{
    return mManager.data();
}

QList<KUserAccepted *> KChat::members() const
{
    QList<KUserAccepted *> list;
    for (const QPointer<KUserAccepted> &m : mMembers) {
        // A deleted contact leaves a null pointer in mMembers; it is passed over here, and
        // removeMemberEntry sweeps such entries out.
        if (m)
            list << m.data();
    }
    return list;
}

void KChat::addMemberEntry(KUserAccepted *user)
{
    if (user && !members().contains(user))
        mMembers << QPointer<KUserAccepted>(user);
}

void KChat::removeMemberEntry(KUserAccepted *user)
{
    mMembers.removeIf([user](const QPointer<KUserAccepted> &m) { return !m || m.data() == user; });
}

QList<KUserAccepted *> KChat::recipients() const
{
    return members();
}

void KChat::setUnreadMessages(bool unread)
{
    if (unread == mUnread)
        return;
    mUnread = unread;
    emit unreadMessagesChanged(this, unread);
}

QString KChat::historyPath() const
{
    const QString folder = mManager ? mManager->chatFolder() : QString();
    return folder + QDir::separator() + historyFileName();
}

bool KChat::isHistoryValid() const
{
    return KChatHistory::isValid(historyPath());
}

void KChat::appendToHistory(const KChatMessage &message)
{
    // Every record has a sender.
    if (message.sender())
        KChatHistory::append(historyPath(), message);
}

QList<KChatMessage *> KChat::lastMessages(bool *older) const
{
    return KChatHistory::read(
        historyPath(), 20, older, [this](const KChatMessage &m) { return acceptHistoryMessage(m); },
        mManager ? mManager->network() : nullptr);
}

QList<KChatMessage *> KChat::completeHistory() const
{
    return KChatHistory::read(
        historyPath(), 0, nullptr, [this](const KChatMessage &m) { return acceptHistoryMessage(m); },
        mManager ? mManager->network() : nullptr);
}

bool KChat::deleteHistory()
{
    if (!isHistoryValid())
        return false;
    QFile::remove(historyPath());
    emit historyDeleted(this);
    return true;
}

void KChat::manageHistorySizeLimit()
{
    KChatHistory::trim(historyPath());
}

// Runs when the writing timer expires and for each ordinary message taken in. The signal goes out
// even if nobody was writing.
void KChat::clearWritingMessage()
{
    mWriting = false;
    mWritingText.clear();
    emit writingMessage(false);
}

bool KChat::dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *from)
{
    switch (code) {
    case ChatPublicText: return onTextMessage(message, from, CHAT_PUBLIC);
    case ChatPrivateText: return onTextMessage(message, from, CHAT_PRIVATE);
    case ChatPrivateWriting: return onWritingMessage(message, from, CHAT_PRIVATE);
    case ChatPublicWriting: return onWritingMessage(message, from, CHAT_PUBLIC);
    case ChatBell: return onBell(message, from, CHAT_PRIVATE);
    case ChatPublicAppMessage: return onAppMessage(message, from, CHAT_PUBLIC);
    case ChatPrivateAppMessage: return onAppMessage(message, from, CHAT_PRIVATE);
    // An unknown code counts as handled, so it is not offered to the next chat.
    default: return true;
    }
}

// Takes ownership of the message. The unread state is set first, so a slot on messageReceived that
// marks the chat as read has the last word. The history is written before the message is
// announced. An application message leaves the writing state alone.
void KChat::receiveMessage(KChatMessage *message, bool application, ECHATSTEP step, qint32 parameter)
{
    if (!message)
        return;
    setUnreadMessages(true);
    appendToHistory(*message);
    if (application) {
        emit appMessageReceived(this, message, step, parameter);
    } else {
        clearWritingMessage();
        emit messageReceived(this, message);
    }
    // Slots must copy what they want to keep, and a queued connection would deliver a dead
    // pointer.
    delete message;
}

// Without a manager nothing is held back. PaceFirstDropped puts its notice straight into
// receiveMessage, past this check, and still returns false because the message that caused it is
// dropped.
bool KChat::withinPace(KUserAccepted *from)
{
    if (!mManager)
        return true;
    const KNetworkChat::EPace pace = mManager->paceOf(from);
    if (pace == KNetworkChat::PaceFirstDropped) {
        KChatMessage *m = KChatMessage::createFromUser(from, QString());
        m->setInfoText(tr("%1 sends messages too fast: the next ones are not kept.").arg(from->title()));
        m->setSoundAlert(false);
        receiveMessage(m);
    }
    return pace == KNetworkChat::PaceTaken;
}

bool KChat::onWritingMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type)
{
    // The type is tested before anything is read: after false, the next chat must find the stream
    // where it was.
    if (type != mType)
        return false;
    qint32 value = 0;
    *message >> value;
    const bool writing = value != 0;
    // Each writing note restarts the period, so a peer who falls silent without sending a zero is
    // cleared after writingMs, 6000 by default.
    mWritingTimer.stop();
    if (writing)
        mWritingTimer.start(intervals().writingMs);
    // The derived class goes first, so a text it sets with setWritingText is in place when slots
    // on writingMessage ask for it.
    onWriting(writing, from);
    mWriting = writing;
    emit writingMessage(writing);
    return true;
}

bool KChat::onBell(KCnxMsgIn *, KUserAccepted *from, ECHATTYPE type)
{
    if (type != mType)
        return false;
    // True although the bell is dropped: it was meant for this chat and must not go on to another.
    if (!withinPace(from))
        return true;
    if (KMainServices *app = KMainServices::instance())
        app->playSound(QStringLiteral("bell"));
    KChatMessage *m = KChatMessage::createFromUser(from, QString());
    m->setInfoText(tr("Bell received"));
    m->setSoundAlert(false);
    receiveMessage(m);
    return true;
}

bool KChat::onAppMessage(KCnxMsgIn *message, KUserAccepted *from, ECHATTYPE type)
{
    if (type != mType)
        return false;
    if (!withinPace(from))
        return true;
    quint32 kind = 0;
    quint32 step = 0;
    *message >> kind >> step;
    // Kind 1 is the only one acted on. The range is checked before the cast, so a step of 0 or 5
    // from a peer is dropped.
    if (kind == 1 && !message->isBad() && step >= STEP_REQUEST && step <= STEP_REFUSE)
        makeMeTurnStep(ECHATSTEP(step), from);
    return true;
}

void KChat::sendText(KUserAccepted *user, qint16 code, const QString &text)
{
    if (!user || !user->isConnected())
        return;
    KCnxMsgOut out(user);
    out << code << text;
    user->send(&out, 0);
}

void KChat::sendWritingTo(KUserAccepted *user, qint16 code, bool writing)
{
    if (!user || !user->isConnected() || !user->isVersion3OrLater())
        return;
    KCnxMsgOut out(user);
    out << code << qint32(writing ? 1 : 0);
    user->send(&out, 0);
}

void KChat::sendBellTo(KUserAccepted *user, qint16 textCode)
{
    if (!user || !user->isConnected())
        return;
    if (user->isVersion3OrLater()) {
        KCnxMsgOut out(user);
        out << qint16(ChatBell);
        user->send(&out, 0);
    } else {
        sendText(user, textCode, tr("Bell !!"));
    }
    // The timer starts before the signal, so isBellTimerRunning is already true when slots ask.
    // The same signal comes again when the timer runs out.
    mBellTimer.start(intervals().bellMs);
    emit canBellChanged();
}

void KChat::sendAppMessage(quint32 kind, ECHATSTEP step, const KChatMessage &message)
{
    const qint16 code = mType == CHAT_PUBLIC ? qint16(ChatPublicAppMessage) : qint16(ChatPrivateAppMessage);
    for (KUser *u : message.recipients()) {
        if (!u->isAccepted())
            continue;
        auto *contact = static_cast<KUserAccepted *>(u);
        if (!contact->isConnected() || !contact->isVersion3OrLater())
            continue;
        KCnxMsgOut out(contact);
        out << code << kind << quint32(step);
        contact->send(&out, 0);
    }
}

// Serves both directions. My own step is sent to the target, or to the recipients when none is
// given; a peer's step is only taken in. The parameter is the id of the other side: with targets 7
// and 9 it is 7, for a step from user 12 it is 12. Only kind and step travel, so each side words
// its own text with appMessageText.
void KChat::makeMeTurnStep(ECHATSTEP step, KUser *user, KUser *target)
{
    if (!user)
        return;
    KNetwork *network = mManager ? mManager->network() : nullptr;
    KChatMessage *message = nullptr;
    qint32 parameter = -1;
    if (user->isMe()) {
        QList<KUser *> targets;
        if (target) {
            targets << target;
        } else {
            for (KUserAccepted *r : recipients())
                targets << r;
        }
        // A step needs someone it is about.
        if (targets.isEmpty())
            return;
        parameter = targets.first()->id();
        message = KChatMessage::createOutgoing(network, targets, QString());
        message->setInfoText(appMessageText(step, user, targets));
        sendAppMessage(1, step, *message);
        if (step == STEP_ACCEPT)
            recommendUser(targets.first());
    } else {
        parameter = user->id();
        QList<KUser *> me;
        if (KUserMe *my = network ? network->me() : nullptr)
            me << my;
        message = KChatMessage::createFromUser(user, QString());
        message->setInfoText(appMessageText(step, user, me));
    }
    receiveMessage(message, true, step, parameter);
}

void KChat::recommendUser(KUser *requester)
{
    KNetwork *network = mManager ? mManager->network() : nullptr;
    KUserMe *me = network ? network->me() : nullptr;
    if (!requester || !me || !mManager)
        return;
    // The form of arg with four values fills the places in one pass, so a percent sign in a name
    // is not taken for a place. The name is escaped because it stands in an attribute and in
    // markup. KChatMessage::receivedLink lets this host and path through, so the two must change
    // together.
    const QString link = QStringLiteral("<a href=\"chat://localhost/makemeturn_inviterequest/%1_user_%2/%3\">%4</a>")
                             .arg(tr("${FULLPRODUCTNAME}"), QString::number(me->id()),
                                  QString(requester->name()).toHtmlEscaped(), requester->name().toHtmlEscaped());
    const QString text =
        QStringLiteral("<span style=\"color:#787878; font-size:%1pt; font-weight:400; font-style:normal;\">").arg(12)
        + tr("I recommend you to invite %1. ;-)").arg(link) + QStringLiteral("</span>");
    QList<KUser *> to;
    if (KUserAcceptedList *list = network->users() ? network->users()->acceptedList() : nullptr) {
        for (KUserAccepted *c : list->connectedUsers()) {
            if (c != requester)
                to << c;
        }
    }
    mManager->sendMessage(KChatMessage::createOutgoing(network, to, text), ChatPublicText);
}
