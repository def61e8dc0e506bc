#include "network/wire/kcipherlane.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>

struct KCipherLane::Shared
{
    struct Job
    {
        QByteArray data;
        QList<Stretch> stretches;
    };

    QMutex mutex;
    // Woken when the worker stops.
    QWaitCondition idle;
    KBlowFish cipher;
    bool encrypt = false;
    std::deque<Job> todo;
    std::deque<QByteArray> finished;
    // A worker runs for this lane; it takes every job handed in meanwhile.
    bool running = false;
    // A done() is on its way to the owner's thread.
    bool announced = false;
    // Moves on at every clear(), so work that was under way then is dropped.
    quint64 generation = 0;
    // Null once the lane is gone: nothing is posted to it any more.
    KCipherLane *owner = nullptr;

    void run(Job &job) const;
    static void work(const std::shared_ptr<Shared> &d);
};

void KCipherLane::Shared::run(Job &job) const
{
    // The array is held here alone, so this writes into it without a copy.
    char *bytes = job.data.data();
    const auto one = [this, bytes](qsizetype at, qsizetype size) {
        if (encrypt)
            cipher.encrypt(bytes + at, size);
        else
            cipher.decrypt(bytes + at, bytes + at, size);
    };
    if (job.stretches.isEmpty())
        one(0, job.data.size());
    for (const Stretch &stretch : std::as_const(job.stretches))
        one(stretch.first, stretch.second);
}

void KCipherLane::Shared::work(const std::shared_ptr<Shared> &d)
{
    for (;;) {
        // Everything handed in so far, done together and told about once: each hand-over
        // costs both threads a wake-up.
        std::deque<Job> jobs;
        quint64 generation = 0;
        {
            QMutexLocker lock(&d->mutex);
            if (d->todo.empty() || !d->owner) {
                d->running = false;
                d->idle.wakeAll();
                return;
            }
            jobs.swap(d->todo);
            generation = d->generation;
        }
        for (Job &job : jobs)
            d->run(job);
        QMutexLocker lock(&d->mutex);
        if (generation != d->generation || !d->owner)
            continue;
        for (Job &job : jobs)
            d->finished.push_back(std::move(job.data));
        if (!d->announced) {
            d->announced = true;
            QMetaObject::invokeMethod(d->owner, &KCipherLane::deliver, Qt::QueuedConnection);
        }
    }
}

KCipherLane::KCipherLane(bool encrypt, QObject *parent)
    : QObject(parent)
    , d(std::make_shared<Shared>())
{
    d->encrypt = encrypt;
    d->owner = this;
}

KCipherLane::~KCipherLane()
{
    QMutexLocker lock(&d->mutex);
    d->owner = nullptr;
    d->todo.clear();
    d->finished.clear();
    ++d->generation;
}

void KCipherLane::setCipher(const KBlowFish &cipher)
{
    QMutexLocker lock(&d->mutex);
    d->cipher = cipher;
}

void KCipherLane::submit(QByteArray data, QList<Stretch> stretches)
{
    ++mPending;
    QMutexLocker lock(&d->mutex);
    d->todo.push_back({std::move(data), std::move(stretches)});
    startWorker();
}

void KCipherLane::submitAll(QList<QByteArray> arrays)
{
    if (arrays.isEmpty())
        return;
    mPending += int(arrays.size());
    QMutexLocker lock(&d->mutex);
    for (QByteArray &data : arrays)
        d->todo.push_back({std::move(data), {}});
    startWorker();
}

void KCipherLane::startWorker()
{
    if (d->running)
        return;
    d->running = true;
    threads()->start([shared = d] { Shared::work(shared); });
}

bool KCipherLane::take(QByteArray *data)
{
    // Everything done so far comes over at once, so the worker meets the lock less.
    if (mTaken.empty()) {
        QMutexLocker lock(&d->mutex);
        mTaken.swap(d->finished);
    }
    if (mTaken.empty())
        return false;
    *data = std::move(mTaken.front());
    mTaken.pop_front();
    --mPending;
    return true;
}

void KCipherLane::finishHere()
{
    std::deque<Shared::Job> left;
    QMutexLocker lock(&d->mutex);
    left.swap(d->todo);
    // What the worker holds now is done first, and lands before the rest.
    while (d->running)
        d->idle.wait(&d->mutex);
    lock.unlock();
    for (Shared::Job &job : left)
        d->run(job);
    lock.relock();
    for (Shared::Job &job : left)
        d->finished.push_back(std::move(job.data));
}

void KCipherLane::clear()
{
    mPending = 0;
    mTaken.clear();
    QMutexLocker lock(&d->mutex);
    d->todo.clear();
    d->finished.clear();
    ++d->generation;
}

void KCipherLane::deliver()
{
    {
        QMutexLocker lock(&d->mutex);
        d->announced = false;
    }
    emit done();
}

QThreadPool *KCipherLane::threads()
{
    // Made on first use, so a client that never moves a large message has no such thread.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("cipher lanes"));
        pool->setMaxThreadCount(2);
    }
    return pool;
}
