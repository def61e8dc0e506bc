#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

// How many wrong passwords the server takes before it stops checking: each account and
// each caller address has a few at once and gets one more back every so often. While
// one of the two has none left, a password for that account from that address is
// refused unchecked, the right one too, so guessing goes no faster than the budget
// (and costs no password stretching).
class SrvSignInGuard
{
public:
    static constexpr int accountBurst = 5;
    static constexpr int accountRefillMs = 12000; // 5 a minute
    static constexpr int addressBurst = 20;
    static constexpr int addressRefillMs = 3000; // 20 a minute
    // Accounts and addresses remembered at once.
    static constexpr int maxKeys = 4096;

    SrvSignInGuard();

    // Whether a password for the account from the address may be checked now.
    bool mayCheck(qint64 account, const QHostAddress &address);
    // A checked password was wrong.
    void failed(qint64 account, const QHostAddress &address);

private:
    struct TBucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    static QString key(const QHostAddress &address);
    static double level(const TBucket &bucket, int burst, int refillMs, qint64 now);
    void spend(QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now);

    QMutex mMutex;
    QElapsedTimer mClock;
    QHash<QString, TBucket> mAccounts;
    QHash<QString, TBucket> mAddresses;
};
