#pragma once
#include "platform/kinstancelock.h"

// flock(2) on the open lock file: the kernel drops the lock when the descriptor closes,
// at the latest when the process dies. Nothing is written to the file and it is never
// removed (removing a locked file would let a later copy lock a new file of the same name
// while this one still runs).
class KInstanceLockLinux final : public KInstanceLock
{
public:
    explicit KInstanceLockLinux(const QString &fileName);
    ~KInstanceLockLinux() override;
    KInstanceLockLinux(const KInstanceLockLinux &) = delete;
    KInstanceLockLinux &operator=(const KInstanceLockLinux &) = delete;

    EResult tryLock() override;
    QString fileName() const override { return mFileName; }

private:
    QString mFileName;
    int mFd = -1;
    bool mLocked = false;
};
