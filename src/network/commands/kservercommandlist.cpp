/*
 * Keeps waiting commands in two first-in, first-out queues and runs one at a time. add() starts a
 * command at once when none is running; otherwise the running command's done() leads to
 * startNextCommand(), which takes the next.
 */
#include "network/commands/kservercommandlist.h"

#include "network/commands/kservercommand.h"

namespace {
QPointer<KServerCommandList> sProcessList;
}

KServerCommandList::KServerCommandList(QObject *parent)
    : QObject(parent)
{
    sProcessList = this;
}

KServerCommandList::~KServerCommandList()
{
    // Deleting a pending command calls remove() and emits done(), so starting is barred and the
    // queues are emptied first.
    mDestroying = true;
    // The waiting commands go with the list; the running one stays its caller's.
    const QList<KServerCommand *> normal = std::exchange(mNormal, {});
    const QList<KServerCommand *> low = std::exchange(mLow, {});
    for (KServerCommand *command : normal)
        delete command;
    for (KServerCommand *command : low)
        delete command;
}

KServerCommandList *KServerCommandList::processList()
{
    return sProcessList.data();
}

void KServerCommandList::add(KServerCommand *command)
{
    if (mNormal.contains(command) || mLow.contains(command))
        return;
    (command->isLowPriority() ? mLow : mNormal).append(command);
    if (!mRunning)
        startNextCommand();
}

bool KServerCommandList::remove(KServerCommand *command)
{
    return mNormal.removeOne(command) || mLow.removeOne(command);
}

void KServerCommandList::startNextCommand()
{
    if (mDestroying)
        return;
    // Only done() from the running command frees the slot; other callers leave it taken.
    if (mRunning && sender() == mRunning.data())
        mRunning = nullptr;
    if (mRunning)
        return;
    KServerCommand *next = nullptr;
    if (!mNormal.isEmpty())
        next = mNormal.takeFirst();
    else if (!mLow.isEmpty())
        next = mLow.takeFirst();
    if (!next)
        return;
    mRunning = next;
    // A command that runs again keeps a single connection.
    connect(next, &KServerCommand::done, this, &KServerCommandList::startNextCommand, Qt::UniqueConnection);
    next->startThread();
}
