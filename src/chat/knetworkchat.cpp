#include "chat/knetworkchat.h"

#include "chat/kchatmessage.h"
#include "chat/kchatshortcuts.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/kclock.h"
#include "core/kimportv2.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kobject.h"
#include "network/commands/kservercommand.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Far more than the server ever holds for one user; a longer file is not ours.
constexpr quint32 maxIdsToDelete = 100000;
constexpr quint32 maxQueued = 10000;
constexpr quint32 maxQueuedRecipients = 1000;

KUserAcceptedList *chatContactList(KNetwork *network)
{
    return network && network->users() ? network->users()->acceptedList() : nullptr;
}

bool isTransient(EServerCommandError status)
{
    return status == EServerCommandError::DOES_NOT_RESPOND || status == EServerCommandError::UNREACHABLE
        || status == EServerCommandError::ABORTED;
}
} // namespace

KNetworkChat::TIntervals &KNetworkChat::intervals()
{
    static TIntervals values;
    return values;
}

KNetworkChat::KNetworkChat(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
    , mDeleteCommand(std::make_unique<KServerCommand>())
    , mSendCommand(std::make_unique<KServerCommand>())
{
    // Made before any chat follows closed(), so the public chat goes before the others trim.
    connect(network, &KNetwork::opened, this, &KNetworkChat::networkOpened);
    connect(network, &KNetwork::closed, this, &KNetworkChat::networkClosed);
    connect(mDeleteCommand.get(), &KServerCommand::done, this, &KNetworkChat::deleteMessagesDone);
    connect(mSendCommand.get(), &KServerCommand::done, this, &KNetworkChat::sendMessageDone);
    mDeleteRetry.setSingleShot(true);
    connect(&mDeleteRetry, &QTimer::timeout, this, &KNetworkChat::deleteNextMessages);
    mSendRetry.setSingleShot(true);
    connect(&mSendRetry, &QTimer::timeout, this, &KNetworkChat::sendNextQueued);
    mCheckTimer.setInterval(0);
}

KNetworkChat::~KNetworkChat()
{
    // The chats still registered go before the manager they point at.
    delete mPublicChat;
    mPublicChat = nullptr;
    if (mSendCommand->isPending())
        mSendCommand->abort(false);
    if (mDeleteCommand->isPending())
        mDeleteCommand->abort(false);
}

QString KNetworkChat::chatFolder() const
{
    return mNetwork->dataPath() + QDir::separator() + QStringLiteral("chat");
}

QString KNetworkChat::idsFilePath() const
{
    const KMainServices *app = KMainServices::instance();
    const QString base =
        app ? app->dataLocation() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString meId = mNetwork->settings() ? mNetwork->settings()->group() : QString();
    return QStringLiteral("%1/servermessagestodelete%2.dat").arg(base, meId);
}

QString KNetworkChat::queueFilePath() const
{
    QString path = idsFilePath();
    path.replace(QLatin1String("/servermessagestodelete"), QLatin1String("/servermessagestosend"));
    return path;
}

KChatShortcuts *KNetworkChat::shortcuts() const
{
    return mShortcuts.data();
}

KPublicChat *KNetworkChat::publicChat() const
{
    return qobject_cast<KPublicChat *>(mPublicChats.value(publicChatId()).chat.data());
}

bool KNetworkChat::publicChatHasUnread() const
{
    const KPublicChat *chat = publicChat();
    return chat && chat->hasUnreadMessages();
}

KChat *KNetworkChat::chat(qint32 id, ECHATTYPE type) const
{
    return (type == CHAT_PRIVATE ? mPrivateChats : mPublicChats).value(id).chat.data();
}

void KNetworkChat::registerChat(KChat *chat)
{
    TChatEntry entry;
    entry.chat = chat;
    entry.alert = chat->hasUnreadMessages();
    (chat->isPrivateType() ? mPrivateChats : mPublicChats).insert(chat->id(), entry);
    connect(chat, &KChat::unreadMessagesChanged, this, &KNetworkChat::onMessagesUnreadChanged);
    connect(chat, &KChat::messageReceived, this, &KNetworkChat::onMessageReceived);
    connect(chat, &KChat::appMessageReceived, this, &KNetworkChat::onMessageReceived);
}

void KNetworkChat::unregisterChat(KChat *chat)
{
    auto &map = chat->isPrivateType() ? mPrivateChats : mPublicChats;
    auto it = map.find(chat->id());
    // A newer chat under the same id keeps its entry.
    if (it != map.end() && (it->chat == chat || !it->chat))
        map.erase(it);
    disconnect(chat, nullptr, this, nullptr);
}

KNetworkChat::TChatEntry *KNetworkChat::entryOf(KChat *chat)
{
    auto &map = chat->isPrivateType() ? mPrivateChats : mPublicChats;
    auto it = map.find(chat->id());
    return it != map.end() && it->chat == chat ? &*it : nullptr;
}

void KNetworkChat::networkOpened()
{
    QDir().mkpath(chatFolder());
    if (!mShortcuts && mNetwork->cache())
        mShortcuts = new KChatShortcuts(mNetwork->cache());
    KUserAcceptedList *contacts = chatContactList(mNetwork);
    if (!mPublicChat)
        mPublicChat = new KPublicChat(contacts ? contacts->users() : QList<KUserAccepted *>(), this, publicChatId());
    // Version 2's chat alerts come over once, before the settings are first read.
    if (QSettings *settings = mNetwork->settings()) {
        const KUserMe *me = mNetwork->me();
        KImportV2 import;
        import.importChat(*settings, me ? me->name() : QString());
    }
    chatSettings();
    loadServerMessagesToDelete();
    loadQueue();
    if (contacts)
        connect(contacts, &KUserAcceptedList::userAboutToBeDeleted, this, &KNetworkChat::removeUserFromMessagesToSend,
                Qt::UniqueConnection);
    mOpen = true;
    if (!mIdsToDelete.isEmpty())
        deleteNextMessages();
    sendNextQueued();
}

void KNetworkChat::networkClosed()
{
    // What is left goes at the next sign-in; the contacts leaving now change nothing.
    mOpen = false;
    if (KUserAcceptedList *contacts = chatContactList(mNetwork))
        disconnect(contacts, &KUserAcceptedList::userAboutToBeDeleted, this,
                   &KNetworkChat::removeUserFromMessagesToSend);
    mDeleteRetry.stop();
    mSendRetry.stop();
    mCheckTimer.stop();
    saveServerMessagesToDelete();
    saveQueue();
    delete mShortcuts;
    mShortcuts = nullptr;
    if (mPublicChat) {
        // Trimmed here too: without a group chat nothing else would trim the public file.
        mPublicChat->manageHistorySizeLimit();
        delete mPublicChat;
        mPublicChat = nullptr;
    }
}

KNetworkChat::EPace KNetworkChat::paceOf(const KUserAccepted *from)
{
    if (!from)
        return PaceTaken;
    constexpr qint64 full = qint64(TextBurst) * 1000;
    const qint64 now = KClock::nowUtc().toMSecsSinceEpoch();
    auto found = mPaces.find(from->id());
    if (found == mPaces.end())
        found = mPaces.insert(from->id(), TPace{full, now, false});
    TPace &pace = found.value();
    // A clock set back gives nothing back.
    if (now > pace.lastMs)
        pace.allowance = qMin(full, pace.allowance + (now - pace.lastMs) * TextsPerSecond);
    pace.lastMs = now;
    // Quiet long enough to fill the burst again: a later flood is told again.
    if (pace.allowance == full)
        pace.dropping = false;
    if (pace.allowance >= 1000) {
        pace.allowance -= 1000;
        return PaceTaken;
    }
    if (pace.dropping)
        return PaceDropped;
    pace.dropping = true;
    return PaceFirstDropped;
}

void KNetworkChat::sendMessage(KChatMessage *message, qint16 code)
{
    if (!message)
        return;
    TQueued queued;
    queued.code = code;
    queued.html = message->html();
    queued.text = message->text();
    // The pictures of mine in it go to these contacts, now or through the server, and
    // to no one else.
    QList<qint32> audience;
    for (KUser *user : message->recipients()) {
        if (user->isAccepted())
            audience << user->id();
    }
    if (KNetworkCache *cache = mNetwork->cache(); cache && !audience.isEmpty())
        cache->grantRessources(message->html(), audience);
    for (KUser *user : message->recipients()) {
        if (!user->isAccepted())
            continue;
        auto *contact = static_cast<KUserAccepted *>(user);
        if (contact->isConnected()) {
            KCnxMsgOut out(contact);
            out << code << (contact->isVersion3OrLater() ? message->html() : message->text());
            contact->send(&out, 0);
        } else {
            queued.ids << contact->id();
        }
    }
    delete message;
    if (!queued.ids.isEmpty())
        queueForServer(queued);
}

void KNetworkChat::queueForServer(const TQueued &message)
{
    mQueue.append(message);
    saveQueue();
    sendNextQueued();
}

QList<QList<qint32>> KNetworkChat::queuedRecipients() const
{
    QList<QList<qint32>> list;
    for (const TQueued &q : mQueue)
        list << q.ids;
    return list;
}

void KNetworkChat::sendNextQueued()
{
    if (!mOpen || mSendCommand->isPending() || mSendRetry.isActive())
        return;
    bool dropped = false;
    while (!mQueue.isEmpty() && mQueue.first().ids.isEmpty()) {
        mQueue.removeFirst();
        dropped = true;
    }
    if (dropped)
        saveQueue();
    if (mQueue.isEmpty())
        return;
    const TQueued &first = mQueue.first();
    QStringList ids;
    for (qint32 id : first.ids)
        ids << QString::number(id);
    mSendCommand->reset();
    mSendCommand->addParamList(QStringLiteral("ids"), ids);
    mSendCommand->addParam(QStringLiteral("html"), first.html);
    mSendCommand->addParam(QStringLiteral("text"), first.text);
    mSendCommand->startCommand(QStringLiteral("SendChatMessage"));
}

void KNetworkChat::sendMessageDone()
{
    if (mQueue.isEmpty())
        return;
    const EServerCommandError status = mSendCommand->status();
    if (isTransient(status)) {
        // It stays at the head and goes again later, ever less often.
        if (!mOpen)
            return;
        mSendRetryMs =
            mSendRetryMs == 0 ? intervals().sendRetryFirstMs : qMin(mSendRetryMs * 2, intervals().sendRetryLastMs);
        qCInfo(lcChat) << "the server did not take a held message; again in" << mSendRetryMs << "ms";
        mSendRetry.start(mSendRetryMs);
        return;
    }
    mSendRetryMs = 0;
    const TQueued sent = mQueue.takeFirst();
    saveQueue();
    if (status != EServerCommandError::OK) {
        qCWarning(lcChat) << "the server refused a held message:" << KServerCommand::statusName(status);
        undelivered(sent);
    }
    sendNextQueued();
}

void KNetworkChat::undelivered(const TQueued &message)
{
    KChat *target = message.code == ChatPrivateText ? chat(message.ids.value(0), CHAT_PRIVATE) : publicChat();
    KUser *me = mNetwork->me();
    if (!target || !me)
        return;
    KChatMessage *line = KChatMessage::createFromUser(me, QString());
    line->setInfoText(tr("This message could not be delivered"));
    line->setSoundAlert(false);
    target->receiveMessage(line);
}

void KNetworkChat::removeUserFromMessagesToSend(KUser *user)
{
    if (!user)
        return;
    bool changed = false;
    for (TQueued &q : mQueue)
        changed |= q.ids.removeAll(user->id()) > 0;
    if (changed)
        saveQueue();
}

bool KNetworkChat::handleServerElement(const QDomElement &element)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("chatmessagenotfound")) {
        bool ok = false;
        const qint32 id = element.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
        if (ok)
            mIdsToDelete.removeAll(id);
        return true;
    }
    if (tag != QLatin1String("chatmessage"))
        return false;
    bool ok = false;
    const qint32 id = element.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
    // Sent again before its deletion was confirmed: already taken in.
    if (ok && mIdsToDelete.contains(id))
        return true;
    if (ok)
        addServerMessageToDelete(id);
    KChatMessage *message = KChatMessage::fromServerElement(mNetwork, element);
    KUser *sender = message ? message->sender() : nullptr;
    KUserChat *target = sender && sender->isAccepted() ? static_cast<KUserAccepted *>(sender)->chat() : nullptr;
    if (target)
        target->receiveMessage(message);
    else
        delete message;
    return true;
}

void KNetworkChat::addServerMessageToDelete(qint32 id)
{
    if (mIdsToDelete.contains(id))
        return;
    mIdsToDelete.append(id);
    saveServerMessagesToDelete();
    if (mIdsToDelete.size() == 1)
        deleteNextMessages();
}

void KNetworkChat::deleteNextMessages()
{
    if (mIdsToDelete.isEmpty() || !mNetwork->isOpened() || mDeleteCommand->isPending())
        return;
    const QList<qint32> batch = mIdsToDelete.mid(0, DeleteBatch);
    QStringList types;
    QStringList ids;
    for (qint32 id : batch) {
        types << KObject::kindName(KObject::CHATMESSAGE);
        ids << QString::number(id);
    }
    mDeleteCommand->reset();
    mDeleteCommand->addParamList(QStringLiteral("types"), types);
    mDeleteCommand->addParamList(QStringLiteral("ids"), ids);
    mDeleteCommand->startCommand(QStringLiteral("DeleteObjects"));
}

void KNetworkChat::deleteMessagesDone()
{
    if (mDeleteCommand->status() != EServerCommandError::OK) {
        if (mOpen)
            mDeleteRetry.start(intervals().deleteRetryMs);
        return;
    }
    const QList<qint32> before = mIdsToDelete;
    mDeleteCommand->updateObjectsFromXml();
    saveServerMessagesToDelete();
    if (mIdsToDelete.isEmpty())
        return;
    // An answer that confirms none of the ids asked must not start an endless round.
    if (mIdsToDelete.mid(0, DeleteBatch) == before.mid(0, DeleteBatch)) {
        mDeleteRetry.start(intervals().deleteRetryMs);
        return;
    }
    deleteNextMessages();
}

void KNetworkChat::loadServerMessagesToDelete()
{
    mIdsToDelete.clear();
    QFile file(idsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 count = 0;
    in >> count;
    if (count > maxIdsToDelete) {
        qCWarning(lcChat) << "ignoring an ids file of" << count << "entries";
        return;
    }
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        in >> id;
        if (in.status() == QDataStream::Ok && !mIdsToDelete.contains(id))
            mIdsToDelete.append(id);
    }
}

void KNetworkChat::saveServerMessagesToDelete()
{
    const QString path = idsFilePath();
    if (mIdsToDelete.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(mIdsToDelete.size());
    for (qint32 id : std::as_const(mIdsToDelete))
        out << id;
    if (!file.commit())
        qCWarning(lcChat) << "cannot write" << path;
}

void KNetworkChat::loadQueue()
{
    mQueue.clear();
    QFile file(queueFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    in >> count;
    if (count > maxQueued)
        return;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TQueued q;
        quint32 n = 0;
        in >> q.code >> n;
        if (n > maxQueuedRecipients || (q.code != ChatPublicText && q.code != ChatPrivateText))
            break;
        for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
            qint32 id = 0;
            in >> id;
            q.ids << id;
        }
        in >> q.html >> q.text;
        if (in.status() == QDataStream::Ok)
            mQueue << q;
    }
}

void KNetworkChat::saveQueue()
{
    const QString path = queueFilePath();
    if (mQueue.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(mQueue.size());
    for (const TQueued &q : std::as_const(mQueue)) {
        out << q.code << quint32(q.ids.size());
        for (qint32 id : q.ids)
            out << id;
        out << q.html << q.text;
    }
    if (!file.commit())
        qCWarning(lcChat) << "cannot write" << path;
}

TChatSettings KNetworkChat::chatSettings()
{
    if (mSettings)
        return *mSettings;
    TChatSettings s;
    if (QSettings *settings = mNetwork->settings()) {
        settings->beginGroup(QStringLiteral("Chat"));
        s.emoticons = settings->value(QStringLiteral("Emoticons"), 2).toInt();
        s.publicSoundAlert = settings->value(QStringLiteral("Public/SoundAlert"), true).toBool();
        s.publicVisualAlert = settings->value(QStringLiteral("Public/VisualAlert"), true).toBool();
        s.privateSoundAlert = settings->value(QStringLiteral("Private/SoundAlert"), true).toBool();
        s.privateVisualAlert = settings->value(QStringLiteral("Private/VisualAlert"), true).toBool();
        settings->endGroup();
    }
    mSettings = s;
    return s;
}

void KNetworkChat::saveChatSettings(const TChatSettings &s)
{
    if (QSettings *settings = mNetwork->settings()) {
        settings->beginGroup(QStringLiteral("Chat"));
        settings->setValue(QStringLiteral("Emoticons"), s.emoticons);
        settings->setValue(QStringLiteral("Public/SoundAlert"), s.publicSoundAlert);
        settings->setValue(QStringLiteral("Public/VisualAlert"), s.publicVisualAlert);
        settings->setValue(QStringLiteral("Private/SoundAlert"), s.privateSoundAlert);
        settings->setValue(QStringLiteral("Private/VisualAlert"), s.privateVisualAlert);
        settings->endGroup();
    }
    mSettings = s;
}

QString KNetworkChat::defaultSoundPath(ECHATTYPE type) const
{
    return QDir::searchPaths(QStringLiteral("sounds")).value(0) + QLatin1Char('/')
        + (type == CHAT_PUBLIC ? QStringLiteral("chatpublic.wav") : QStringLiteral("chatprivate.wav"));
}

QString KNetworkChat::customSoundPath(ECHATTYPE type) const
{
    return chatFolder() + QDir::separator()
        + (type == CHAT_PUBLIC ? QStringLiteral("chatpublic.wav") : QStringLiteral("chatprivate.wav"));
}

void KNetworkChat::playChatSound(ECHATTYPE type)
{
    KMainServices *app = KMainServices::instance();
    if (!app)
        return;
    const QString custom = customSoundPath(type);
    if (QFileInfo::exists(custom)) {
        app->playSoundFile(custom);
        return;
    }
    const QString fallback = defaultSoundPath(type);
    if (QFileInfo::exists(fallback))
        app->playSoundFile(fallback);
}

bool KNetworkChat::isPublicHistoryEmpty() const
{
    KPublicChat *chat = publicChat();
    return !chat || !chat->isHistoryValid();
}

bool KNetworkChat::arePrivateHistoriesEmpty()
{
    if (mCheckDone)
        return mNoPrivateHistory;
    emit checkOfPrivateHistoriesStart();
    connect(&mCheckTimer, &QTimer::timeout, this, &KNetworkChat::partialCheckofPrivateHistory, Qt::UniqueConnection);
    mCheckTimer.start();
    return true;
}

void KNetworkChat::partialCheckofPrivateHistory()
{
    if (mCheckDone) {
        mCheckTimer.stop();
        return;
    }
    KUserAcceptedList *list = chatContactList(mNetwork);
    const QList<KUserAccepted *> contacts = list ? list->users() : QList<KUserAccepted *>();
    int i = 0;
    for (; i < CheckBatch && !mCheckDone; ++i) {
        if (mProgress + i >= contacts.size())
            break;
        KUserChat *chat = contacts.at(mProgress + i)->chat();
        if (!chat)
            continue;
        mNoPrivateHistory = !chat->isHistoryValid();
        if (!mNoPrivateHistory) {
            mCheckDone = true;
            mCheckTimer.stop();
            emit checkOfPrivateHistoriesEnd(false);
        }
    }
    if (mProgress + i >= contacts.size() && !mCheckDone) {
        mCheckDone = true;
        mCheckTimer.stop();
        emit checkOfPrivateHistoriesEnd(mNoPrivateHistory);
    } else if (!mCheckDone) {
        mProgress = quint16(mProgress + i);
    }
}

void KNetworkChat::clearPublicHistory()
{
    if (KPublicChat *chat = publicChat())
        chat->deleteHistory();
}

void KNetworkChat::clearAllPrivateHistories()
{
    if (KUserAcceptedList *list = chatContactList(mNetwork)) {
        for (KUserAccepted *contact : list->users()) {
            if (KUserChat *chat = contact->chat())
                chat->deleteHistory();
        }
    }
    mCheckDone = true;
    mNoPrivateHistory = true;
    mCheckTimer.stop();
    emit checkOfPrivateHistoriesEnd(true);
}

void KNetworkChat::onMessageReceived(KChat *chat, KChatMessage *message)
{
    if (!chat || !message)
        return;
    const TChatSettings s = mSettings.value_or(TChatSettings());
    bool sound = false;
    bool visual = false;
    TChatEntry *entry = nullptr;
    if (chat->isPrivateType()) {
        sound = s.privateSoundAlert && message->soundAlert();
        visual = s.privateVisualAlert;
        const qint32 id = message->sender() ? message->sender()->id() : chat->id();
        auto it = mPrivateChats.find(id);
        entry = it != mPrivateChats.end() ? &*it : nullptr;
        mNoPrivateHistory = false;
        mCheckDone = true;
        mCheckTimer.stop();
        emit checkOfPrivateHistoriesEnd(false);
    } else {
        sound = s.publicSoundAlert && message->soundAlert();
        visual = s.publicVisualAlert;
        auto it = mPublicChats.find(publicChatId());
        entry = it != mPublicChats.end() ? &*it : nullptr;
    }
    if (!mSettings || !message->sender() || message->sender()->isMe())
        return;
    if (sound)
        playChatSound(chat->type());
    if (!entry || !entry->chat)
        return;
    if (entry->chat->hasUnreadMessages() && !entry->alert)
        entry->alert = true;
    if (visual && entry->alert)
        emit messReceivedForVisualAlert(entry->chat->type());
}

void KNetworkChat::onMessagesUnreadChanged(KChat *chat, bool unread)
{
    if (unread || !chat)
        return;
    TChatEntry *entry = entryOf(chat);
    if (!entry || !entry->alert)
        return;
    entry->alert = false;
    const ECHATTYPE type = chat->type();
    bool another = false;
    if (type == CHAT_PUBLIC) {
        const TChatEntry pub = mPublicChats.value(publicChatId());
        another = pub.chat && pub.chat->type() == type && pub.alert;
    } else {
        for (const auto *map : {&mPrivateChats, &mPublicChats}) {
            for (const TChatEntry &e : *map)
                another |= e.chat && e.chat->type() == type && e.alert;
        }
    }
    if (!another)
        emit allMessRead(type);
}

void KNetworkChat::goToPublicChatWindow()
{
    const QString base = QStringLiteral("chat://%1").arg(publicChatId());
    KObject *all = KNetwork::objectFromPath(base);
    emit pathRequested(base + QLatin1Char(':') + (all ? all->title() : QString()));
}

void KNetworkChat::goToPrivateChatWindow()
{
    for (auto it = mPrivateChats.cbegin(); it != mPrivateChats.cend(); ++it) {
        auto *chat = qobject_cast<KUserChat *>(it->chat.data());
        KUserAccepted *contact = chat ? chat->contact() : nullptr;
        if (!it->alert || !contact)
            continue;
        const QString base = QStringLiteral("chat://%1").arg(publicChatId());
        KObject *all = KNetwork::objectFromPath(base);
        const QList<KGroup *> groups = contact->groups();
        const QString group = groups.isEmpty() ? QStringLiteral("?")
                                               : QString::number(groups.first()->id()) + u':' + groups.first()->name();
        emit pathRequested(base + u':' + (all ? all->title() : QString()) + u'/' + group + u'/'
                           + QString::number(contact->id()) + u':' + contact->title());
        return;
    }
}
