#pragma once

#include "network/wire/kblowfish.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <deque>
#include <memory>
#include <utility>

class QThreadPool;

// Bodies enciphered or deciphered on a worker thread while the connection's own thread
// goes on with the rest, each in place, one after the other in the order handed in;
// they come back in that order on the thread that owns the lane.
class KCipherLane : public QObject
{
    Q_OBJECT

public:
    // Start and length of a stretch of an array that the cipher works on.
    using Stretch = std::pair<qsizetype, qsizetype>;

    explicit KCipherLane(bool encrypt, QObject *parent = nullptr);
    ~KCipherLane() override;

    // The key the work is done with; taken before the first submit.
    void setCipher(const KBlowFish &cipher);

    // Hands an array over (it must be held nowhere else). With no stretches the whole
    // array is worked on; deciphering leaves an array that is not whole blocks as it is.
    void submit(QByteArray data, QList<Stretch> stretches = {});
    // Hands several whole arrays over at once, in their order.
    void submitAll(QList<QByteArray> arrays);
    // The next array, done, in the order handed in; false while it is not done yet.
    bool take(QByteArray *data);
    // Handed in and not taken yet.
    int pending() const { return mPending; }
    // Everything handed in done before this returns, the rest of it on this thread.
    void finishHere();
    // Forgets everything handed in; what the worker is doing now is dropped when done.
    void clear();

    // The threads every lane shares: two at most, let go when idle.
    static QThreadPool *threads();

signals:
    // Something handed in is done: take() until it says false. Posted, never emitted
    // from inside submit() or take().
    void done();

private:
    struct Shared;
    void deliver();
    // With the lane's lock held: a worker for the work handed in, unless one runs.
    void startWorker();

    std::shared_ptr<Shared> d;
    // Done and brought over from the worker, not taken yet.
    std::deque<QByteArray> mTaken;
    int mPending = 0;
};
