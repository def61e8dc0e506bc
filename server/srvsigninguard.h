#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

#include <functional>

// How many wrong passwords the server takes before it stops checking. Each caller
// address, each account from each address, and each account as a whole has a few at
// once and gets one more back every so often. A password is refused unchecked, the right
// one too, while its address has none left, while that address has none left for that
// account, or while the account has none left and this address failed on it lately: an
// address that has not failed on the account is still checked, so a stranger guessing
// from elsewhere never keeps the owner out, and guessing goes no faster than the budgets
// (and costs no password stretching). New accounts are paced the same way, per caller
// address.
class SrvSignInGuard
{
public:
    // One address, one account.
    static constexpr int pairBurst = 5;
    static constexpr int pairRefillMs = 12000; // 5 a minute
    // One account, from the addresses that failed on it lately.
    static constexpr int accountBurst = 5;
    static constexpr int accountRefillMs = 12000;
    // One address, any account.
    static constexpr int addressBurst = 20;
    static constexpr int addressRefillMs = 3000; // 20 a minute
    // Accounts made from one address.
    static constexpr int signUpBurst = 5;
    static constexpr int signUpRefillMs = 10 * 60 * 1000; // 6 an hour
    // Keys of each kind remembered at once.
    static constexpr int maxKeys = 4096;

    // Milliseconds from any fixed start; a test gives its own.
    using TClock = std::function<qint64()>;
    explicit SrvSignInGuard(TClock clock = {});

    // Whether a password for the account from the address may be checked now.
    bool mayCheck(qint64 account, const QHostAddress &address);
    // A checked password was wrong.
    void failed(qint64 account, const QHostAddress &address);
    // Whether an account may be made from the address now.
    bool maySignUp(const QHostAddress &address);
    // An account was made from the address.
    void signedUp(const QHostAddress &address);

private:
    struct TBucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    static QString key(const QHostAddress &address);
    static double level(const TBucket &bucket, int burst, int refillMs, qint64 now);
    static double levelOf(const QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs,
                          qint64 now);
    void spend(QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now);
    qint64 now() const { return mClock ? mClock() : mElapsed.elapsed(); }

    QMutex mMutex;
    QElapsedTimer mElapsed;
    TClock mClock;
    QHash<QString, TBucket> mPairs;
    QHash<QString, TBucket> mAccounts;
    QHash<QString, TBucket> mAddresses;
    QHash<QString, TBucket> mSignUps;
};
