#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// How fast invitation passes can be guessed. An invitation counts as the pass of a group
// when its message holds the pass anywhere, so one message tries every piece of it as
// long as the pass: a message of n characters makes n - length + 1 tries against each
// pass of its target (the distinct pieces only). The sender, and the target (a user with
// his groups' passes, or a quorl), each have a budget of tries that fills again slowly.
// The passes are looked at only while both budgets hold the message's tries (or are whole,
// for a message that costs more than a whole budget); a message that holds none of them
// spends its tries. Over budget, the message is an invitation like any other.
class SrvPassGuard
{
public:
    // One sender, against any target.
    static constexpr int senderBurst = 1024;
    static constexpr int senderRefillMs = 60000; // one try a minute
    // One target, from any sender.
    static constexpr int targetBurst = 1024;
    static constexpr int targetRefillMs = 60000;
    // Senders and targets remembered at once.
    static constexpr int maxKeys = 65536;

    // Milliseconds from any fixed start; a test gives its own.
    using TClock = std::function<qint64()>;
    explicit SrvPassGuard(TClock clock = {});

    // The tries a message makes against these passes: for each pass, the distinct pieces
    // of the message as long as that pass.
    static qint64 tries(const QString &message, const QStringList &passes);
    // The index of the first pass the message holds, or -1: none held, or the budgets do
    // not allow looking.
    int heldPass(qint64 sender, const QString &target, const QString &message, const QStringList &passes);

    static QString userTarget(qint64 id) { return QStringLiteral("user:") + QString::number(id); }
    static QString quorlTarget(qint64 id) { return QStringLiteral("quorl:") + QString::number(id); }

private:
    struct TBucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    static double level(const TBucket &bucket, int burst, int refillMs, qint64 now);
    static bool allows(const QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now,
                       qint64 tries);
    static void spend(QHash<QString, TBucket> &buckets, const QString &key, int burst, int refillMs, qint64 now,
                      qint64 tries);

    QMutex mMutex;
    QElapsedTimer mElapsed;
    TClock mClock;
    QHash<QString, TBucket> mSenders;
    QHash<QString, TBucket> mTargets;
};
