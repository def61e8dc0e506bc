#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

#include "network/commands/kservercommand.h"

// Runs the server commands one at a time, each on its own thread. Normal commands are
// always served before low-priority ones, so a burst of avatar downloads never holds
// up the user's own requests.
class KServerCommandList : public QObject
{
    Q_OBJECT
public:
    explicit KServerCommandList(QObject *parent = nullptr);
    ~KServerCommandList() override;

    void add(KServerCommand *command);
    bool remove(KServerCommand *command);

    KServerCommand *runningCommand() const { return mRunning; }
    int waitingCount() const { return int(mNormal.size() + mLow.size()); }

    // The list of a program without the application object: the one made last.
    static KServerCommandList *processList();

public slots:
    void startNextCommand();

private:
    QPointer<KServerCommand> mRunning;
    QList<KServerCommand *> mNormal;
    QList<KServerCommand *> mLow;
    bool mDestroying = false;
};
