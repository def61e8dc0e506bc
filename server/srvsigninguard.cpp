/*
 * Paces password checks and sign-ups with token buckets kept per account and address together, per
 * account, per address and per sign-up address. mayCheck and maySignUp read the levels and spend
 * nothing, so the caller must report the outcome with failed or signedUp for the budgets to
 * shrink. These four calls hold the one mutex while they touch the tables.
 */
#include "srvsigninguard.h"

#include <QMutexLocker>

SrvSignInGuard::SrvSignInGuard(TClock clock)
    : mClock(std::move(clock))
{
    mElapsed.start();
}

QString SrvSignInGuard::key(const QHostAddress &address)
{
    bool isV4 = false;
    // An IPv4 address mapped into IPv6 gets the same key as its plain form, so both share one
    // budget.
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

double SrvSignInGuard::level(const TBucket &bucket, int burst, int refillMs, qint64 now)
{
    // The refill is worked out on reading, without a timer: 0 tokens and 18000 ms at 12000 ms each
    // give 1.5, capped at burst.
    return qMin<double>(burst, bucket.tokens + double(now - bucket.at) / refillMs);
}

double SrvSignInGuard::levelOf(const QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs,
                               qint64 now)
{
    const auto it = buckets.constFind(key);
    return it == buckets.cend() ? burst : level(*it, burst, refillMs, now);
}

bool SrvSignInGuard::mayCheck(qint64 account, const QHostAddress &address)
{
    QMutexLocker lock(&mMutex);
    const qint64 now = this->now();
    const QString from = key(address);
    const QString pair = QString::number(account) + u'@' + from;
    if (levelOf(mAddresses, from, addressBurst, addressRefillMs, now) < 1)
        return false;
    // A pair at its full 5 skips the account budget below; one failure brings it to 4, and the
    // account budget counts until 12000 ms have passed.
    const double pairLevel = levelOf(mPairs, pair, pairBurst, pairRefillMs, now);
    if (pairLevel < 1)
        return false;
    // An address with no failure on this account lately does not answer for the others.
    return pairLevel >= pairBurst
        || levelOf(mAccounts, QString::number(account), accountBurst, accountRefillMs, now) >= 1;
}

void SrvSignInGuard::failed(qint64 account, const QHostAddress &address)
{
    QMutexLocker lock(&mMutex);
    const qint64 now = this->now();
    const QString from = key(address);
    spend(mPairs, QString::number(account) + u'@' + from, pairBurst, pairRefillMs, now);
    spend(mAccounts, QString::number(account), accountBurst, accountRefillMs, now);
    spend(mAddresses, from, addressBurst, addressRefillMs, now);
}

bool SrvSignInGuard::maySignUp(const QHostAddress &address)
{
    QMutexLocker lock(&mMutex);
    return levelOf(mSignUps, key(address), signUpBurst, signUpRefillMs, now()) >= 1;
}

void SrvSignInGuard::signedUp(const QHostAddress &address)
{
    QMutexLocker lock(&mMutex);
    spend(mSignUps, key(address), signUpBurst, signUpRefillMs, now());
}

void SrvSignInGuard::spend(QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now)
{
    auto it = buckets.find(key);
    if (it == buckets.end()) {
        if (buckets.size() >= maxKeys) {
            // Full buckets tell nothing: forget them first, then anyone.
            for (auto old = buckets.begin(); old != buckets.end();)
                old = level(*old, burst, refillMs, now) >= burst ? buckets.erase(old) : std::next(old);
            if (buckets.size() >= maxKeys)
                buckets.erase(buckets.begin());
        }
        it = buckets.insert(key, TBucket{double(burst), now});
    }
    // Held at 0 at the least, so a token is back no later than refillMs after the last spending.
    it->tokens = qMax<double>(0, level(*it, burst, refillMs, now) - 1);
    it->at = now;
}
