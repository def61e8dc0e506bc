#pragma once
#include <QList>
#include <QObject>

class KShareTask;

// My share root's tasks, run one at a time in the order they came. Pauses are counted:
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

    KShareTask *mCurrentTask = nullptr;
    QList<KShareTask *> mWaitingTasks;
    qint32 mPauseCount = 0;
    QMetaObject::Connection mCurrentEnds;
};
