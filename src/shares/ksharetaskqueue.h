#pragma once
#include <QList>
#include <QObject>

class KShareTask;

// My share root's tasks, run one at a time: the askers take turns, each one's tasks in the
// order they came, so that one asker's many tasks never hold up another's. Pauses are counted:
// whatever changes my tree pauses the queue (waiting for the running worker) and resumes
// it afterwards; the task that was running goes back behind the waiting ones.
class KShareTaskQueue : public QObject
{
    Q_OBJECT
public:
    explicit KShareTaskQueue(QObject *parent = nullptr);
    // Deletes the waiting tasks, first to last, then the running one.
    ~KShareTaskQueue() override;

    // Takes the task; it starts at once when the queue is idle.
    void addTask(KShareTask *task);
    void pause();
    void resume();
    // Waiting tasks, the running one not counted.
    int count() const { return mWaitingTasks.size(); }
    bool isPaused() const { return mPauseCount > 0; }
    KShareTask *currentTask() const { return mCurrentTask; }

public slots:
    void removeTask(QObject *object);
    void startNextTask();

private:
    void waitAgain(KShareTask *task);
    // The first waiting task of the next asker in turn, taken off the list; null when none.
    KShareTask *takeNextInTurn();

    KShareTask *mCurrentTask = nullptr;
    QList<KShareTask *> mWaitingTasks;
    // The askers with tasks waiting, the one served last at the back.
    QList<qint32> mTurns;
    qint32 mPauseCount = 0;
    QMetaObject::Connection mCurrentEnds;
};
