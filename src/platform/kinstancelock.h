#pragma once
#include <QString>

#include <memory>

// One holder at a time of a named lock among this user's processes: it decides which copy
// of the program runs. The lock goes with its holder however the holder ends, so a crashed
// copy leaves nothing behind that a later start must judge or clean up.
class KInstanceLock
{
public:
    enum EResult {
        Taken,
        // Another holder has it (another process, or another lock object on the same file).
        HeldElsewhere,
        // The lock file cannot be opened or locked at all.
        Failed,
    };

    virtual ~KInstanceLock() = default;

    // Takes the lock without waiting; it is kept until this object goes.
    virtual EResult tryLock() = 0;
    virtual QString fileName() const = 0;

    static std::unique_ptr<KInstanceLock> create(const QString &fileName);
};
