/*
 * The first tryLock() opens the file, and the descriptor then carries the lock until the
 * destructor closes it.
 */
#include "platform/kinstancelocklinux.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

KInstanceLockLinux::KInstanceLockLinux(const QString &fileName)
    : mFileName(fileName)
{ }

KInstanceLockLinux::~KInstanceLockLinux()
{
    if (mFd >= 0)
        ::close(mFd);
}

KInstanceLock::EResult KInstanceLockLinux::tryLock()
{
    if (mLocked)
        return Taken;
    if (mFd < 0) {
        // Close-on-exec: a program started from here must not carry the lock on.
        mFd = ::open(QFile::encodeName(mFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mFd < 0)
            return Failed;
    }
    int result;
    do {
        // LOCK_NB makes a lock held elsewhere fail with EWOULDBLOCK instead of waiting; a call
        // broken off by a signal is repeated.
        result = ::flock(mFd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        mLocked = true;
        return Taken;
    }
    // The descriptor stays open here, so a later call goes straight to flock().
    return errno == EWOULDBLOCK ? HeldElsewhere : Failed;
}
