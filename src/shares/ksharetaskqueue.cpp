/*
 * Moves from task to task through their own destruction: a finished task deletes itself, and its
 * destroyed signal calls startNextTask(). A waiting task has that signal tied to removeTask()
 * instead, so the connection must be swapped whenever a task changes between waiting and running.
 */
#include "shares/ksharetaskqueue.h"

#include "core/klog.h"
#include "shares/ksharetask.h"

KShareTaskQueue::KShareTaskQueue(QObject *parent)
    : QObject(parent)
{ }

KShareTaskQueue::~KShareTaskQueue()
{
    // The list is emptied and the signals cut before a task is deleted, so no destructor calls
    // back into a queue that is going.
    const QList<KShareTask *> waiting = mWaitingTasks;
    mWaitingTasks.clear();
    for (KShareTask *task : waiting) {
        disconnect(task, nullptr, this, nullptr);
        delete task;
    }
    if (KShareTask *task = mCurrentTask) {
        mCurrentTask = nullptr;
        disconnect(mCurrentEnds);
        delete task;
    }
}

void KShareTaskQueue::waitAgain(KShareTask *task)
{
    connect(task, &QObject::destroyed, this, &KShareTaskQueue::removeTask);
    mWaitingTasks.append(task);
    if (!mTurns.contains(task->askerId()))
        mTurns.append(task->askerId());
}

KShareTask *KShareTaskQueue::takeNextInTurn()
{
    // With turns A, B and waiting A1, A2, B1, this gives A1 and the turns become B, A; then B1,
    // then A2.
    while (!mTurns.isEmpty()) {
        const qint32 asker = mTurns.takeFirst();
        for (qsizetype i = 0; i < mWaitingTasks.size(); ++i) {
            if (mWaitingTasks.at(i)->askerId() == asker) {
                mTurns.append(asker);
                return mWaitingTasks.takeAt(i);
            }
        }
        // Nothing of this asker's is waiting any more: it leaves the turns.
    }
    return mWaitingTasks.isEmpty() ? nullptr : mWaitingTasks.takeFirst();
}

void KShareTaskQueue::addTask(KShareTask *task)
{
    if (!task)
        return;
    waitAgain(task);
    if (!mCurrentTask && mPauseCount == 0)
        startNextTask();
}

void KShareTaskQueue::removeTask(QObject *object)
{
    // The task is half destroyed: compared as an object, never cast.
    for (qsizetype i = 0; i < mWaitingTasks.size(); ++i) {
        if (static_cast<QObject *>(mWaitingTasks.at(i)) == object) {
            mWaitingTasks.removeAt(i);
            return;
        }
    }
}

void KShareTaskQueue::startNextTask()
{
    mCurrentTask = nullptr;
    if (mWaitingTasks.isEmpty() || mPauseCount > 0)
        return;
    KShareTask *task = takeNextInTurn();
    if (!task)
        return;
    mCurrentTask = task;
    disconnect(task, &QObject::destroyed, this, &KShareTaskQueue::removeTask);
    mCurrentEnds = connect(task, &QObject::destroyed, this, &KShareTaskQueue::startNextTask);
    task->start();
}

void KShareTaskQueue::pause()
{
    qCDebug(lcShares) << "KShareTaskQueue::pause()";
    ++mPauseCount;
    if (KShareTask *task = mCurrentTask) {
        // Cut first, so that a task put back among the waiting ones does not start another when it
        // is destroyed.
        disconnect(mCurrentEnds);
        mCurrentTask = nullptr;
        task->pause();
        waitAgain(task);
    }
}

void KShareTaskQueue::resume()
{
    qCDebug(lcShares) << "KShareTaskQueue::resume()";
    if (mPauseCount == 0)
        return;
    // After two pauses the first resume leaves 1 and starts nothing.
    if (--mPauseCount == 0 && !mCurrentTask)
        startNextTask();
}
