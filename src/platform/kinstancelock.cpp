/*
 * Picks the flock-based lock; nothing is opened before tryLock().
 */
#include "platform/kinstancelock.h"

#include "platform/kinstancelocklinux.h"

std::unique_ptr<KInstanceLock> KInstanceLock::create(const QString &fileName)
{
    return std::make_unique<KInstanceLockLinux>(fileName);
}
