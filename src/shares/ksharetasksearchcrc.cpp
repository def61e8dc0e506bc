#include "shares/ksharetasksearchcrc.h"

#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "users/kuseraccepted.h"

#include <utility>
#include <vector>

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
    // Depth first, children before the following siblings, without recursion.
    std::vector<std::pair<QList<KSharedItem *>, qsizetype>> stack;
    stack.emplace_back(folder->children(), 0);
    while (!stack.empty()) {
        auto &[children, next] = stack.back();
        if (next >= children.size()) {
            stack.pop_back();
            continue;
        }
        if (isPaused())
            return;
        KSharedItem *child = children.at(next++);
        if (child->isFolderOrDirectory()) {
            stack.emplace_back(child->children(), 0);
        } else if (auto *file = qobject_cast<KSharedFile *>(child); file && file->size() == mSize) {
            // Read only for a file of the very size, and kept with the file afterwards.
            const quint32 crc = file->computeCrc();
            if (crc != 0 && crc == mCrc) {
                mFoundPath = file->filePath();
                return;
            }
        }
    }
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
