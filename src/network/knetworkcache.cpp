/*
 * Keeps small pictures under names that say which installation and user made them, and exchanges
 * them with contacts in chunks. ressource() looks in memory, then on disk, and finally asks the
 * owning contact; readChunk() collects the reply and store() announces it with
 * ressourceModified(). In the other direction readRequest() queues a name and sendNextChunk()
 * sends one piece each time the contact can take more. The queues are kept by user id, so an
 * unfinished request outlives a disconnection and is resumed by userConnected(). The audiences,
 * kept in a file, limit which contacts a picture is sent to.
 */
#include "network/knetworkcache.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

namespace {
// Read and written through the network's settings object, which stands in the signed-in user's
// group, so each user has a counter of their own.
const char kNextIdKey[] = "NetworkCache_NextRessourceId";
const QLatin1String kFolderName("ressources");
// Chunks go behind every other message of the contact.
constexpr int kChunkQueue = 1;

// Without the application object the id is 0, and names made then carry that 0.
quint32 installId()
{
    const KMainServices *app = KMainServices::instance();
    return app ? app->installId() : 0;
}
} // namespace

KNetworkCache::KNetworkCache(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    // Without a data path mFolder stays empty, filePath() gives nothing and the cache works from
    // memory alone.
    if (network && !network->dataPath().isEmpty()) {
        mFolder = network->dataPath() + QDir::separator() + kFolderName;
        QDir().mkpath(mFolder);
    }
    if (network && network->settings())
        mNextId = network->settings()->value(QLatin1String(kNextIdKey), 1).toInt();
    loadAudiences();
}

KNetworkCache::~KNetworkCache() = default;

// Looks only at the beginning of the name. Whatever becomes a file name or is sought as an owner
// has to pass isValidName() as well.
bool KNetworkCache::isRessource(const QString &name)
{
    return name.startsWith(QStringLiteral("/%1").arg(kFolderName));
}

bool KNetworkCache::isAnimation(const QString &name)
{
    return name.startsWith(QStringLiteral("/%1/%2_").arg(kFolderName, QStringLiteral("anim")));
}

// Names arrive from contacts and turn into file names, so the form is strict: kind, install id,
// user id, number and a short extension. "/ressources/stil_7_42_3.png" fits,
// "/ressources/../x.png" does not.
bool KNetworkCache::isValidName(const QString &name)
{
    static const QRegularExpression form(
        QStringLiteral("^/ressources/(anim|stil)_[0-9]{1,10}_[0-9]{1,10}_[0-9]{1,10}\\.[a-z0-9]{1,5}$"));
    return form.match(name).hasMatch();
}

// Cuts the 12 characters of "/ressources/" off a valid name, so "/ressources/stil_7_42_3.png"
// becomes "stil_7_42_3.png" inside mFolder. An empty result means that there is no file to read or
// write, and callers test for it.
QString KNetworkCache::filePath(const QString &name) const
{
    if (mFolder.isEmpty() || !isValidName(name))
        return QString();
    // The form holds no separator; the file is checked to stand in the folder all the same.
    const QString path = mFolder + QDir::separator() + name.mid(kFolderName.size() + 2);
    if (QFileInfo(path).absolutePath() != QFileInfo(mFolder).absoluteFilePath())
        return QString();
    return path;
}

// Reads the owner out of the name: "/ressources/stil_7_42_3.png" loses 17 characters and splits
// into "7", "42" and "3.png", which is install 7 and user 42. Null is returned for a bad name, an
// unknown user, or no network.
KUser *KNetworkCache::ressourceOwner(const QString &name, KNetwork *network)
{
    if (!network)
        network = KMainServices::currentNetwork();
    KUserList *users = network ? network->users() : nullptr;
    if (!users || !isValidName(name))
        return nullptr;
    // "/ressources/" and the kind with its '_', then the install id and the user id.
    const QStringList parts = name.mid(17).split(QLatin1Char('_'));
    if (parts.size() < 2)
        return nullptr;
    bool installOk = false;
    bool userOk = false;
    const quint32 install = parts.at(0).toUInt(&installOk);
    const int userId = parts.at(1).toInt(&userOk);
    // The form allows ten digits, which may exceed the number types: 9999999999 doesn't fit 32
    // bits, so the conversion fails and the name has no owner.
    if (!installOk || !userOk)
        return nullptr;
    KUser *user = users->userById(userId);
    // A name with my user id but another install id belongs to a different installation of mine,
    // whose files are not here. Such a name counts as having no owner, so it is neither served nor
    // read as mine.
    if (user && user->isMe() && (!KMainServices::instance() || installId() != install))
        return nullptr;
    return user;
}

QString KNetworkCache::addRessourceFromFile(const QString &path, QSize *size)
{
    QFile file(path);
    // Larger files are no picture this cache keeps: a still is read to be scaled down,
    // so its file may be larger than an animation; both stay far below this.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * MaxRessourceBytes)
        return QString();
    return addRessource(file.readAll(), size);
}

// Turns the image into PNG bytes so that it takes the same checks, scaling and naming as a picture
// from a file. A null image gives an empty name.
QString KNetworkCache::addRessourceFromImage(const QImage &image, QSize *size)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return QString();
    return addRessource(png, size);
}

// Checks the bytes, reduces a still to a PNG of limited size, keeps an animation as it came, and
// stores the result under a new name. An empty name means refused; size is then left untouched and
// no number is used up.
QString KNetworkCache::addRessource(const QByteArray &bytes, QSize *size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty())
        return QString();
    // Formats without animation may report 0 pictures, or -1 on an error, and a GIF with a single
    // frame reports 1. They all count as stills and are stored as PNG.
    const bool several = reader.imageCount() > 1;
    const QSize announced = reader.size();
    // A still is decoded whole before it is scaled: a huge one is refused before that.
    if (!several && announced.isValid() && (announced.width() > MaxAddedSide || announced.height() > MaxAddedSide))
        return QString();
    QImage image = reader.read();
    if (image.isNull())
        return QString();
    // Qt's GIF reader gives every frame a delay, one without a timing block too: the
    // frame count alone tells an animation.
    const bool animation = several;
    QByteArray stored;
    if (animation) {
        // An animation is not encoded again, so it cannot be made smaller and has to fit the limit
        // as it is. Only its first frame has been decoded as a test.
        if (bytes.size() > MaxRessourceBytes)
            return QString();
        stored = bytes;
    } else {
        // Repeated on the decoded picture because the reader cannot announce a size for every
        // format.
        if (image.width() > MaxAddedSide || image.height() > MaxAddedSide)
            return QString();
        // The longer side is brought to StillSide and the other follows in proportion: a picture
        // twice as wide as high ends up StillSide wide and half of that high. Smaller ones are not
        // enlarged.
        if (image.width() > StillSide || image.height() > StillSide) {
            image = image.width() > image.height() ? image.scaledToWidth(StillSide, Qt::SmoothTransformation)
                                                   : image.scaledToHeight(StillSide, Qt::SmoothTransformation);
        }
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return QString();
    }
    if (size)
        *size = image.size();

    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    // Builds the form that isValidName() accepts and ressourceOwner() takes apart again. Install
    // 7, user 42 and number 3 give "/ressources/stil_7_42_3.png"; the user is 0 when there is no
    // me.
    const QString name = QStringLiteral("/%1/%2_%3_%4_%5.%6")
                             .arg(kFolderName, animation ? QStringLiteral("anim") : QStringLiteral("stil"))
                             .arg(installId())
                             .arg(me ? me->id() : 0)
                             .arg(mNextId)
                             .arg(animation ? QString::fromLatin1(format) : QStringLiteral("png"));
    // The raised counter is put in the settings before the picture is stored, so the number isn't
    // given out again after a restart. A repeated name would replace a picture that others already
    // refer to.
    ++mNextId;
    if (mNetwork && mNetwork->settings())
        mNetwork->settings()->setValue(QLatin1String(kNextIdKey), mNextId);
    store(name, stored);
    return name;
}

// Answers at once with what is here. Empty bytes may mean that the picture has been asked from its
// owner, and ressourceModified() tells when to ask again.
QByteArray KNetworkCache::ressource(const QString &name)
{
    if (!isValidName(name))
        return QByteArray();
    const auto held = mMemory.constFind(name);
    if (held != mMemory.constEnd())
        return held.value();
    QByteArray bytes;
    KUser *owner = ressourceOwner(name, mNetwork);
    if (owner && (owner->isMe() || owner->isAccepted())) {
        // While a request for the name is open in some queue, neither the disk nor the contact is
        // asked again; a new request would throw away the bytes already collected.
        bool asked = false;
        for (const auto &entry : mQueues)
            asked = asked || entry.second->requested.contains(name);
        if (!asked) {
            bytes = readFile(name);
            // An empty file, which store() writes for a picture that could not be had, reads like
            // a missing one. The contact is thus asked again once the name has left memory.
            if (bytes.isEmpty() && owner->isAccepted())
                requestRessource(name, static_cast<KUserAccepted *>(owner));
        }
    }
    // An empty result is remembered too, so repeated calls for a missing picture end at the memory
    // lookup instead of reaching the disk and the contact each time.
    remember(name, bytes);
    return bytes;
}

const TRessourceQueue *KNetworkCache::queue(qint32 userId) const
{
    const auto found = mQueues.find(userId);
    return found == mQueues.end() ? nullptr : found->second.get();
}

TRessourceQueue *KNetworkCache::queueFor(KUserAccepted *contact)
{
    std::unique_ptr<TRessourceQueue> &queue = mQueues[contact->id()];
    if (!queue)
        queue = std::make_unique<TRessourceQueue>();
    // The contact's object is made anew when its record changes kind and back.
    if (queue->contact != contact) {
        queue->contact = contact;
        // The readyWrite link was made to the earlier object, so the flag must start at false or
        // linkWrites() would take the new object for linked and no chunks would follow.
        queue->writing = false;
        connect(contact, &KUserAccepted::connected, this, &KNetworkCache::userConnected, Qt::UniqueConnection);
        connect(contact, &KUserAccepted::disconnected, this, &KNetworkCache::userDisconnected, Qt::UniqueConnection);
    }
    return queue.get();
}

// The writing flag ensures a single readyWrite connection. The connect below has no such check of
// its own, and a second connection would send two chunks for each signal.
void KNetworkCache::linkWrites(TRessourceQueue *queue, bool on)
{
    if (!queue->contact || queue->writing == on)
        return;
    queue->writing = on;
    if (on)
        connect(queue->contact, &KUserAccepted::readyWrite, this, &KNetworkCache::continueToSendRessources);
    else
        disconnect(queue->contact, &KUserAccepted::readyWrite, this, &KNetworkCache::continueToSendRessources);
}

void KNetworkCache::requestRessource(const QString &name, KUserAccepted *contact)
{
    TRessourceQueue *queue = queueFor(contact);
    // Entered even when the contact is offline: userConnected() then sends the request. The empty
    // array is where readChunk() collects the bytes, and without this entry it ignores them.
    queue->requested.insert(name, QByteArray());
    // A total left over from an earlier attempt would make readChunk() refuse a picture whose size
    // is announced differently now.
    queue->totals.remove(name);
    if (contact->isConnected() && contact->isVersion3OrLater())
        sendRequest(contact, name, 0);
}

// The offset is the number of bytes already collected, so 0 asks for the whole picture and a
// higher one for the rest. Requests use queue 0, while chunks go out on kChunkQueue.
void KNetworkCache::sendRequest(KUserAccepted *contact, const QString &name, qint32 offset)
{
    KCnxMsgOut message(contact);
    message << qint16(RessourceRequest) << name << offset;
    contact->send(&message, 0);
}

void KNetworkCache::sendUnavailable(KUserAccepted *contact, const QString &name)
{
    KCnxMsgOut message(contact);
    message << qint16(RessourceUnavailable) << name;
    contact->send(&message, 0);
}

bool KNetworkCache::dispatchMessage(int code, KCnxMsgIn *message, KUserAccepted *contact)
{
    // Both bits of 0x900 must be set: 0x901 is taken, while 0x801 leaves 0x800 and is offered to
    // others. A code in the range that the switch doesn't know still returns true, as it belongs
    // to this service.
    if ((code & 0x900) != 0x900)
        return false;
    if (!message || !contact)
        return true;
    switch (code) {
    case RessourceRequest: readRequest(message, contact); break;
    case RessourceChunk: readChunk(message, contact); break;
    case RessourceUnavailable: readUnavailable(message, contact); break;
    default: break;
    }
    return true;
}

void KNetworkCache::readRequest(KCnxMsgIn *message, KUserAccepted *contact)
{
    QString name;
    qint32 offset = 0;
    *message >> name >> offset;
    if (message->isBad())
        return;
    KUser *owner = ressourceOwner(name, mNetwork);
    // Mine, sent to him and here, or nothing: a name of another installation, or one he
    // was not sent, is answered as missing. A name asked for is not remembered unless
    // it is here: anyone can ask for any.
    if (!owner || !owner->isMe() || !isServedTo(name, contact->id()) || heldOrOnDisk(name).isEmpty()) {
        sendUnavailable(contact, name);
        return;
    }
    TRessourceQueue *queue = queueFor(contact);
    // A negative offset from the contact is raised to 0. The new offset also replaces that of a
    // name already queued, so its next chunk starts there.
    queue->sendOffsets.insert(name, qMax(0, offset));
    // Asked again: sent once, from the offset asked last.
    if (queue->sendList.contains(name))
        return;
    queue->sendList.append(name);
    // Only the first name starts the sending; with more in the list, readyWrite already drives it.
    // The link is made before the first chunk so that a signal raised by that send is not lost.
    if (queue->sendList.size() == 1) {
        linkWrites(queue, true);
        sendNextChunk(contact);
    }
}

void KNetworkCache::continueToSendRessources()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender()))
        sendNextChunk(contact);
}

// Sends one piece of the first queued name and moves its offset on. A picture of two and a half
// ChunkSize goes out at offsets 0, ChunkSize and twice ChunkSize; the third piece reaches the
// total and takes the name off the list.
void KNetworkCache::sendNextChunk(KUserAccepted *contact)
{
    const auto found = mQueues.find(contact->id());
    if (found == mQueues.end())
        return;
    TRessourceQueue *queue = found->second.get();
    if (!queue->sendList.isEmpty()) {
        const QString name = queue->sendList.first();
        const qint32 offset = queue->sendOffsets.value(name);
        // Fetched anew for each piece, so the queue holds just a name and an offset. A copy
        // dropped from memory in between is read from its file again.
        const QByteArray bytes = ressource(name);
        const qint32 total = qint32(bytes.size());
        const QByteArray chunk = offset < total ? bytes.mid(offset, ChunkSize) : QByteArray();
        const qint32 next = offset + qint32(chunk.size());
        // An offset at or past the end gives an empty chunk and also ends the name, otherwise it
        // would stay at the head of the list and block those behind it.
        if (next >= total || chunk.isEmpty()) {
            queue->sendOffsets.remove(name);
            queue->sendList.removeFirst();
        } else {
            queue->sendOffsets.insert(name, next);
        }
        KCnxMsgOut out(contact);
        if (bytes.isEmpty())
            out << qint16(RessourceUnavailable) << name;
        else
            out << qint16(RessourceChunk) << name << total << offset << chunk;
        // Unlinked first when this was the last: the send below may empty the queues.
        if (queue->sendList.isEmpty())
            linkWrites(queue, false);
        contact->send(&out, kChunkQueue);
        return;
    }
    linkWrites(queue, false);
}

void KNetworkCache::readChunk(KCnxMsgIn *message, KUserAccepted *contact)
{
    QString name;
    qint32 total = 0;
    qint32 offset = 0;
    QByteArray chunk;
    *message >> name >> total >> offset >> chunk;
    const auto found = mQueues.find(contact->id());
    if (message->isBad() || found == mQueues.end())
        return;
    TRessourceQueue *queue = found->second.get();
    // Only from the contact asked, for a name asked.
    const auto asked = queue->requested.find(name);
    if (asked == queue->requested.end())
        return;
    // A reference into the map, so appending below extends the stored bytes. It is no longer valid
    // once the entry is removed.
    QByteArray &collected = asked.value();
    // Pieces are accepted strictly in order. With 500 bytes collected only offset 500 is taken; a
    // repeated or early piece is dropped and the request stays open.
    if (collected.size() != offset)
        return;
    // The first piece fixes the total, since it is compared with itself when none is recorded.
    // Later pieces must announce the same one.
    const qint32 expected = queue->totals.value(name, total);
    // Ends the request when the announced size is out of range or changes, or when the bytes
    // exceed it: 60 collected plus a chunk of 50 is too much for a total of 100. The sum is made
    // in 64 bits so it cannot overflow.
    if (total <= 0 || total > MaxRessourceBytes || total != expected
        || qint64(collected.size()) + chunk.size() > total) {
        queue->requested.remove(name);
        queue->totals.remove(name);
        store(name, QByteArray());
        return;
    }
    queue->totals.insert(name, total);
    collected.append(chunk);
    if (collected.size() < total)
        return;
    // Copied before the entry is removed, because collected refers to the bytes inside that entry.
    const QByteArray whole = collected;
    queue->requested.remove(name);
    queue->totals.remove(name);
    // Kept only when it is a picture of a sensible size.
    QBuffer buffer;
    buffer.setData(whole);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size from the picture's header is checked before read(), so an oversized picture is
    // refused without being decoded whole.
    const bool fits = !reader.format().isEmpty() && size.isValid() && size.width() <= MaxReceivedSide
        && size.height() <= MaxReceivedSide && !reader.read().isNull();
    // A picture that fails is stored as empty, which still emits ressourceModified(), so those
    // waiting learn that the request is over.
    store(name, fits ? whole : QByteArray());
}

void KNetworkCache::readUnavailable(KCnxMsgIn *message, KUserAccepted *contact)
{
    QString name;
    *message >> name;
    const auto found = mQueues.find(contact->id());
    if (message->isBad() || found == mQueues.end())
        return;
    TRessourceQueue *queue = found->second.get();
    // Only the contact asked can say he has not got it.
    if (!queue->requested.remove(name))
        return;
    queue->totals.remove(name);
    store(name, QByteArray());
}

void KNetworkCache::userConnected()
{
    auto *contact = qobject_cast<KUserAccepted *>(sender());
    if (!contact || !contact->isVersion3OrLater())
        return;
    const auto found = mQueues.find(contact->id());
    if (found == mQueues.end())
        return;
    // Works on a copy because sending may lead to changes in the queue's map while the loop runs.
    const QMap<QString, QByteArray> requested = found->second->requested;
    // Resumes where the transfer stopped: with 500 bytes collected it asks from offset 500, and
    // one not yet begun asks from 0.
    for (auto it = requested.constBegin(); it != requested.constEnd(); ++it)
        sendRequest(contact, it.key(), qint32(it.value().size()));
}

// Drops what was to be sent, as the contact has to ask again with its own offset after
// reconnecting. The names requested from him stay, with their collected bytes, for
// userConnected().
void KNetworkCache::userDisconnected()
{
    auto *contact = qobject_cast<KUserAccepted *>(sender());
    if (!contact)
        return;
    const auto found = mQueues.find(contact->id());
    if (found == mQueues.end())
        return;
    TRessourceQueue *queue = found->second.get();
    linkWrites(queue, false);
    queue->sendList.clear();
    queue->sendOffsets.clear();
}

// Keeps mMemoryBytes equal to the bytes held and each name in exactly one order list, empty or
// filled. Storing a name again moves it to the end; reading it doesn't, so the copies stored
// longest ago are dropped first.
void KNetworkCache::remember(const QString &name, const QByteArray &bytes)
{
    const auto held = mMemory.constFind(name);
    if (held != mMemory.constEnd()) {
        mMemoryBytes -= held.value().size();
        if (held.value().isEmpty())
            mEmptyOrder.removeOne(name);
        else
            mMemoryOrder.removeOne(name);
    }
    mMemory.insert(name, bytes);
    if (bytes.isEmpty()) {
        mEmptyOrder.append(name);
    } else {
        mMemoryOrder.append(name);
        mMemoryBytes += bytes.size();
    }
    // Dropped copies are read again from their files when asked.
    while (mMemoryBytes > MemoryBudget && mMemoryOrder.size() > 1) {
        // The loop stops at one picture, so the newest stays in memory even when it alone exceeds
        // the budget.
        const QString oldest = mMemoryOrder.takeFirst();
        mMemoryBytes -= mMemory.take(oldest).size();
    }
    while (mMemory.size() > MaxNamesRemembered) {
        // Empty entries are given up before pictures. The two lists together hold every name in
        // memory, so the one chosen here cannot be empty while the limit is exceeded.
        QList<QString> &from = mEmptyOrder.isEmpty() ? mMemoryOrder : mEmptyOrder;
        const QString oldest = from.takeFirst();
        mMemoryBytes -= mMemory.take(oldest).size();
    }
}

QString KNetworkCache::audiencePath() const
{
    return mFolder.isEmpty() ? QString() : mFolder + QDir::separator() + QStringLiteral("audience.dat");
}

// Finds the picture names inside a text and adds the contacts to the audience of those that are
// mine. Names of others are passed over, and the file is written once at the end, only if a
// contact was added.
void KNetworkCache::grantRessources(const QString &text, const QList<qint32> &contactIds)
{
    // The same form as in isValidName() but without the anchors, as names stand in the middle of
    // other text here.
    static const QRegularExpression names(
        QStringLiteral("/ressources/(anim|stil)_[0-9]{1,10}_[0-9]{1,10}_[0-9]{1,10}\\.[a-z0-9]{1,5}"));
    bool changed = false;
    for (auto it = names.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(0);
        KUser *owner = ressourceOwner(name, mNetwork);
        if (!owner || !owner->isMe())
            continue;
        QList<qint32> &audience = mAudiences[name];
        for (qint32 id : contactIds) {
            if (!audience.contains(id)) {
                audience.append(id);
                changed = true;
            }
        }
    }
    if (changed)
        saveAudiences();
}

// A name without a recorded audience passes for any contact. Once grantRessources() has made an
// entry for it, only the ids listed there do.
bool KNetworkCache::isServedTo(const QString &name, qint32 contactId) const
{
    const auto found = mAudiences.constFind(name);
    return found == mAudiences.constEnd() || found.value().contains(contactId);
}

void KNetworkCache::loadAudiences()
{
    mAudiences.clear();
    QFile file(audiencePath());
    if (file.fileName().isEmpty() || file.size() > MaxAudienceFileBytes || !file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    // Fixed to the version that saveAudiences() writes, so the file stays readable when the
    // program runs with another Qt.
    in.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    in >> count;
    // The count comes from the file, so the loop also stops at the end of the data or at the first
    // read error instead of relying on it.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        QString name;
        quint32 ids = 0;
        in >> name >> ids;
        QList<qint32> audience;
        for (quint32 j = 0; j < ids && in.status() == QDataStream::Ok && !in.atEnd(); ++j) {
            qint32 id = 0;
            in >> id;
            audience.append(id);
        }
        // An entry that broke off in the middle is left out, while those read before it stay.
        if (in.status() == QDataStream::Ok && isValidName(name))
            mAudiences.insert(name, audience);
    }
}

// Writes the number of names, then for each the name, the number of ids and the ids, in the order
// loadAudiences() expects. QSaveFile replaces the old file only on commit, so a failed write
// leaves the former audiences in place.
void KNetworkCache::saveAudiences() const
{
    const QString path = audiencePath();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(mAudiences.size());
    for (auto it = mAudiences.constBegin(); it != mAudiences.constEnd(); ++it) {
        out << it.key() << quint32(it.value().size());
        for (qint32 id : it.value())
            out << id;
    }
    if (out.status() == QDataStream::Ok)
        file.commit();
    else
        file.cancelWriting();
}

// Looks without side effects: unlike ressource() it neither remembers the name nor asks a contact,
// so requests for arbitrary names don't fill the memory.
QByteArray KNetworkCache::heldOrOnDisk(const QString &name) const
{
    const auto held = mMemory.constFind(name);
    return held != mMemory.constEnd() ? held.value() : readFile(name);
}

// Memory is updated before the signal, so a listener that calls ressource() at once gets the new
// bytes although the file is written only afterwards. Empty bytes are written too and replace an
// earlier file.
void KNetworkCache::store(const QString &name, const QByteArray &bytes)
{
    remember(name, bytes);
    emit ressourceModified(name);
    const QString path = filePath(name);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) == bytes.size())
        file.commit();
    else
        file.cancelWriting();
}

// A file that is missing, unreadable or larger than MaxRessourceBytes gives empty bytes, which
// callers treat as a picture that isn't here.
QByteArray KNetworkCache::readFile(const QString &name) const
{
    QFile file(filePath(name));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxRessourceBytes)
        return QByteArray();
    return file.readAll();
}
