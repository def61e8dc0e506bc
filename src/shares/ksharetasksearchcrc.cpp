/*
 * Walks a folder on the worker, where a match stores its path and stops the walk; afterFolder()
 * reads that path once the worker has finished, so the two never touch it together. A stored path
 * ends the task, even when there is no connected contact left to tell.
 */
#include "shares/ksharetasksearchcrc.h"

#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "users/kuseraccepted.h"

KShareTaskSearchCrc::KShareTaskSearchCrc(KUser *asker, qint32 requestId, qint64 size, quint32 crc)
    : KShareTask(asker, requestId, 3)
    , mSize(size)
    , mCrc(crc)
{ }

KShareTaskSearchCrc::~KShareTaskSearchCrc()
{
    pause();
}

void KShareTaskSearchCrc::clearResults()
{
    mFoundPath.clear();
}

void KShareTaskSearchCrc::runFolder(KSharedItem *folder)
{
    walkItems(folder, [this](KSharedItem *item) {
        auto *file = item->isFolderOrDirectory() ? nullptr : qobject_cast<KSharedFile *>(item);
        if (!file || file->size() != mSize)
            return true;
        // Read only for a file of the very size, and kept with the file afterwards.
        const quint32 crc = file->computeCrc();
        // A CRC of 0 never counts as a match, even when 0 was asked for.
        if (crc == 0 || crc != mCrc)
            return true;
        mFoundPath = file->filePath();
        return false;
    });
}

bool KShareTaskSearchCrc::afterFolder()
{
    if (mFoundPath.isEmpty())
        return true;
    if (auto *contact = qobject_cast<KUserAccepted *>(askingUser())) {
        KCnxMsgOut message(contact);
        message << TrafficCrcFound << requestId() << mFoundPath;
        contact->send(&message, 0);
    }
    return false;
}
