#include "media/kthumbnails.h"

#include "core/kthumbnail.h"
#include "network/knetwork.h"

KThumbnails::KThumbnails(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{ }

KThumbnails::~KThumbnails()
{
    // Thumbnails outlive no manager: items holding one hear aboutToBeDeleted().
    const QList<KThumbnail *> all = mThumbnails.values();
    mThumbnails.clear();
    mQueue.clear();
    for (KThumbnail *thumbnail : all) {
        disconnect(thumbnail, nullptr, this, nullptr);
        delete thumbnail;
    }
}

void KThumbnails::insert(const QString &key, KThumbnail *thumbnail)
{
    if (!thumbnail || mThumbnails.contains(key))
        return;
    thumbnail->setParent(this);
    mThumbnails.insert(key, thumbnail);
    connect(thumbnail, &KThumbnail::aboutToBeDeleted, this, &KThumbnails::onThumbnailDeleted);
}

void KThumbnails::onThumbnailDeleted(KThumbnail *thumbnail)
{
    for (auto it = mThumbnails.begin(); it != mThumbnails.end();) {
        if (it.value() == thumbnail)
            it = mThumbnails.erase(it);
        else
            ++it;
    }
    mQueue.removeAll(thumbnail);
}

bool KThumbnails::dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact)
{
    Q_UNUSED(message);
    Q_UNUSED(contact);
    // Requests (0x601), pictures (0x602) and refusals (0x603) are acted on once
    // thumbnails are made and exchanged; the whole range is this manager's.
    return code >= 0x600 && code <= 0x6FF;
}
