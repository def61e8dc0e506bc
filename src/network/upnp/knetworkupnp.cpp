/*
 * Queues router discovery and port mapping as tasks; when one finishes, its signal is emitted and
 * the next starts. What a discovery finds is kept between tasks and counted in mUsers: only a
 * start that raises the count from 0 to 1 may discover, and the stop that brings it back to 0
 * frees the result. init keeps one use, which later start and stop pairs borrow. startUPnP and
 * stopUPnP need mRouterLock held by their caller. addPort maps nothing unless an earlier task has
 * found a connected gateway.
 */
#include "network/upnp/knetworkupnp.h"
#include "core/kclock.h"

#include "core/kmainservices.h"
#include "network/upnp/kupnpbackendondemand.h"
#include "network/knetwork.h"
#include "network/commands/kservercommand.h"
#include "platform/knetworkinterfaces.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const char kEnabledKey[] = "Network/UPnP";
// In bytes, 1024 * 1024: log still appends at exactly this size and empties the file once it is
// larger.
const qint64 kLogLimit = 1048576;
const int kDiscoveryDelayMs = 1500;

QString begin(const char *op)
{
    return QStringLiteral("%1 (): begin").arg(QLatin1String(op));
}
QString end(const char *op)
{
    return QStringLiteral("%1 (): end").arg(QLatin1String(op));
}
QString endWithError(const char *op)
{
    return QStringLiteral("%1 () : End with error").arg(QLatin1String(op));
}

QString computerPrivateAddress()
{
    return localPrivateAddress();
}
}

KNetworkUPnP::KNetworkUPnP()
    : KNetworkUPnP(nullptr, {})
{ }

KNetworkUPnP::KNetworkUPnP(std::unique_ptr<KUPnPBackend> backend, PrivateAddressSource privateAddress)
    : mBackend(backend ? std::move(backend) : std::make_unique<KUPnPBackendOnDemand>())
    , mPrivateAddress(privateAddress ? std::move(privateAddress) : PrivateAddressSource(computerPrivateAddress))
{
    QString folder;
    if (KMainServices *app = KMainServices::instance())
        folder = app->dataLocation();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // log opens the file but makes no folder, so the folder must exist before the first line is
    // written below.
    QDir().mkpath(folder);
    mLogPath = QDir::toNativeSeparators(folder + QLatin1Char('/') + QStringLiteral("upnp.log"));

    connect(&mWatcher, &QFutureWatcher<void>::finished, this, &KNetworkUPnP::onTaskFinished);

    log(QStringLiteral("KNetworkUPnP created"));
    // The network may be created after this object; its creation signal then makes the connection.
    if (KMainServices *app = KMainServices::instance()) {
        if (app->network())
            connectToNetwork(app->network());
        else
            connect(app, &KMainServices::networkCreated, this, &KNetworkUPnP::connectToNetwork);
    }
    // Sent to the router as the mapping's description: computer "PC" and program "App" give
    // "PC_App".
    mDescription = mBackend->computerName() + QLatin1Char('_') + QCoreApplication::applicationName();
}

KNetworkUPnP::~KNetworkUPnP()
{
    // Program end: the running task must finish before the router data goes; tasks
    // still waiting are dropped.
    mQueue.clear();
    // The work uses this object, so it must end before any member goes. onTaskFinished does not
    // run here, hence mRunning is cleared by hand.
    mWatcher.waitForFinished();
    mRunning = false;
    // Comes before the last stopUPnP, while the use kept by init still holds the gateway: the
    // count goes 1, 2, 1 here and 0 below, with no new discovery.
    if (mMappedPort > 0)
        removePortMapping(mMappedPort);
    {
        // Locked only now because removePortMapping takes the same lock, and a QMutex cannot be
        // locked twice by one thread.
        QMutexLocker lock(&mRouterLock);
        if (mBackend->hasDevices())
            stopUPnP();
    }
    log(QStringLiteral("KNetworkUPnP deleted\r\n"));
}

bool KNetworkUPnP::isEnabledSetting()
{
    return QSettings().value(QLatin1String(kEnabledKey), true).toBool();
}

void KNetworkUPnP::setEnabledSetting(bool enabled)
{
    QSettings().setValue(QLatin1String(kEnabledKey), enabled);
}

void KNetworkUPnP::connectToNetwork(KNetwork *network)
{
    if (!network)
        return;
    // Unique, so that connecting the same network again does not queue each discovery twice.
    connect(network, &KNetwork::initializeUPnP, this, &KNetworkUPnP::runInit, Qt::UniqueConnection);
}

void KNetworkUPnP::cmdDestroyed()
{
    // Only the address of the dying command is compared. The running task is no longer in the
    // queue and needs only the shared abort flag.
    QObject *gone = sender();
    for (TTask &task : mQueue) {
        if (task.command == gone)
            task.command = nullptr;
    }
}

void KNetworkUPnP::setCommand(KServerCommand *command)
{
    // The flag is shared and so outlives its command. Without a command there is no flag, which
    // isCommandAborted reads as not aborted.
    std::shared_ptr<const QAtomicInt> flag = command ? command->abortFlag() : nullptr;
    QMutexLocker lock(&mCommandLock);
    mCommandAbort = std::move(flag);
}

bool KNetworkUPnP::isCommandAborted()
{
    QMutexLocker lock(&mCommandLock);
    return mCommandAbort && mCommandAbort->loadAcquire() != 0;
}

void KNetworkUPnP::watchCommand(KServerCommand *command)
{
    // One command may serve both runInit and addPort; it is still connected once.
    if (command)
        connect(command, &QObject::destroyed, this, &KNetworkUPnP::cmdDestroyed, Qt::UniqueConnection);
}

void KNetworkUPnP::runInit(KServerCommand *command)
{
    watchCommand(command);
    // Read when the discovery is asked for, so a switch changed later counts from the next
    // runInit.
    mDiscoveryEnabled = isEnabledSetting();
    enqueue([this] { init(); }, &KNetworkUPnP::initialized, command);
}

void KNetworkUPnP::addPort(const QString &address, int port, KServerCommand *command)
{
    log(begin("addPort"));
    watchCommand(command);
    log(end("addPort"));
    // Queued behind a running discovery rather than waited for, so the mapping still
    // never overlaps the task it depends on.
    enqueue([this, address, port] { addPortThreaded(address, port); }, &KNetworkUPnP::endAddPort, command);
}

void KNetworkUPnP::enqueue(std::function<void()> work, void (KNetworkUPnP::*finished)(), KServerCommand *command)
{
    mQueue.append(TTask{std::move(work), finished, command});
    if (!mRunning)
        startNext();
}

void KNetworkUPnP::startNext()
{
    if (mRunning || mQueue.isEmpty())
        return;
    TTask task = mQueue.takeFirst();
    mRunning = true;
    mCurrentFinished = task.finished;
    // The task's command is set here, in this thread, so that a command deleted while
    // its task waits is never seen by the task.
    setCommand(task.command);
    mWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(task.work)));
}

void KNetworkUPnP::onTaskFinished()
{
    if (!mRunning)
        return;
    // Cleared before the signal, so a slot that calls addPort can start the next waiting task at
    // once; startNext below then finds mRunning set and returns. New tasks go to the end, so the
    // order holds.
    mRunning = false;
    auto finished = mCurrentFinished;
    mCurrentFinished = nullptr;
    // A slot may delete this object; the pointer is then null and no member is touched afterwards.
    QPointer<KNetworkUPnP> self(this);
    if (finished)
        emit(this->*finished)();
    if (self)
        startNext();
}

void KNetworkUPnP::init()
{
    log(begin("init"));
    {
        QMutexLocker lock(&mRouterLock);
        // The first run takes the use that is kept. If a use is held without a connected gateway,
        // it is given back first: the count goes 1, 0, 1, and the start discovers again. With
        // status 1 the earlier result stays.
        if (mUsers == 0) {
            startUPnP();
        } else if (mStatus != 1) {
            stopUPnP();
            startUPnP();
        }
    }
    log(end("init"));
}

int KNetworkUPnP::startUPnP()
{
    log(begin("startUPnP"));
    // Counted even when the start fails, so a caller that only borrows must call stopUPnP whatever
    // is returned.
    ++mUsers;
    // At a count of 2 or more this is skipped and the held status is returned. With discovery
    // switched off or no private address, a first use leaves the status at -1.
    if (mUsers == 1 && mDiscoveryEnabled && !mPrivateAddress().isEmpty()) {
        if (!mBackend->startSockets()) {
            log(endWithError("startUPnP"));
            return -1;
        }
        log(QStringLiteral("%1 : WSAStartup end with success").arg(QLatin1String("startUPnP")));
        // An abort is noticed between the steps, not within them: one that comes during the
        // discovery lets it run out, then skips the choice of gateway.
        if (!isCommandAborted())
            mBackend->discover(kDiscoveryDelayMs);
        const bool held = mBackend->hasDevices();
        log(QStringLiteral("%1 : upnpDiscover end with %2")
                .arg(QLatin1String("startUPnP"), held ? QLatin1String("ok") : QLatin1String("ko")));
        if (held && !isCommandAborted()) {
            mStatus = mBackend->chooseGateway(&mLanAddress);
            log(QStringLiteral("%1 : UPNP_GetValidIGD end with %2")
                    .arg(QLatin1String("startUPnP"), mStatus == 1 ? QStringLiteral("ok") : QString::number(mStatus)));
        }
    }
    log(end("startUPnP"));
    return mStatus;
}

void KNetworkUPnP::stopUPnP()
{
    log(begin("stopUPnP"));
    if (mUsers > 0)
        --mUsers;
    if (mUsers == 0) {
        // Only a status of 1 to 3 means that chooseGateway picked a device.
        if (mStatus > 0)
            mBackend->freeUrls();
        mBackend->freeDevices();
        mStatus = -1;
    }
    log(end("stopUPnP"));
}

bool KNetworkUPnP::isUPnPAvailable()
{
    log(begin("isUPnPAvailable"));
    bool available = false;
    // Never waits for a task, and never discovers on this thread: without a router
    // chosen by a task the answer is no.
    if (mRouterLock.tryLock()) {
        if (mUsers > 0) {
            // The use kept by init makes the count go 1, 2, 1, so this start cannot discover.
            if (startUPnP() > 0)
                available = mStatus == 1;
            // Every use is given back, whatever the start said, so a later start can
            // still discover again.
            stopUPnP();
        }
        mRouterLock.unlock();
    }
    log(available ? QStringLiteral("UPnP is available") : QStringLiteral("UPnP is not available"));
    log(end("isUPnPAvailable"));
    return available;
}

int KNetworkUPnP::addPortThreaded(const QString &address, int port)
{
    log(QStringLiteral("%1(%2, %3): Begin")
            .arg(QLatin1String("addPortThreaded"), address.trimmed(), QString::number(port)));
    // Stays 1, which is no success, when the mapping is skipped. addPort drops the result and
    // endAddPort is emitted either way; success is recorded in mMappedPort.
    int result = 1;
    QMutexLocker lock(&mRouterLock);
    log(QStringLiteral("%1::mIGDStatus : %2").arg(QLatin1String("addPortThreaded")).arg(mStatus));
    if (!isCommandAborted() && mStatus == 1) {
        log(QStringLiteral("%1::UPNP_AddPortMapping : Begin").arg(QLatin1String("addPortThreaded")));
        const QByteArray portText = QByteArray::number(port);
        // The port is the same on both sides: 5000 on the router leads to 5000 here. The client is
        // the address found by chooseGateway; the address parameter is only logged.
        result = mBackend->addPortMapping(portText, portText, mLanAddress, mDescription.toLatin1(),
                                          QByteArrayLiteral("TCP"));
        log(QStringLiteral("%1::UPNP_AddPortMapping : End - %2")
                .arg(QLatin1String("addPortThreaded"), result == 0 ? QLatin1String("ok") : QLatin1String("ko")));
        if (result == 0)
            mMappedPort = port;
    }
    log(end("addPortThreaded"));
    return result;
}

bool KNetworkUPnP::removePortMapping(int port)
{
    log(QStringLiteral("%1(%2) : Begin").arg(QLatin1String("removePortMapping")).arg(port));
    QMutexLocker lock(&mRouterLock);
    // When no use is held, the count goes from 0 to 1 and this may discover on the calling thread.
    // Each way out below gives the use back.
    if (startUPnP() != 1) {
        stopUPnP();
        log(endWithError("removePortMapping"));
        return false;
    }
    if (!mBackend->hasDevices()) {
        stopUPnP();
        log(endWithError("removePortMapping"));
        return false;
    }
    const int r = mBackend->deletePortMapping(QByteArray::number(port), QByteArrayLiteral("TCP"));
    stopUPnP();
    if (r != 0) {
        log(endWithError("removePortMapping"));
        return false;
    }
    log(end("removePortMapping"));
    return true;
}

void KNetworkUPnP::log(const QString &text)
{
    QMutexLocker lock(&mLogLock);
    QFile file(mLogPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Checked before the write, so the file may pass the limit by one line; the next call then
    // drops all older lines.
    if (file.size() > kLogLimit) {
        file.close();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
    }
    const QString line = QLatin1Char('[') + KClock::now().toString(QStringLiteral("dd.MMM.yy hh:mm:ss:zzz"))
        + QStringLiteral("] ") + text;
    if (file.write(line.toLocal8Bit()) >= 0)
        file.write("\r\n");
}
