/*
 * Answers contacts who ask for the CRC of one of my files. A request joins the object already
 * pending for that file in the table, or makes a new one, which answers at once or waits for the
 * computation. Once sendCrc has run, the object leaves the table and deletes itself.
 */
#include "transfers/ktrafficcrcrequest.h"

#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfile.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

namespace {
QHash<const KSharedFile *, KTrafficCrcRequest *> &table()
{
    static QHash<const KSharedFile *, KTrafficCrcRequest *> t;
    return t;
}
} // namespace

void KTrafficCrcRequest::request(const QString &path, KUserAccepted *contact, qint32 id)
{
    KSharedItem *item = KSharedItem::findByPath(path);
    if (!contact || !item || !item->isMine() || !item->isFile())
        return;
    auto *file = static_cast<KSharedFile *>(item);
    if (KTrafficCrcRequest *pending = find(file))
        pending->addRequester(contact, id);
    else
        new KTrafficCrcRequest(file, contact, id);
}

KTrafficCrcRequest *KTrafficCrcRequest::find(const KSharedFile *file)
{
    return table().value(file);
}

void KTrafficCrcRequest::removeAll()
{
    const QList<KTrafficCrcRequest *> all = table().values();
    // Cleared first, so the destructors find no entry of theirs and leave the table alone.
    table().clear();
    qDeleteAll(all);
}

KTrafficCrcRequest::KTrafficCrcRequest(KSharedFile *file, KUserAccepted *contact, qint32 id)
    : mFile(file)
{
    connect(file, &KSharedItem::aboutToBeDeleted, this, &KTrafficCrcRequest::removeAndDelete);
    table().insert(file, this);
    // Listed before the CRC is looked at, because sendCrc answers only those in mRequesters.
    addRequester(contact, id);
    if (file->crc() != 0) {
        sendCrc(file->crc());
        return;
    }
    // Connected before createCrc, so a CRC that comes at once is not missed; a computation already
    // running is only waited for.
    connect(file, &KSharedFile::crcCreated, this, &KTrafficCrcRequest::sendCrc);
    if (!file->isComputingCrc())
        file->createCrc();
}

KTrafficCrcRequest::~KTrafficCrcRequest()
{
    // A newer request for the same file may hold the entry by now, since removeAndDelete frees it
    // before the deferred delete.
    if (table().value(mFile) == this)
        table().remove(mFile);
}

void KTrafficCrcRequest::addRequester(KUserAccepted *contact, qint32 id)
{
    const QPair<QPointer<KUserAccepted>, qint32> pair(contact, id);
    if (mRequesters.contains(pair))
        return;
    const bool listed =
        std::any_of(mRequesters.cbegin(), mRequesters.cend(), [contact](const auto &p) { return p.first == contact; });
    if (!listed)
        connect(contact, &KUserAccepted::disconnected, this, &KTrafficCrcRequest::removeUser);
    mRequesters.append(pair);
}

void KTrafficCrcRequest::removeUser()
{
    auto *contact = qobject_cast<KUserAccepted *>(sender());
    if (!contact)
        return;
    // Without this, a contact that asks again after reconnecting would be connected twice.
    disconnect(contact, nullptr, this, nullptr);
    mRequesters.removeIf([contact](const auto &p) { return p.first == contact; });
}

void KTrafficCrcRequest::sendCrc(quint32 crc)
{
    if (crc != 0) {
        for (const auto &[contact, id] : std::as_const(mRequesters)) {
            if (!contact || !contact->isConnected())
                continue;
            KCnxMsgOut out(contact);
            KTrafficMessages::writeCrc(out, id, crc);
            contact->send(&out, 0);
        }
    }
    removeAndDelete();
}

void KTrafficCrcRequest::removeAndDelete()
{
    if (table().value(mFile) == this)
        table().remove(mFile);
    disconnect(mFile, nullptr, this, nullptr);
    // Deferred, because this can run inside the constructor or a signal of the file.
    deleteLater();
}
