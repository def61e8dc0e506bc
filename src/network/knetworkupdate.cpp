/*
 * Collects (kind, id) pairs in mQueue and sends them to the server in batches, with mCommand
 * holding the one request under way. The add functions lead to start(), which takes pairs off the
 * queue, and onObjectUpdated() applies the answer and calls start() again while pairs are left.
 * Requests from outside first pass a budget and a minimum gap. mTimer asks for everything at
 * intervals, sooner after a failure.
 */
#include "network/knetworkupdate.h"
#include "core/kclock.h"

#include "core/klog.h"
#include "core/kobject.h"
#include "network/knetwork.h"
#include "network/commands/kservercommand.h"

#include <QDir>
#include <QStringList>

namespace {

QDateTime logNow()
{
    return KClock::now();
}

} // namespace

KNetworkUpdate::TIntervals &KNetworkUpdate::intervals()
{
    // A changed value counts from the next time it is read: a timer already running keeps its old
    // interval.
    static TIntervals values;
    return values;
}

KNetworkUpdate::KNetworkUpdate(KNetwork *network)
    : mNetwork(network)
{
    connect(&mTimer, &QTimer::timeout, this, &KNetworkUpdate::updateTimeout);
    mTimer.start(intervals().refreshMs);
    // takeOutsideOffer() calls restart() on this clock, which needs it to be running already.
    mOutsideClock.start();
    mOutsideAllTimer.setSingleShot(true);
    connect(&mOutsideAllTimer, &QTimer::timeout, this, &KNetworkUpdate::addAllFromOutside);
    openLog();
}

KNetworkUpdate::~KNetworkUpdate()
{
    mQueue.clear();
    if (KServerCommand *command = std::exchange(mCommand, nullptr)) {
        // Deleting aborts it; its done() must not come back into a refresher that is going.
        command->disconnect(this);
        delete command;
    }
    closeLog();
}

bool KNetworkUpdate::isRequesting() const
{
    // A command can exist without being pending: start() makes it before it checks that the
    // network is open.
    return mCommand && mCommand->isPending();
}

void KNetworkUpdate::addObjectToUpdate(qint32 kind, qint32 id)
{
    log(QStringLiteral("addObjectToUpdate(%1, %2)").arg(kind).arg(id));
    const TObjectRef ref(kind, id);
    // Only waiting pairs count as duplicates. One whose request has already left is queued again,
    // since the object may have changed after the server was asked.
    if (mQueue.contains(ref))
        return;
    if (mQueue.size() >= MaxQueued && ref != TObjectRef(KObject::UNKNOWN, 0)) {
        addAllToUpdate();
        return;
    }
    mQueue.append(ref);
    remember(ref);
    start();
}

void KNetworkUpdate::addObjectToUpdate(KObject *object)
{
    if (object)
        addObjectToUpdate(object->kind(), object->id());
}

bool KNetworkUpdate::takeOutsideOffer()
{
    // The budget refills with time up to the burst: 500 ms add 500 * 4 / 1000 = 2 offers, never
    // above 32. It is a double so that short gaps, such as 0.4 for 100 ms, still add up.
    mOutsideBudget = qMin<double>(OutsideBurst, mOutsideBudget + mOutsideClock.restart() * OutsidePerSecond / 1000.0);
    if (mOutsideBudget < 1)
        return false;
    mOutsideBudget -= 1;
    return true;
}

void KNetworkUpdate::addObjectFromOutside(qint32 kind, qint32 id)
{
    if (takeOutsideOffer())
        addObjectToUpdate(kind, id);
    else
        addAllFromOutside();
}

void KNetworkUpdate::addAllFromOutside()
{
    // With a gap of 60000 ms and the last request 45000 ms ago, the timer is set for the remaining
    // 15000. If it fires a little early, the call lands here again and waits out the rest.
    const int gap = intervals().outsideAllMs;
    if (mLastOutsideAll.isValid() && mLastOutsideAll.elapsed() < gap) {
        // Asked again too soon: one request for everything follows when the gap is over,
        // however often it is asked meanwhile.
        if (!mOutsideAllTimer.isActive())
            mOutsideAllTimer.start(int(gap - mLastOutsideAll.elapsed()));
        return;
    }
    // This request also serves the one that was waiting, so the timer must not send a second.
    mOutsideAllTimer.stop();
    mLastOutsideAll.start();
    addAllToUpdate();
}

void KNetworkUpdate::addAllToUpdate()
{
    log(QStringLiteral("addAllToUpdate()"));
    const TObjectRef all(KObject::UNKNOWN, 0);
    // One marker is enough. Single pairs ahead of it keep their place and are still sent.
    if (mQueue.contains(all))
        return;
    mQueue.append(all);
    remember(all);
    start();
}

void KNetworkUpdate::remember(const TObjectRef &ref)
{
    if (mRecent.size() >= 64)
        mRecent.removeFirst();
    mRecent.append(ref);
}

void KNetworkUpdate::start()
{
    // Made on demand, because onObjectUpdated() gives the command up after each answer; one left
    // unsent by an earlier call is used again.
    if (!mCommand) {
        mCommand = new KServerCommand(false);
        connect(mCommand, &KServerCommand::done, this, &KNetworkUpdate::onObjectUpdated);
    }
    if (mCommand->isPending()) {
        log(QStringLiteral("start() but already running"));
        return;
    }
    // The queue stays as it is, so the pairs go out with a later start() once the network is open.
    if (!mNetwork || !mNetwork->isOpened()) {
        log(QStringLiteral("start() but network closed"));
        return;
    }
    // The two lists run in parallel: types[i] belongs to ids[i].
    QStringList types;
    QStringList ids;
    // Twenty waiting pairs leave as 8, 8 and 4. They are off the queue before the answer comes,
    // and a failure does not put them back: the retry for every object covers them.
    while (!mQueue.isEmpty() && types.size() < MaxPerRequest) {
        const TObjectRef ref = mQueue.takeFirst();
        types << KObject::kindName(ref.first);
        ids << QString::number(ref.second);
    }
    if (types.isEmpty()) {
        log(QStringLiteral("start() but no objects"));
        return;
    }
    log(QStringLiteral("start(%1)").arg(types.size()));
    mCommand->reset();
    mCommand->addParamList(QStringLiteral("types"), types);
    mCommand->addParamList(QStringLiteral("ids"), ids);
    mCommand->startCommand(QStringLiteral("GetObjects"));
}

void KNetworkUpdate::onObjectUpdated()
{
    mTimer.start(intervals().refreshMs);
    // The command leaves the field before its answer is applied: an element of the answer
    // may queue another object, and that request needs a command of its own.
    if (KServerCommand *command = std::exchange(mCommand, nullptr)) {
        command->disconnect(this);
        if (command->status() != EServerCommandError::OK) {
            // Replaces the long interval set above, so updateTimeout() asks for everything after
            // retryMs.
            mTimer.start(intervals().retryMs);
            log(QStringLiteral("onObjectUpdated() but server error"));
        } else if (mNetwork && mNetwork->isOpened()) {
            command->updateObjectsFromXml();
            log(QStringLiteral("onObjectUpdated()"));
        } else {
            log(QStringLiteral("onObjectUpdated() but network closed"));
        }
        // This slot runs inside the command's own signal, so the command may only be deleted
        // later.
        command->deleteLater();
    }
    // Applying the answer may already have started a request; start() then sees it pending and
    // returns.
    if (!mQueue.isEmpty())
        start();
}

void KNetworkUpdate::updateTimeout()
{
    log(QStringLiteral("udpateTimeout()"));
    addAllToUpdate();
}

void KNetworkUpdate::openLog()
{
    const QString folder = mNetwork ? mNetwork->dataPath() : QString();
    // Without the signed-in user's folder there is nowhere to keep the log.
    if (folder.isEmpty())
        return;
    mLog.setFileName(folder + QDir::separator() + QStringLiteral("NetworkUpdate.log"));
    if (mLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) && mLog.size() > MaxLogSize)
        mLog.resize(0);
    log(QStringLiteral("KNetworkUpdate opened"));
}

void KNetworkUpdate::closeLog()
{
    log(QStringLiteral("KNetworkUpdate closed"));
    if (mLog.isOpen()) {
        // A blank line sets this session apart from the next one appended to the file.
        mLog.write("\n");
        mLog.close();
    }
}

void KNetworkUpdate::log(const QString &message)
{
    if (!mLog.isOpen())
        return;
    // A long session must not grow the log without end either.
    if (mLog.size() > MaxLogSize)
        mLog.resize(0);
    // One write per line: appended whole, never interleaved with another writer's.
    mLog.write((logNow().toString(Qt::TextDate) + QStringLiteral(": ") + message + u'\n').toUtf8());
    // Flushed line by line, so that the last steps are in the file even if the program ends
    // abruptly.
    mLog.flush();
}
