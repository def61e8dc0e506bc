/*
 * Prices each message with tries(), lets it be searched only if allows() agrees for both the
 * sender's and the target's bucket, and charges both through spend() when no pass was found. No
 * timer fills the buckets: level() works out the refill from the time since the last charge. One
 * mutex guards both tables from the check to the charge.
 */
#include "srvpassguard.h"

#include <QMutexLocker>
#include <QSet>
#include <QStringView>

SrvPassGuard::SrvPassGuard(TClock clock)
    : mClock(std::move(clock))
{
    mElapsed.start();
}

qint64 SrvPassGuard::tries(const QString &message, const QStringList &passes)
{
    // Passes of one length share one count of distinct pieces, yet each pass adds it: "abab" holds
    // "ab" and "ba" at length 2, so two such passes cost 4.
    QHash<qsizetype, qint64> piecesOfLength;
    qint64 total = 0;
    for (const QString &pass : passes) {
        const qsizetype length = pass.size();
        if (length == 0 || length > message.size())
            continue;
        auto found = piecesOfLength.find(length);
        if (found == piecesOfLength.end()) {
            QSet<QStringView> pieces;
            const QStringView text(message);
            for (qsizetype i = 0; i + length <= text.size(); ++i)
                pieces.insert(text.mid(i, length));
            found = piecesOfLength.insert(length, pieces.size());
        }
        total += *found;
    }
    return total;
}

double SrvPassGuard::level(const TBucket &bucket, int burst, int refillMs, qint64 now)
{
    // Three minutes at 60000 ms a try turn 10 tokens into 13; a debt climbs back the same way.
    return qMin<double>(burst, bucket.tokens + double(now - bucket.at) / refillMs);
}

bool SrvPassGuard::allows(const QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs,
                          qint64 now, qint64 tries)
{
    const auto it = buckets.constFind(key);
    // A key not in the table counts as a whole budget, which is also what spend() starts it with.
    const double left = it == buckets.cend() ? burst : level(*it, burst, refillMs, now);
    // A message dearer than a whole budget is looked at only from a whole one, and leaves
    // it in debt.
    return left >= double(qMin<qint64>(tries, burst));
}

void SrvPassGuard::spend(QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now,
                         qint64 tries)
{
    auto it = buckets.find(key);
    if (it == buckets.end()) {
        if (buckets.size() >= maxKeys) {
            // Whole budgets tell nothing: they go first, then the fullest, never one in debt
            // before a fuller one.
            for (auto old = buckets.begin(); old != buckets.end();)
                old = level(*old, burst, refillMs, now) >= burst ? buckets.erase(old) : std::next(old);
            if (buckets.size() >= maxKeys) {
                auto fullest = buckets.begin();
                for (auto other = buckets.begin(); other != buckets.end(); ++other) {
                    if (level(*other, burst, refillMs, now) > level(*fullest, burst, refillMs, now))
                        fullest = other;
                }
                buckets.erase(fullest);
            }
        }
        it = buckets.insert(key, TBucket{double(burst), now});
    }
    // The full cost is taken: 3000 tries from a whole budget of 1024 leave -1976.
    it->tokens = level(*it, burst, refillMs, now) - double(tries);
    it->at = now;
}

int SrvPassGuard::heldPass(qint64 sender, const QString &target, const QString &message, const QStringList &passes)
{
    const qint64 cost = tries(message, passes);
    if (cost == 0)
        return -1;
    // Held until the charge is made, so two calls cannot both be let through on the same tokens.
    QMutexLocker lock(&mMutex);
    const qint64 now = mClock ? mClock() : mElapsed.elapsed();
    const QString from = QString::number(sender);
    if (!allows(mSenders, from, senderBurst, senderRefillMs, now, cost)
        || !allows(mTargets, target, targetBurst, targetRefillMs, now, cost))
        return -1;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        // Returning here skips spend(): a message that holds a pass costs nothing.
        if (!passes.at(i).isEmpty() && message.contains(passes.at(i)))
            return int(i);
    }
    spend(mSenders, from, senderBurst, senderRefillMs, now, cost);
    spend(mTargets, target, targetBurst, targetRefillMs, now, cost);
    return -1;
}
