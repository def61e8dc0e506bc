/*
 * Limits how often a contact may guess a folder's password and how many new folders it may make,
 * with counts held in memory. Password records are kept per contact and folder: wrong guesses add
 * up to lock-outs that grow within an episode, and a right password or a long quiet time erases
 * the record. New folders are counted per contact in a sliding window of time stamps. A null user
 * shares the records of id 0.
 */
#include "shares/kshareguard.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "shares/ksharedfolderme.h"
#include "users/kuser.h"

namespace {
qint64 guardNowMs()
{
    return KClock::nowUtc().toMSecsSinceEpoch();
}
// Past this many records the ones of finished episodes are dropped.
constexpr int PruneAt = 1024;
} // namespace

bool KShareGuard::checkPassword(const KSharedFolderMe *folder, const KUser *user, const QString &password)
{
    if (!folder)
        return false;
    // Until the keychain has given the password, no password is the right one: not the
    // contact's fault, not counted.
    if (folder->isPasswordUnread())
        return false;
    if (!folder->hasPassword())
        return true;
    if (password.isEmpty())
        return false;
    const qint64 now = guardNowMs();
    // Pruning comes before the lookup below, since erasing entries later could invalidate its
    // iterator.
    if (mTries.size() > PruneAt)
        forgetOld(now);
    const QPair<qint32, qint32> key(user ? user->id() : 0, folder->id());
    auto it = mTries.find(key);
    if (it != mTries.end()) {
        // A lock-out answers every password alike, so that a guess in it tells nothing.
        if (it->lockedUntil > now)
            return false;
        // Quiet time counts from the later of the last wrong password and the lock-out's end: a
        // lock-out ending at 10:00 with nothing wrong since is forgotten just after 11:00.
        if (now - qMax(it->lastActivity, it->lockedUntil) > qint64(PasswordEpisodeSeconds) * 1000) {
            mTries.erase(it);
            it = mTries.end();
        }
    }
    if (folder->password() == password) {
        if (it != mTries.end())
            mTries.erase(it);
        return true;
    }
    if (it == mTries.end())
        it = mTries.insert(key, TTries());
    it->lastActivity = now;
    if (++it->wrong < PasswordTries)
        return false;
    // The shift uses the lock-outs before this one: 60, 120, 240 s and so on to 1920, then 3600
    // from the seventh. Capping the shift at 20 keeps it from overflowing.
    const qint64 seconds = qMin<qint64>(qint64(PasswordLockSeconds) << qMin(it->lockOuts, 20), PasswordLockMaxSeconds);
    // Five fresh tries follow each lock-out, while lockOuts stays, so the next one is longer.
    it->wrong = 0;
    ++it->lockOuts;
    it->lockedUntil = now + seconds * 1000;
    if (!it->logged) {
        it->logged = true;
        qCWarning(lcShares).noquote() << QStringLiteral("contact %1 gave %2 wrong passwords for my folder \"%3\": "
                                                        "its passwords for it are refused for %4 s, longer "
                                                        "each time it goes on")
                                             .arg(key.first)
                                             .arg(PasswordTries)
                                             .arg(folder->name())
                                             .arg(seconds);
    }
    return false;
}

bool KShareGuard::takeNewFolder(const KUser *user)
{
    const qint64 now = guardNowMs();
    const qint64 since = now - qint64(NewFolderWindowSeconds) * 1000;
    const qint32 id = user ? user->id() : 0;
    TNewFolders &record = mNewFolders[id];
    // Stamps are appended in order, so the expired ones are at the front.
    while (!record.made.isEmpty() && record.made.first() <= since)
        record.made.removeFirst();
    // The warning is armed again only once the window has emptied, not whenever a single place
    // frees up.
    if (record.made.isEmpty())
        record.logged = false;
    if (record.made.size() >= NewFoldersPerContact) {
        if (!record.logged) {
            record.logged = true;
            qCWarning(lcShares).noquote() << QStringLiteral("contact %1 made %2 new folders in my folders within "
                                                            "%3 s: its further new folders are refused for now")
                                                 .arg(id)
                                                 .arg(NewFoldersPerContact)
                                                 .arg(NewFolderWindowSeconds);
        }
        return false;
    }
    record.made.append(now);
    return true;
}

void KShareGuard::forgetOld(qint64 now)
{
    for (auto it = mTries.begin(); it != mTries.end();) {
        if (it->lockedUntil <= now
            && now - qMax(it->lastActivity, it->lockedUntil) > qint64(PasswordEpisodeSeconds) * 1000)
            it = mTries.erase(it);
        else
            ++it;
    }
}
