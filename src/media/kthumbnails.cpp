/*
 * Obtains thumbnails and hands them to contacts. add() sorts each by the owner of its path: local
 * ones join mQueue and are made one at a time on a worker, a contact's are asked for over his
 * connection, at once or when he connects. Contacts' own requests arrive through
 * dispatchMessage(), wait in mRequesters and are answered when the creation ends. A thumbnail's
 * state links the steps: only one in state Requested accepts data from outside, and one still
 * waiting for creation holds its requesters back.
 */
#include "media/kthumbnails.h"

#include "core/kthumbnail.h"
#include "media/kthumbnailmaker.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/kshareditem.h"
#include "shares/ksharepool.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

namespace {
// Thumbnail messages go behind every normal message of the connection.
constexpr int kThumbnailQueue = 1;
// The longest side a contact's declared source size may have; anything else is no size.
constexpr int kMaxSourceSide = 1 << 20;
} // namespace

KThumbnails::KThumbnails(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{ }

KThumbnails::~KThumbnails()
{
    // The items keep their thumbnails; they only stop being shared through here.
    for (KThumbnail *thumbnail : std::as_const(mThumbnails))
        disconnect(thumbnail, nullptr, this, nullptr);
    // mThumbnails keeps one thumbnail per path, so one replaced there may be found only in the
    // queue or in mCreating.
    for (KThumbnail *thumbnail : std::as_const(mQueue))
        disconnect(thumbnail, nullptr, this, nullptr);
    if (mCreating)
        disconnect(mCreating, nullptr, this, nullptr);
    // These connections run from a contact to the thumbnail, so the calls above miss them, yet
    // their lambda uses this object.
    for (const QMetaObject::Connection &c : std::as_const(mWaitingForOwner))
        disconnect(c);
}

QList<KUserAccepted *> KThumbnails::requesters(KThumbnail *thumbnail) const
{
    QList<KUserAccepted *> list;
    for (const QPointer<KUserAccepted> &contact : mRequesters.value(thumbnail)) {
        if (contact)
            list.append(contact);
    }
    return list;
}

void KThumbnails::add(KThumbnail *thumbnail)
{
    if (!thumbnail)
        return;
    // Unique, so that adding the same thumbnail again does not make removeThumbnail() run twice.
    connect(thumbnail, &KThumbnail::aboutToBeDeleted, this, &KThumbnails::removeThumbnail, Qt::UniqueConnection);
    mThumbnails.insert(thumbnail->path(), thumbnail);
    const QString path = thumbnail->path();
    bool mine = path.startsWith(u'*');
    if (!mine) {
        KUserMore *owner = KSharedItem::userFromPath(path);
        if (auto *contact = qobject_cast<KUserAccepted *>(owner)) {
            // Stored before request() may run, because request() takes it out again. The thumbnail
            // is the connection's context, so the lambda cannot outlive it.
            mWaitingForOwner.insert(
                thumbnail,
                connect(contact, &KUserAccepted::connected, thumbnail, [this, thumbnail] { request(thumbnail); }));
            if (contact->isConnected())
                request(thumbnail);
            return;
        }
        // No owner at all is taken as a local file too: without one the creation ends in None.
        mine = !owner || qobject_cast<KUserMe *>(owner);
    }
    // An owner who is neither me nor an accepted contact leaves the thumbnail registered, but
    // nothing is made or asked for.
    if (!mine)
        return;
    thumbnail->setState(WaitingForCreation);
    mQueue.append(thumbnail);
    // With a worker busy or others queued, thumbnailCreated() gets to this one later.
    if (mQueue.size() == 1 && !mCreating)
        createNextThumbnail();
}

// Setting mCreating ends the loop, which keeps it to one worker at a time; the loop goes round
// again only for thumbnails without a file.
void KThumbnails::createNextThumbnail()
{
    while (!mCreating && !mQueue.isEmpty()) {
        KThumbnail *thumbnail = mQueue.takeFirst();
        if (thumbnail->localFile().isEmpty()) {
            // Nothing to read: no worker for it.
            thumbnail->setState(None);
            answerRequesters(thumbnail);
            continue;
        }
        mCreating = thumbnail;
        connect(thumbnail, &KThumbnail::thumbnailCreated, this, &KThumbnails::thumbnailCreated, Qt::UniqueConnection);
        // The worker gets shared pointers and copies, never the thumbnail itself, which may be
        // deleted while the worker still runs.
        auto result = QSharedPointer<TThumbnailPicture>::create();
        const QSharedPointer<const std::atomic_bool> cancel = thumbnail->cancelFlag();
        const QString file = thumbnail->localFile();
        const int mode = thumbnail->mode();
        const QFuture<void> future = KSharePool::run([result, cancel, file, mode] {
            if (!KThumbnailMaker::create(file, mode, result.data(), cancel.data()))
                *result = TThumbnailPicture();
        });
        thumbnail->watchCreation(future, result);
    }
}

void KThumbnails::thumbnailCreated(KThumbnail *thumbnail)
{
    disconnect(thumbnail, &KThumbnail::thumbnailCreated, this, &KThumbnails::thumbnailCreated);
    // Cleared before createNextThumbnail(), which starts nothing while it is set.
    if (mCreating == thumbnail)
        mCreating = nullptr;
    answerRequesters(thumbnail);
    createNextThumbnail();
}

void KThumbnails::removeThumbnail(KThumbnail *thumbnail)
{
    disconnect(thumbnail, nullptr, this, nullptr);
    auto it = mThumbnails.find(thumbnail->path());
    // Another thumbnail may have taken over the path since; its entry must stay.
    if (it != mThumbnails.end() && it.value() == thumbnail)
        mThumbnails.erase(it);
    mQueue.removeAll(thumbnail);
    mRequesters.remove(thumbnail);
    // For a thumbnail that was not waiting, take() gives an empty connection and disconnecting it
    // does nothing.
    disconnect(mWaitingForOwner.take(thumbnail));
    if (mCreating == thumbnail) {
        // Its worker is cancelled and never reports: the queue goes on once it is gone.
        mCreating = nullptr;
        QMetaObject::invokeMethod(this, &KThumbnails::createNextThumbnail, Qt::QueuedConnection);
    }
}

void KThumbnails::request(KThumbnail *thumbnail)
{
    auto *contact = qobject_cast<KUserAccepted *>(KSharedItem::userFromPath(thumbnail->path()));
    if (!contact)
        return;
    // One request is enough: without this, each new connection of the owner would ask again.
    disconnect(mWaitingForOwner.take(thumbnail));
    // awaitedFrom() accepts an answer only in this state.
    thumbnail->setState(Requested);
    KCnxMsgOut message(contact);
    message << qint16(ThumbnailRequest) << thumbnail->path() << thumbnail->password();
    contact->send(&message, kThumbnailQueue);
}

void KThumbnails::addRequester(KThumbnail *thumbnail, KUserAccepted *contact)
{
    QList<QPointer<KUserAccepted>> &waiting = mRequesters[thumbnail];
    for (const QPointer<KUserAccepted> &c : std::as_const(waiting)) {
        // A contact asking again while he waits still gets a single answer.
        if (c == contact)
            return;
    }
    waiting.append(contact);
    // With no creation to wait for, the answer goes out now, be it data or None. The reference
    // above is not used afterwards, as answerRequesters() removes the list it points to.
    if (!thumbnail->isWaitingForCreation())
        answerRequesters(thumbnail);
}

void KThumbnails::answerRequesters(KThumbnail *thumbnail)
{
    // Taking the list out first means that each request is answered once, and that one added
    // meanwhile starts a new list.
    const QList<QPointer<KUserAccepted>> waiting = mRequesters.take(thumbnail);
    for (const QPointer<KUserAccepted> &contact : waiting) {
        // One gone or no longer connected is dropped without an answer.
        if (!contact || !contact->isConnected())
            continue;
        KCnxMsgOut message(contact);
        // Peers from version 3 on get the thumbnail data with its format and date, older ones the
        // preview data alone. readData() expects the same two forms.
        const bool longForm = KCnxMsgOut::isVersion3OrLater(message.peerVersion());
        const QByteArray data = longForm ? thumbnail->thumbnailData() : thumbnail->previewData();
        // Data of 65,535 bytes still goes out; one byte more is answered with None.
        if (!thumbnail->isCreated() || data.isEmpty() || data.size() > 0xFFFF) {
            sendNone(contact, thumbnail->path());
            continue;
        }
        message << qint16(ThumbnailData) << thumbnail->path() << qint32(1) << thumbnail->sourceSize() << data;
        if (longForm)
            message << thumbnail->format().toLatin1() << thumbnail->sourceDate().toUTC();
        contact->send(&message, kThumbnailQueue);
    }
}

void KThumbnails::sendNone(KUserAccepted *contact, const QString &path)
{
    KCnxMsgOut message(contact);
    message << qint16(ThumbnailNone) << path << qint32(1);
    contact->send(&message, kThumbnailQueue);
}

bool KThumbnails::dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact)
{
    // True means that the code belongs to this range, not that the message was of use: unknown
    // codes from 0x600 to 0x6FF are swallowed.
    if (code < 0x600 || code > 0x6FF)
        return false;
    if (!message || !contact)
        return true;
    switch (code) {
    case ThumbnailRequest: readRequest(message, contact); break;
    case ThumbnailData: readData(message, contact); break;
    case ThumbnailNone: readNone(message, contact); break;
    default: break;
    }
    return true;
}

void KThumbnails::readRequest(KCnxMsgIn *message, KUserAccepted *contact)
{
    QString path;
    QString password;
    *message >> path;
    if (KCnxMsgOut::isVersion3OrLater(message->peerVersion()))
        *message >> password;
    // A message that cannot be read gets no answer, not even None.
    if (message->isBad())
        return;
    // "\\." asks for the folder's own tests when the path ends at a shared folder: its
    // picture is no more public than its files.
    qint32 result = 0;
    KSharedItem *item = KSharedItem::findByPathForUser(path + QStringLiteral("\\."), contact, 1, password, &result);
    // Contacts' requests stop adding to a long queue: asked for every picture of a large
    // folder at once, I would otherwise decode for as long as they like.
    if (item && !item->thumbnailObject() && mQueue.size() >= MaxQueuedForContacts)
        item = nullptr;
    KThumbnail *thumbnail = item ? item->thumbnail() : nullptr;
    // Not found, not allowed and turned away for a long queue all give the same None. An item that
    // already has its thumbnail object is served however long the queue is.
    if (!thumbnail) {
        sendNone(contact, path);
        return;
    }
    addRequester(thumbnail, contact);
}

KThumbnail *KThumbnails::awaitedFrom(const QString &path, KUserAccepted *contact) const
{
    KThumbnail *thumbnail = mThumbnails.value(path);
    // The first valid answer changes the state, so a second one, or one never asked for, is
    // dropped.
    if (!thumbnail || thumbnail->state() != Requested)
        return nullptr;
    // Only the owner answers for his path: no one else writes over a thumbnail.
    if (KSharedItem::userFromPath(path) != contact)
        return nullptr;
    return thumbnail;
}

void KThumbnails::readData(KCnxMsgIn *message, KUserAccepted *contact)
{
    QString path;
    qint32 kind = 0;
    *message >> path >> kind;
    if (message->isBad() || kind != 1)
        return;
    // Looked up before the rest is read, so that no picture is decoded unless it is awaited.
    KThumbnail *thumbnail = awaitedFrom(path, contact);
    if (!thumbnail)
        return;
    TThumbnailPicture picture;
    *message >> picture.sourceSize >> picture.thumbnailData;
    if (KCnxMsgOut::isVersion3OrLater(message->peerVersion())) {
        *message >> picture.format >> picture.sourceDate;
    } else {
        picture.format = QByteArrayLiteral("jpeg");
    }
    // Tested again because the fields after the path may be cut short. The thumbnail then stays in
    // state Requested.
    if (message->isBad())
        return;
    const QSize size = picture.sourceSize;
    // A bad size costs only the size: with 4000 x 0 declared, the picture is still used, its
    // source size left invalid.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxSourceSide || size.height() > kMaxSourceSide)
        picture.sourceSize = QSize();
    picture.format = picture.format.left(16);
    // The bytes are decoded whatever format was named; if that fails the thumbnail ends in None
    // and keeps nothing of the message.
    picture.image = KThumbnailMaker::receivedImage(picture.thumbnailData);
    if (picture.image.isNull()) {
        thumbnail->setState(None);
        return;
    }
    thumbnail->setReceived(picture);
}

void KThumbnails::readNone(KCnxMsgIn *message, KUserAccepted *contact)
{
    // Only the path is read; the number that sendNone() writes after it is left alone.
    QString path;
    *message >> path;
    if (message->isBad())
        return;
    if (KThumbnail *thumbnail = awaitedFrom(path, contact))
        thumbnail->setState(None);
}
