/*
 * Keeps the registry of transfers, decides when waiting ones may start, and answers the transfer
 * messages of contacts. An item enters through addTrafficItem, which indexes it by id and path,
 * and leaves through removeTrafficItem. In between, its stateChanged signal drives
 * trafficItemStateChanged, which keeps the active counts and the waiting queue in step with it;
 * the queue timer then runs startNextQueuedItem, which starts what the limits let through.
 * Messages arrive in dispatchMessage and go to a request handler or to the item whose id they
 * carry. restoreTransfers rebuilds the items left on disk.
 */
#include "transfers/knetworktraffic.h"

#include "core/kimportv2.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/suffixentries.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/kshareditem.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "transfers/ktrafficcrcrequest.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadfilefromupload.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficmessages.h"
#include "transfers/ktrafficupload.h"
#include "transfers/ktrafficuserupload.h"
#include "users/kuseraccepted.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include "platform/ksecretstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

// The download folder can be made only after readSettings, which supplies its path and picks a
// default when none is stored. Without a data path mPushPath stays empty, and restorePushes then
// does nothing. The second and animation timers run from here on; the queue timer is single-shot,
// and the CRC timer waits for scheduleSearchCrc.
KNetworkTraffic::KNetworkTraffic(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    // Version 2's transfer settings come over once, before they are read.
    if (QSettings *settings = network->settings()) {
        const KUserMe *me = network->me();
        KImportV2 import;
        import.importTraffic(*settings, me ? me->name() : QString());
    }
    readSettings();
    QDir().mkpath(mDownloadPath);
    if (!network->dataPath().isEmpty()) {
        mPushPath = network->dataPath() + QDir::separator() + QStringLiteral("uploads");
        QDir().mkpath(mPushPath);
    }
    mSecondTimer.setInterval(SecondMs);
    mQueueTimer.setInterval(QueueRunnerMs);
    mQueueTimer.setSingleShot(true);
    mAnimationTimer.setInterval(AnimationMs);
    connect(&mSecondTimer, &QTimer::timeout, this, &KNetworkTraffic::startNewSecond);
    connect(&mQueueTimer, &QTimer::timeout, this, &KNetworkTraffic::startNextQueuedItem);
    connect(&mAnimationTimer, &QTimer::timeout, this, &KNetworkTraffic::animateBusyItems);
    mSecondTimer.start();
    mAnimationTimer.start();
    mCrcSearchTimer.setInterval(SecondMs);
    connect(&mCrcSearchTimer, &QTimer::timeout, this, &KNetworkTraffic::nextNeedSearchCrc);
}

// Removing an upload that is still to be served pays an owed start, which would send a message to
// its contact. With mOwedStarts emptied first, payOwedStart finds nothing to pay. The connections
// are cut before that, because their lambdas work on the same table.
KNetworkTraffic::~KNetworkTraffic()
{
    // Nothing is started on the way out.
    for (const TOwedStarts &owed : std::as_const(mOwedStarts))
        disconnect(owed.disconnected);
    mOwedStarts.clear();
    KTrafficCrcRequest::removeAll();
    // The first item is looked up anew on each turn, since one deletion may take others along: a
    // folder takes its files, a file its sources.
    while (!mItems.isEmpty())
        deleteTrafficItem(mItems.first());
}

// Gives each user name, in lower case, a folder of its own below a common one in Documents. The
// replacement runs over the whole path: a user called "Ab*1" gets a folder "ab_1".
QString KNetworkTraffic::defaultDownloadPath(const QString &userName)
{
    QString folder;
    if (KMainServices *app = KMainServices::instance(); app && app->translator())
        folder = app->translator()->translate("KNetworkTraffic", "${PRODUCTNAME} Downloads");
    else
        folder = QCoreApplication::applicationName() + QStringLiteral(" Downloads");
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator() + folder
        + QDir::separator() + userName.toLower();
    // A name may hold characters that no folder may.
    path.replace(u'*', u'_');
    return QDir::toNativeSeparators(path);
}

// Loads the transfer limits into the members. Without a settings object it returns early, and the
// members keep the values they had.
void KNetworkTraffic::readSettings()
{
    QSettings *settings = mNetwork->settings();
    if (!settings)
        return;
    // Brings a stored number into its range, so that an edited entry cannot upset the limits: 40
    // for TrafficMaxUploads becomes 16, -3 becomes 0, and text that is no number reads as 0.
    const auto clamped = [settings](const char *key, int fallback, int low, int high) {
        return qBound(low, settings->value(QLatin1String(key), fallback).toInt(), high);
    };
    settings->beginGroup(QStringLiteral("Traffic"));
    mDownloadPath = settings->value(QStringLiteral("TrafficDownloadPath")).toString();
    if (mDownloadPath.isEmpty()) {
        const KUserList *users = mNetwork->users();
        const KUserMe *me = users ? users->me() : nullptr;
        mDownloadPath = defaultDownloadPath(me ? me->name() : QString());
        // Stored at once, so that the folder stays the same even if the user's name, which is part
        // of the default, changes later.
        settings->setValue(QStringLiteral("TrafficDownloadPath"), mDownloadPath);
    }
    mMaxDownloads = clamped("TrafficMaxDownloads", 32767, 0, 32767);
    mMaxUploads = clamped("TrafficMaxUploads", 4, 0, 16);
    mMaxDownloadsPerUser = clamped("TrafficMaxDownloadsPerUser", 1, 0, 16);
    mMaxUploadsPerUser = clamped("TrafficMaxUploadsPerUser", 1, 0, 16);
    mDownloadSound = settings->value(QStringLiteral("TrafficDownloadSound"), true).toBool();
    mPreAllocate = settings->value(QStringLiteral("TrafficPreAllocateDownloads"), false).toBool();
    mLimitUploadSpeed = settings->value(QStringLiteral("TrafficLimitUploadSpeed"), false).toBool();
    mLimitWhileIdle = settings->value(QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), false).toBool();
    mUploadSpeedLimit = clamped("TrafficUploadSpeedLimit", 50, 0, 1048576);
    settings->endGroup();
}

QString KNetworkTraffic::userNameOfPath(const QString &sharePath)
{
    if (!sharePath.startsWith(QLatin1String("\\\\")))
        return QString();
    const qsizetype end = sharePath.indexOf(u'\\', 2);
    if (end == 2)
        return QString();
    return end < 0 ? sharePath.mid(2) : sharePath.mid(2, end - 2);
}

// Null when the path names no user, the user is unknown, or the user is not an accepted contact.
// The type is tested besides the cast, so an object of the right class in another state does not
// pass.
KUserAccepted *KNetworkTraffic::contactOfPath(const QString &sharePath) const
{
    const QString name = userNameOfPath(sharePath);
    KUserList *users = mNetwork->users();
    if (name.isEmpty() || !users)
        return nullptr;
    auto *contact = qobject_cast<KUserAccepted *>(users->userByName(name));
    return contact && contact->type() == UserAccepted ? contact : nullptr;
}

// Returns the name unchanged if it can stand as a single path component, or else an empty string.
// Separators, "." and ".." would lead to another folder, and control characters are refused too.
// Names from contacts and links pass through here before they are joined to the download folder.
QString KNetworkTraffic::plainLocalName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString();
    }
    return name;
}

// Tells whether a path lies strictly below a folder, first by its text and then by what the file
// system resolves. The folder is cleaned but the path is not, so that a "..", "." or doubled
// separator leaves a part that plainLocalName turns down. For the folder /d and the path /d/../x
// the parts are ".." and "x", and the answer is false.
bool KNetworkTraffic::isInsideFolder(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString target = QDir::fromNativeSeparators(path);
    // The separator belongs to the comparison: without it /data2/f would count as being below
    // /data.
    if (base.isEmpty() || !target.startsWith(base + u'/'))
        return false;
    const QStringList parts = target.mid(base.size() + 1).split(u'/');
    for (const QString &part : parts) {
        if (plainLocalName(part).isEmpty() || part.contains(QChar(0)))
            return false;
    }
    // A link on the way may point anywhere: what exists of the path must resolve inside.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // Climbs from the target to the nearest part that is there, as a file about to be written
    // usually is not yet. isSymLink is asked as well because exists() follows links and is false
    // for a dangling one, which must not be climbed past.
    QString existing = target;
    while (existing.size() > base.size() && !QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink())
        existing = existing.left(existing.lastIndexOf(u'/'));
    // Nothing below the folder exists yet, so there is no link on the way that could lead out of
    // it.
    if (existing.size() <= base.size())
        return true;
    // canonicalFilePath gives an empty string for what does not resolve, so a dangling link ends
    // in false here.
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return !canonicalBase.isEmpty() && !resolved.isEmpty() && resolved.startsWith(canonicalBase + u'/');
}

TTrafficOptions KNetworkTraffic::options() const
{
    TTrafficOptions o;
    o.maxUploads = mMaxUploads;
    o.maxUploadsPerUser = mMaxUploadsPerUser;
    o.limitUploadSpeed = mLimitUploadSpeed;
    // The member counts bytes and the options kilobytes; setOptions multiplies by 1024 again.
    o.uploadSpeedLimitKB = qint32(mUploadSpeedLimit / 1024);
    o.limitWhileIdle = mLimitWhileIdle;
    o.maxDownloads = mMaxDownloads;
    o.maxDownloadsPerUser = mMaxDownloadsPerUser;
    o.downloadPath = mDownloadPath;
    o.preAllocate = mPreAllocate;
    o.downloadSound = mDownloadSound;
    return o;
}

// Stores the options as they are given, then takes them into the members within bounds and has
// applyLimits act on them at once. A number stored out of range is brought into it by readSettings
// when it is next loaded.
void KNetworkTraffic::setOptions(const TTrafficOptions &o)
{
    if (QSettings *settings = mNetwork->settings()) {
        settings->beginGroup(QStringLiteral("Traffic"));
        if (o.downloadPath != mDownloadPath)
            settings->setValue(QStringLiteral("TrafficDownloadPath"), o.downloadPath);
        settings->setValue(QStringLiteral("TrafficMaxUploads"), o.maxUploads);
        settings->setValue(QStringLiteral("TrafficMaxUploadsPerUser"), o.maxUploadsPerUser);
        settings->setValue(QStringLiteral("TrafficLimitUploadSpeed"), o.limitUploadSpeed);
        settings->setValue(QStringLiteral("TrafficUploadSpeedLimit"), qint64(o.uploadSpeedLimitKB) * 1024);
        settings->setValue(QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), o.limitWhileIdle);
        settings->setValue(QStringLiteral("TrafficMaxDownloads"), o.maxDownloads);
        settings->setValue(QStringLiteral("TrafficMaxDownloadsPerUser"), o.maxDownloadsPerUser);
        settings->setValue(QStringLiteral("TrafficPreAllocateDownloads"), o.preAllocate);
        settings->setValue(QStringLiteral("TrafficDownloadSound"), o.downloadSound);
        settings->endGroup();
    }
    // The same bounds as when the settings are read.
    mDownloadPath = o.downloadPath;
    mMaxUploads = qBound(0, o.maxUploads, 16);
    mMaxUploadsPerUser = qBound(0, o.maxUploadsPerUser, 16);
    mLimitUploadSpeed = o.limitUploadSpeed;
    // The value is widened to 64 bits before the multiplication, which could overflow 32. An
    // option of 2000 KB gives 2048000 and is cut to 1048576, which is 1024 KB.
    mUploadSpeedLimit = qBound(qint64(0), qint64(o.uploadSpeedLimitKB) * 1024, qint64(1048576));
    mLimitWhileIdle = o.limitWhileIdle;
    mMaxDownloads = qBound(0, o.maxDownloads, 32767);
    mMaxDownloadsPerUser = qBound(0, o.maxDownloadsPerUser, 16);
    mPreAllocate = o.preAllocate;
    mDownloadSound = o.downloadSound;
    applyLimits();
}

// Sends running transfers back to the queue until the limits hold again, walking the active list
// from its end. The counts are asked anew for each item, because a queued item leaves them through
// trafficItemStateChanged. With three active uploads and a new limit of 2, the last is queued, the
// count drops to 2, and the other two run on.
void KNetworkTraffic::applyLimits()
{
    // Works on a copy, as queue() changes mActiveItems during the walk; an item that has left it
    // meanwhile is skipped by the test in the loop.
    const QList<KTrafficItem *> active = mActiveItems.toList();
    for (qsizetype i = active.size() - 1; i >= 0; --i) {
        KTrafficItem *item = active.at(i);
        if (!mActiveItems.contains(item))
            continue;
        if (item->isDownloadSource()) {
            if (mMaxDownloads < activeDownloadCount(nullptr)
                || mMaxDownloadsPerUser < activeDownloadCount(item->user()))
                item->queue();
        } else if (item->isUpload()) {
            if (mMaxUploads < activeUploadCount(nullptr) || mMaxUploadsPerUser < activeUploadCount(item->user()))
                item->queue();
        }
    }
    // A raised limit may also let waiting items start, so a pass is due even when nothing was
    // queued.
    startQueueTimer();
}

// Registers an item under the keys by which messages, the share tree and other methods look it up.
// Paths are stored in lower case, so that look-ups ignore case. An item has to be added before it
// is requeued: the connection made here is what carries its new state to the waiting queue.
void KNetworkTraffic::addTrafficItem(KTrafficItem *item)
{
    emit trafficItemAboutToBeAdded(item);
    connect(item, &KTrafficItem::stateChanged, this, &KNetworkTraffic::trafficItemStateChanged);
    connect(item, &KTrafficItem::modified, this, &KNetworkTraffic::trafficItemModified);
    mItems.insert(item->id(), item);
    switch (item->kind()) {
    case KTrafficItem::DownloadSource:
        mSources.insert(item->filePath().toLower(), static_cast<KTrafficDownloadSource *>(item));
        break;
    case KTrafficItem::DownloadFile: {
        auto *file = static_cast<KTrafficDownloadFile *>(item);
        if (!file->stateFilePath().isEmpty())
            mFileDownloads.insert(file->stateFilePath(), file);
        if (auto *reception = qobject_cast<KTrafficDownloadFileFromUpload *>(file))
            mReceptions.insert(reception);
        break;
    }
    case KTrafficItem::Upload:
        // Several uploads can share one path, such as one file fetched by several contacts, so
        // this index keeps more than one value for a key. A push is indexed a second time, by its
        // remote path, which findUserUpload uses.
        mUploads.insert(item->filePath().toLower(), item);
        if (auto *push = qobject_cast<KTrafficUserUpload *>(item))
            mPushes.insert(push->remotePath().toLower(), push);
        break;
    case KTrafficItem::DownloadDirectory:
        mDirectories.insert(item->filePath().toLower(), static_cast<KTrafficDownloadDirectory *>(item));
        break;
    default: break;
    }
    attachToShare(item, true);
    emit trafficItemAdded(item);
}

// Links a transfer to the shared item that displays it, or undoes the link. The path that leads
// there depends on the kind: sources and folders use the remote path, downloads their local path,
// pushes the path in the contact's folder. Uploads that are no push, and paths that no shared item
// has, are left unlinked.
void KNetworkTraffic::attachToShare(KTrafficItem *item, bool attach)
{
    KSharedItem *shared = nullptr;
    if (item->isDownloadSource() || item->isDownloadDirectory()) {
        shared = KSharedItem::findByPath(item->filePath());
    } else if (item->isDownloadFile()) {
        // A download into one of my shared folders shows on my incomplete file there.
        const QString local = static_cast<KTrafficDownloadFile *>(item)->localPath();
        if (!local.isEmpty())
            shared = KSharedItem::findByLocalPath(QDir::fromNativeSeparators(local));
    } else if (auto *push = qobject_cast<KTrafficUserUpload *>(item)) {
        // The partial file in the contact's folder shows the push.
        shared = KSharedItem::findByPath(push->remotePath());
    }
    if (!shared)
        return;
    if (attach)
        shared->addTrafficItem(item);
    else
        shared->removeTrafficItem(item);
}

// Undoes addTrafficItem without deleting the object. An item that is not registered, or whose id
// now belongs to another one, is left alone, so a second call does nothing. The state signals are
// cut first, because from here on the counts and the queue are put right directly.
void KNetworkTraffic::removeTrafficItem(KTrafficItem *item)
{
    if (!mItems.contains(item->id()) || mItems.value(item->id()) != item)
        return;
    disconnect(item, &KTrafficItem::stateChanged, this, &KNetworkTraffic::trafficItemStateChanged);
    disconnect(item, &KTrafficItem::modified, this, &KNetworkTraffic::trafficItemModified);
    emit trafficItemAboutToBeRemoved(item);
    attachToShare(item, false);
    mItems.remove(item->id());
    switch (item->kind()) {
    case KTrafficItem::DownloadSource: {
        const QString key = item->filePath().toLower();
        // The key may have passed to another item since; that one has to stay findable, so the
        // entry goes only if it is still this item's. The other path indexes below follow the same
        // rule.
        if (mSources.value(key) == item)
            mSources.remove(key);
        break;
    }
    case KTrafficItem::DownloadFile: {
        const QString key = static_cast<KTrafficDownloadFile *>(item)->stateFilePath();
        if (mFileDownloads.value(key) == item)
            mFileDownloads.remove(key);
        if (auto *reception = qobject_cast<KTrafficDownloadFileFromUpload *>(item))
            mReceptions.remove(reception);
        // The list holds bare pointers, so a file must leave it before it is deleted, or the next
        // timer tick would call searchCrc on it.
        mCrcSearchList.removeAll(static_cast<KTrafficDownloadFile *>(item));
        if (mCrcSearchList.isEmpty())
            mCrcSearchTimer.stop();
        break;
    }
    case KTrafficItem::Upload: {
        mUploads.remove(item->filePath().toLower(), item);
        // The item leaves both request tables before a waiting request is let in. A completed or
        // aborted upload already paid for its place in trafficItemStateChanged; paying again here
        // would invite two requests for one place.
        if (const auto owner = mRequestedUploadContact.constFind(item); owner != mRequestedUploadContact.cend()) {
            const qint32 contactId = *owner;
            mRequestedUploadContact.erase(owner);
            auto mine = mRequestedUploads.find(contactId);
            if (mine != mRequestedUploads.end()) {
                mine->removeOne(item);
                if (mine->isEmpty())
                    mRequestedUploads.erase(mine);
            }
            // One that was still to be served leaves room for a request that waits.
            if (item->isActive() || item->isQueued() || item->isWaiting())
                payOwedStart(contactId);
        }
        if (auto *push = qobject_cast<KTrafficUserUpload *>(item)) {
            // The push is looked up by value, because its remotePath need not be the key it was
            // stored under: on completion the path changes, as rekeyCompletedPush shows.
            const QString key = mPushes.key(push);
            if (!key.isNull())
                mPushes.remove(key);
        }
        break;
    }
    case KTrafficItem::DownloadDirectory: {
        const QString key = item->filePath().toLower();
        if (mDirectories.value(key) == item)
            mDirectories.remove(key);
        break;
    }
    default: break;
    }
    // Reached for every kind. The queue, the lanes and the active list hold the bare pointer, so
    // they must let go of it before deleteTrafficItem deletes the object.
    dequeue(item);
    if (mActiveItems.contains(item))
        deactivate(item);
    // This takes the item off the list without emitting shutdownRequested: deleting the last
    // awaited transfer does not start a shutdown.
    if (mShutdownList.contains(item))
        cancelShutdown(item);
    emit trafficItemRemoved(item);
}

// Deletes an item together with what hangs below it: a folder with its files, a file with its
// sources. A source or file that its parent still lists is handed to the parent, which keeps its
// own list right; only items without such a parent are removed and deleted at the end of this
// method.
void KNetworkTraffic::deleteTrafficItem(KTrafficItem *item)
{
    if (item->isDownloadSource()) {
        auto *source = static_cast<KTrafficDownloadSource *>(item);
        if (source->file() && source->file()->sources().contains(source)) {
            source->file()->deleteSource(source);
            return;
        }
    }
    if (item->isDownloadFile()) {
        auto *file = static_cast<KTrafficDownloadFile *>(item);
        // The loop relies on each call taking the source out of the file's list; a source left in
        // it would keep the loop running.
        while (!file->sources().isEmpty())
            deleteTrafficItem(file->sources().first());
        if (KTrafficDownloadDirectory *folder = file->directory(); folder && folder->rowOf(file) >= 0) {
            folder->deleteFile(file);
            return;
        }
    }
    if (item->isDownloadDirectory()) {
        auto *folder = static_cast<KTrafficDownloadDirectory *>(item);
        // From the last: no other file's row moves.
        while (folder->fileCount() > 0)
            deleteTrafficItem(folder->fileAt(folder->fileCount() - 1));
    }
    removeTrafficItem(item);
    // Announced after the indexes have dropped the item but while the object is still whole, so
    // receivers can read it and give up their pointers.
    emit item->aboutToBeDeleted(item);
    delete item;
}

// Collects what runs for one share path, at most two items: a download of it, where a single file
// is preferred to a folder, and a push under the same path. The list is empty when there is
// nothing.
QList<KTrafficItem *> KNetworkTraffic::transfersOfSharePath(const QString &remotePath) const
{
    QList<KTrafficItem *> items;
    if (KTrafficDownloadSource *source = findDownloadSource(remotePath))
        items << source;
    else if (KTrafficDownloadDirectory *folder = findDownloadDirectory(remotePath))
        items << folder;
    if (KTrafficUserUpload *push = findUserUpload(remotePath))
        items << push;
    return items;
}

KTrafficItem *KNetworkTraffic::downloadOfLocalFile(const QString &localPath) const
{
    return fileDownloadByLocalPath(localPath);
}

KTrafficDownloadSource *KNetworkTraffic::findDownloadSource(const QString &remotePath) const
{
    return mSources.value(remotePath.toLower());
}

KTrafficDownloadDirectory *KNetworkTraffic::findDownloadDirectory(const QString &remotePath) const
{
    return mDirectories.value(remotePath.toLower());
}

// Downloads are keyed by their state file, so the path is given native separators and the suffix
// before the look-up. Unlike the share paths, it is compared with its case.
KTrafficDownloadFile *KNetworkTraffic::fileDownloadByLocalPath(const QString &localPath) const
{
    return mFileDownloads.value(QDir::toNativeSeparators(localPath) + QStringLiteral(".downloading.state"));
}

// Gives up when several uploads share the path, since nothing here could tell which one is meant,
// and also when the single one is not a push.
KTrafficUserUpload *KNetworkTraffic::findPush(const QString &path) const
{
    const QList<KTrafficItem *> found = mUploads.values(path.toLower());
    return found.size() == 1 ? qobject_cast<KTrafficUserUpload *>(found.first()) : nullptr;
}

KTrafficUserUpload *KNetworkTraffic::findUserUpload(const QString &remotePath) const
{
    return mPushes.value(remotePath.toLower());
}

// Adds up the sizes of the pushes on their way into one of my folders, so that offers arriving
// together cannot each count on the same free space. With receptions of 30 and 20 bytes for the
// folder the result is 50, or 20 if the first is passed as the exception. Unknown and zero sizes
// add nothing.
qint64 KNetworkTraffic::roomHeldIn(const KSharedFolderMe *folder, const KTrafficDownloadFileFromUpload *except) const
{
    qint64 held = 0;
    for (const KTrafficDownloadFileFromUpload *reception : mReceptions) {
        if (reception != except && reception->holdsRoom() && reception->size() > 0
            && KSharedItem::myFolderByPath(reception->destination()) == folder)
            held += reception->size();
    }
    return held;
}

// A number is taken if its file lies in the push folder or a registered push carries it. Both are
// asked because a file may have no push loaded for it, and a push may have no file.
bool KNetworkTraffic::isPushNumberInUse(qint32 number) const
{
    if (!mPushPath.isEmpty()
        && QFileInfo::exists(QDir(mPushPath).filePath(QString::number(number) + QStringLiteral(".xml"))))
        return true;
    return std::any_of(mPushes.cbegin(), mPushes.cend(),
                       [number](const KTrafficUserUpload *push) { return push->number() == number; });
}

// Moves a push from the name of its partial file to its final name when it completes. By now
// remotePath() gives the final path, so the old key is rebuilt with the state suffix. The shared
// item that displayed the push is changed along with the index. The test of the old state keeps
// this to the moment of completion.
void KNetworkTraffic::rekeyCompletedPush(KTrafficItem *item, qint32 oldState)
{
    auto *push = qobject_cast<KTrafficUserUpload *>(item);
    if (!push || !push->isCompleted() || oldState == KTrafficItem::Completed)
        return;
    const QString partial = push->remotePath() + QStringLiteral(".downloading.state");
    if (KSharedItem *shared = KSharedItem::findByPath(partial))
        shared->removeTrafficItem(push);
    if (mPushes.value(partial.toLower()) == push)
        mPushes.remove(partial.toLower());
    mPushes.insert(push->remotePath().toLower(), push);
    if (KSharedItem *shared = KSharedItem::findByPath(push->remotePath()))
        shared->addTrafficItem(push);
}

// The id is the key in mItems, so the entry is taken out under the old id before the item changes
// it. Messages still addressed to the old id then no longer reach the item.
void KNetworkTraffic::renewItemId(KTrafficItem *item)
{
    if (mItems.value(item->id()) == item)
        mItems.remove(item->id());
    item->renewId();
    mItems.insert(item->id(), item);
}

// Sets the new path between removing the old key and inserting the new one, as the index and the
// source must agree for findDownloadSource and for a later removal.
void KNetworkTraffic::moveSource(KTrafficDownloadSource *source, const QString &path)
{
    const QString old = source->filePath().toLower();
    if (mSources.value(old) == source)
        mSources.remove(old);
    source->setFilePath(path);
    mSources.insert(path.toLower(), source);
}

// A null contact asks for the total. A contact without an entry counts as 0, which fits
// deactivate, where an entry that falls to zero is erased.
int KNetworkTraffic::activeDownloadCount(const KUserAccepted *contact) const
{
    return contact ? mActiveSourcesOf.value(contact->id()) : mActiveSources;
}

int KNetworkTraffic::activeUploadCount(const KUserAccepted *contact) const
{
    return contact ? mActiveUploadsOf.value(contact->id()) : mActiveUploads;
}

bool KNetworkTraffic::canStartAnyDownload() const
{
    return activeDownloadCount(nullptr) < mMaxDownloads;
}

// Both limits must leave room. With 4 downloads in all and 1 for each user, a second file from the
// same contact waits while another contact's may start.
bool KNetworkTraffic::canStartDownload(const KUserAccepted *contact) const
{
    return canStartAnyDownload() && activeDownloadCount(contact) < mMaxDownloadsPerUser;
}

bool KNetworkTraffic::canStartAnyUpload() const
{
    return activeUploadCount(nullptr) < mMaxUploads;
}

bool KNetworkTraffic::canStartUpload(const KUserAccepted *contact) const
{
    return canStartAnyUpload() && activeUploadCount(contact) < mMaxUploadsPerUser;
}

qint64 KNetworkTraffic::takeUploadBudget(qint64 wanted, const KUserAccepted *contact)
{
    const KUserMe *me = mNetwork->me();
    if (contact && contact->address() && me && me->address() && contact->address()->hasMyPublicIp(*me->address()))
        return wanted;
    const KMainServices *app = KMainServices::instance();
    // Without the main services there is no presence to ask, and the user counts as present.
    const bool present = !app || app->isPresent();
    if (!mLimitUploadSpeed || (!present && !mLimitWhileIdle))
        return wanted;
    const qint64 given = qBound<qint64>(0, wanted, mUploadBudget);
    mUploadBudget -= given;
    return given;
}

// Keeps the active list, the counts and the waiting queue in line with an item's state. It
// compares the old state with the new one and acts on the change alone, so a signal that repeats a
// state counts nothing twice.
void KNetworkTraffic::trafficItemStateChanged(KTrafficItem *item, qint32 oldState)
{
    // Has to come first: it moves the push to its final path before anything else looks at the new
    // state.
    rekeyCompletedPush(item, oldState);
    const bool wasActive = (oldState & KTrafficItem::ActiveBit) != 0;
    if (item->isActive() && !wasActive && !mActiveItems.contains(item)) {
        mActiveItems.append(item);
        const qint32 contactId = item->user() ? item->user()->id() : 0;
        // The contact's id is remembered from the start of the activity, so that deactivate lowers
        // the same counter even if the item's user is another one by then.
        mActiveContact.insert(item, contactId);
        if (item->isUpload()) {
            ++mActiveUploads;
            ++mActiveUploadsOf[contactId];
        } else if (item->isDownloadSource()) {
            ++mActiveSources;
            ++mActiveSourcesOf[contactId];
        }
        if (item->isUpload())
            recomputeBlockSize();
    } else if (!item->isActive() && wasActive && mActiveItems.contains(item)) {
        deactivate(item);
    }
    if (item->isDownloadSource() || item->isUpload()) {
        if (item->state() == KTrafficItem::QueuedByMe && oldState != KTrafficItem::QueuedByMe) {
            enqueue(item);
            startQueueTimer();
        } else if (item->state() != KTrafficItem::QueuedByMe && oldState == KTrafficItem::QueuedByMe) {
            dequeue(item);
        }
    }
    // An upload of a contact's request that is over leaves room for one that waits.
    const bool over = item->isCompleted() || item->isAborted();
    const bool wasOver = oldState == KTrafficItem::Completed || oldState == KTrafficItem::Aborted;
    // Acts on the first step into a finished state, so an upload that goes from completed to
    // aborted does not invite a second waiting request.
    if (over && !wasOver) {
        if (const auto owner = mRequestedUploadContact.constFind(item); owner != mRequestedUploadContact.cend())
            payOwedStart(*owner);
    }
}

// Takes an item off the active list and lowers its counters, those of the contact under the id
// noted at activation. The queue timer is then restarted at zero rather than startNextQueuedItem
// being called, so the next start happens from the event loop and not inside the state change of
// this item.
void KNetworkTraffic::deactivate(KTrafficItem *item)
{
    mActiveItems.remove(item);
    const qint32 contactId = mActiveContact.take(item);
    const auto less = [contactId](QHash<qint32, int> &counts) {
        auto it = counts.find(contactId);
        if (it != counts.end() && --*it <= 0)
            counts.erase(it);
    };
    if (item->isUpload()) {
        --mActiveUploads;
        less(mActiveUploadsOf);
    } else if (item->isDownloadSource()) {
        --mActiveSources;
        less(mActiveSourcesOf);
    }
    if (item->isUpload())
        recomputeBlockSize();
    // A freed slot takes the next waiting item at once: a contact's small files one after
    // the other would otherwise wait a timed pass each.
    mQueueTimer.start(0);
}

// Divides 32768 bytes among the active uploads, with at most 8192 for one. Up to four uploads get
// 8192 each, five get 6553, eight get 4096. The lower bound keeps the size from reaching 0.
void KNetworkTraffic::recomputeBlockSize()
{
    mUploadBlockSize = mActiveUploads == 0 ? 8192 : qBound(1, 32768 / mActiveUploads, 8192);
}

// Leaves a running timer alone: restarting it would put off the immediate pass that deactivate
// asks for.
void KNetworkTraffic::startQueueTimer()
{
    if (!mQueueTimer.isActive())
        mQueueTimer.start(QueueRunnerMs);
}

// Puts an item at the end of the waiting queue, or at its front, and files it in its lane under
// the same position. Leaving any old place first means that an item waits in one place at a time,
// so enqueuing it again moves it.
void KNetworkTraffic::enqueue(KTrafficItem *item, bool atFront)
{
    dequeue(item);
    if (atFront)
        mWaitingQueue.prepend(item);
    else
        mWaitingQueue.append(item);
    const qint64 contactId = item->user() ? item->user()->id() : 0;
    // One lane for each contact and direction, so that a contact at its limit does not block the
    // others. Contact 7 has lane 28 for downloads, 29 for uploads and 30 for the rest; an item
    // without a contact falls under contact 0.
    const qint64 lane = contactId * 4 + (item->isDownloadSource() ? 0 : item->isUpload() ? 1 : 2);
    mLaneOf.insert(item, lane);
    mLanes[lane].insert(mWaitingQueue.keyOf(item), item);
}

// The lane entry goes before the queue entry, because its position is read from mWaitingQueue and
// would be unknown afterwards. Empty lanes are erased, which keeps the search in
// startNextQueuedItem short. An item that does not wait is left as it is.
void KNetworkTraffic::dequeue(const KTrafficItem *item)
{
    const auto lane = mLaneOf.constFind(item);
    if (lane != mLaneOf.cend()) {
        auto items = mLanes.find(*lane);
        if (items != mLanes.end()) {
            items->remove(mWaitingQueue.keyOf(item));
            if (items->isEmpty())
                mLanes.erase(items);
        }
        mLaneOf.erase(lane);
    }
    mWaitingQueue.remove(item);
}

// Tells whether the limits allow this item to start now. A push that its contact has not taken up
// yet has the remote id 0 and passes at once, so that it can be offered; once it has an id it
// counts like any other upload.
bool KNetworkTraffic::roomToStart(const KTrafficItem *item) const
{
    if (item->isDownloadSource())
        return canStartDownload(item->user());
    // A push is offered whatever the limits; its data waits for the contact's start.
    if (const auto *push = qobject_cast<const KTrafficUserUpload *>(item); push && push->remoteId() == 0)
        return true;
    if (item->isUpload())
        return canStartUpload(item->user());
    return true;
}

// Starts waiting items in queue order as far as the limits allow. Each round takes the earliest
// item among the open lanes; if there is no room for it, its lane is closed for this pass and the
// search goes on. If items 1 and 2 wait on a busy contact and item 3 on a free one, item 3 starts
// and the others keep their places. When anything is left, the timer is set for another pass.
void KNetworkTraffic::startNextQueuedItem()
{
    if (mWaitingQueue.isEmpty())
        return;
    // A pass yields after QueuePassMs, but never before it has tried a few items: on a
    // loaded machine the first start alone may take that long, and the queue must still
    // move on at every pass.
    constexpr int leastTriedPerPass = 16;
    QElapsedTimer watch;
    watch.start();
    // Lanes whose first item cannot start now: what waits behind it waits for a timed pass.
    QSet<qint64> held;
    int tried = 0;
    while (tried < leastTriedPerPass || watch.elapsed() <= QueuePassMs) {
        // The earliest item in the queue among the lanes still open.
        KTrafficItem *item = nullptr;
        qint64 place = 0;
        qint64 lane = 0;
        // Few lanes: one a contact and direction.
        for (auto it = mLanes.cbegin(); it != mLanes.cend(); ++it) {
            if (it->isEmpty() || held.contains(it.key()))
                continue;
            if (!item || it->firstKey() < place) {
                item = it->first();
                place = it->firstKey();
                lane = it.key();
            }
        }
        if (!item)
            break;
        if (!roomToStart(item)) {
            // Closing the lane is also what ends the loop: without it the same item would be found
            // again on each round.
            held.insert(lane);
            continue;
        }
        ++tried;
        // Taken out before start(), whose state change runs through trafficItemStateChanged and
        // may put the item back into the queue.
        dequeue(item);
        item->start();
        // Gone while starting (deleted), or still waiting: the latter goes round to the back.
        if (mItems.value(item->id()) == item && item->state() == KTrafficItem::QueuedByMe) {
            // An item that still waits goes behind the others, and its lane is closed so that this
            // pass does not try it again.
            enqueue(item);
            held.insert(lane);
        }
    }
    if (!mWaitingQueue.isEmpty())
        mQueueTimer.start(QueueRunnerMs);
}

// The budget is set, not added to: what was left of the last second is lost and cannot build up
// into a burst. It is refilled before the signal, so that receivers that send on it find the new
// amount.
void KNetworkTraffic::startNewSecond()
{
    mUploadBudget = mUploadSpeedLimit;
    emit newSecondStarted();
}

// Runs on each animation tick for the active items. Speeds are brought up to date on every second
// tick, and trafficSpeedChanged goes out when one of the two sums differs from the last. modified
// is emitted on every tick, so that displays of busy items keep moving.
void KNetworkTraffic::animateBusyItems()
{
    ++mAnimationCounter;
    const QList<KTrafficItem *> active = mActiveItems.toList();
    if (mAnimationCounter % 2 == 0) {
        qreal download = 0;
        qreal upload = 0;
        for (KTrafficItem *item : active) {
            item->updateSpeed();
            if (item->speed() <= 0)
                continue;
            if (item->isDownloadSource())
                download += item->speed();
            else if (item->isAnyUpload())
                upload += item->speed();
        }
        if (download != mDownloadSpeed || upload != mUploadSpeed) {
            mDownloadSpeed = download;
            mUploadSpeed = upload;
            emit trafficSpeedChanged(download, upload);
        }
    }
    for (KTrafficItem *item : active)
        emit item->modified(item);
}

// Common end of the single-file downloads: it checks the local name, makes the file item in the
// download folder and queues it. The name comes from a contact or a link, so one that is no plain
// component gives a warning and no download.
void KNetworkTraffic::newDownload(const QString &localName, const QString &sharePath, KUserAccepted *contact,
                                  qint64 size, const QDateTime &date, const QString &password)
{
    const QString name = plainLocalName(localName);
    if (name.isEmpty() || mDownloadPath.isEmpty()) {
        qCWarning(lcTransfers) << "no download made for a path without a plain file name";
        return;
    }
    const QString local = QDir(mDownloadPath).filePath(name);
    KTrafficDownloadFile *file = KTrafficDownloadFile::create(local, sharePath, contact, size, date, password, this);
    file->requeue();
    startQueueTimer();
}

// Starts the download of a file known from a contact's share, with the size, date and password
// found there. Nothing happens if that path is already being downloaded, is not known, is no file,
// or is mine.
void KNetworkTraffic::downloadFile(const QString &sharePath)
{
    if (findDownloadSource(sharePath))
        return;
    KSharedItem *item = KSharedItem::findByPath(sharePath);
    if (!item || !item->isFile() || item->isMine())
        return;
    newDownload(item->name(), sharePath, contactOfPath(sharePath), item->size(),
                static_cast<KSharedFile *>(item)->lastModified(), item->folderPassword());
}

void KNetworkTraffic::downloadFromLink(const QString &sharePath)
{
    if (findDownloadSource(sharePath))
        return;
    if (userNameOfPath(sharePath).isEmpty())
        return;
    newDownload(sharePath.mid(sharePath.lastIndexOf(u'\\') + 1), sharePath, contactOfPath(sharePath), -1, QDateTime(),
                QString());
}

// Makes a folder download and asks the contact for the listing. Null means that nothing was made:
// the path is already being downloaded, is no known folder of a contact, or has a name unfit for a
// local folder.
KTrafficDownloadDirectory *KNetworkTraffic::downloadDirectory(const QString &sharePath)
{
    if (findDownloadSource(sharePath) || findDownloadDirectory(sharePath))
        return nullptr;
    KSharedItem *item = KSharedItem::findByPath(sharePath);
    if (!item || !item->isFolderOrDirectory() || item->isMine())
        return nullptr;
    const QString name = plainLocalName(item->name());
    if (name.isEmpty() || mDownloadPath.isEmpty())
        return nullptr;
    auto *folder = new KTrafficDownloadDirectory(QDir(mDownloadPath).filePath(name), sharePath,
                                                 contactOfPath(sharePath), item->folderPassword(), this);
    // Registered before the listing is requested, so that the answers, which carry the folder's
    // id, find it in mItems.
    addTrafficItem(folder);
    folder->requestListing();
    return folder;
}

// Lets an upload start at once at the cost of a running one. The walk from the end takes the last
// active upload as candidate and replaces it with any of the same contact's, so one of that
// contact's is given up where there is one; this matters because the limit for each user might
// otherwise still hold the item back. If no upload is active, nothing is done.
void KNetworkTraffic::uploadNow(KTrafficItem *item)
{
    KTrafficItem *candidate = nullptr;
    const QList<KTrafficItem *> active = mActiveItems.toList();
    for (qsizetype i = active.size() - 1; i >= 0; --i) {
        KTrafficItem *running = active.at(i);
        if (!running->isUpload())
            continue;
        if (!candidate || running->user() == item->user())
            candidate = running;
    }
    if (!candidate)
        return;
    // Queuing the running one first frees its slot and puts it at the back; the wanted item then
    // goes to the front and is met first by the pass that follows.
    candidate->queue();
    enqueue(item, true);
    startNextQueuedItem();
}

// Makes one push for each file and queues it. The contact is read from the first destination and
// used for the whole list, so a call must not mix the folders of several contacts. If that contact
// is unknown, nothing is pushed.
void KNetworkTraffic::uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password)
{
    if (files.isEmpty())
        return;
    KUserAccepted *contact = contactOfPath(files.first().destination);
    if (!contact)
        return;
    for (const TRequestPasswordFile &file : files) {
        auto *push = new KTrafficUserUpload(0, file.localPath, file.destination, contact, password, this);
        addTrafficItem(push);
        push->requeue();
    }
    startQueueTimer();
}

// Clears the list of what is over. The items are gathered first and deleted afterwards, since a
// deletion changes mItems and may take other items along. Sources are passed over because they go
// with their file.
void KNetworkTraffic::removeFinished()
{
    QList<KTrafficItem *> taken;
    for (KTrafficItem *item : std::as_const(mItems)) {
        if (item->isDownloadSource())
            continue;
        if (item->isCompleted()) {
            taken.append(item);
            continue;
        }
        // Besides the completed ones, items the user did not start go too, provided no other side
        // is attached to them, which a remote id of 0 tells. For a download the ids of its sources
        // count as well.
        if (item->userStarted() || item->isHttpUpload() || item->remoteId() != 0)
            continue;
        if (item->isDownloadFile()) {
            const auto sources = static_cast<KTrafficDownloadFile *>(item)->sources();
            if (std::any_of(sources.cbegin(), sources.cend(), [](const KTrafficItem *s) { return s->remoteId() != 0; }))
                continue;
        }
        taken.append(item);
    }
    for (KTrafficItem *item : reduceSelection(taken))
        deleteTrafficItem(item);
}

// Drops items that go along with another one in the selection, so that callers do not handle them
// twice: a file whose folder is taken, and a source whose file is taken. The three passes run from
// the outside in, as each needs to know what the one before took. A folder selected with its five
// files gives the folder alone.
QList<KTrafficItem *> KNetworkTraffic::reduceSelection(const QList<KTrafficItem *> &items)
{
    QList<KTrafficItem *> result;
    // What is taken, looked up without a walk: a folder's thousands of files are many.
    QSet<const KTrafficItem *> taken;
    for (KTrafficItem *item : items) {
        if (item->isDownloadDirectory()) {
            result.append(item);
            taken.insert(item);
        }
    }
    for (KTrafficItem *item : items) {
        if (item->isDownloadFile() && !taken.contains(static_cast<KTrafficDownloadFile *>(item)->directory())) {
            result.append(item);
            taken.insert(item);
        }
    }
    for (KTrafficItem *item : items) {
        if (item->isDownloadSource()) {
            if (!taken.contains(static_cast<KTrafficDownloadSource *>(item)->file()))
                result.append(item);
        } else if (item->isAnyUpload()) {
            result.append(item);
        }
    }
    return result;
}

// Puts an item among those to be waited for before a shutdown. A null item or one already listed
// is ignored, which also keeps the signal from being connected twice.
void KNetworkTraffic::setShutdownWhenCompleted(KTrafficItem *item)
{
    if (!item || mShutdownList.contains(item))
        return;
    mShutdownList.append(item);
    connect(item, &KTrafficItem::completed, this, &KNetworkTraffic::checkShutdown);
    item->setShutdownWhenCompleted(true);
}

void KNetworkTraffic::cancelShutdown(KTrafficItem *item)
{
    if (!item || !mShutdownList.removeOne(item))
        return;
    disconnect(item, &KTrafficItem::completed, this, &KNetworkTraffic::checkShutdown);
    item->setShutdownWhenCompleted(false);
}

void KNetworkTraffic::cancelAllShutdowns()
{
    while (!mShutdownList.isEmpty())
        cancelShutdown(mShutdownList.first());
}

// Runs when an awaited item completes, and finds out which one through sender(), so it works only
// as a slot. The item is taken off the list first; the shutdown is asked for when it was the last
// one.
void KNetworkTraffic::checkShutdown()
{
    auto *item = qobject_cast<KTrafficItem *>(sender());
    if (!item || !mShutdownList.contains(item))
        return;
    cancelShutdown(item);
    // The windows show the count-down on this signal.
    if (mShutdownList.isEmpty())
        emit shutdownRequested();
}

// Rebuilds the transfers of an earlier run from the state files on disk: first the folder
// downloads, then the single files lying directly in the download folder, then the pushes.
void KNetworkTraffic::restoreTransfers()
{
    const QStringView stateSuffix = u".downloading.state";
    if (!mDownloadPath.isEmpty()) {
        const QDir downloads(mDownloadPath);
        // Each folder below the download folder is one folder download.
        const QStringList folders =
            downloads.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QString &name : folders) {
            const QString folderPath = QDir::toNativeSeparators(downloads.filePath(name));
            QStringList states;
            QDirIterator it(folderPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString state = it.next();
                if (state.endsWith(stateSuffix, Qt::CaseInsensitive))
                    states.append(QDir::toNativeSeparators(state));
            }
            // Sorted, so that the files of a folder come back in the same order whatever order the
            // directory walk gives.
            states.sort();
            // One folder item serves all state files of this directory: the first usable one
            // creates it inside restoreDownload, and it is handed to the next call. A directory
            // without usable state files gets none.
            KTrafficDownloadDirectory *folder = nullptr;
            for (const QString &state : std::as_const(states))
                folder = restoreDownload(state, folderPath, folder);
        }
        const QStringList singles = entriesEndingWith(downloads, stateSuffix, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : singles)
            restoreDownload(QDir::toNativeSeparators(downloads.filePath(name)), QString(), nullptr);
    }
    restorePushes();
    startQueueTimer();
}

// Makes a download from one state file and returns the folder item to use for the next one. An
// empty folderPath means a single file. A record that cannot be read, is already loaded, names no
// user or names myself is skipped, and the folder passed in is returned as it was.
KTrafficDownloadDirectory *KNetworkTraffic::restoreDownload(const QString &statePath, const QString &folderPath,
                                                            KTrafficDownloadDirectory *folder)
{
    const QString localPath = statePath.left(statePath.size() - KTrafficDownloadFile::StateSuffixLength);
    const bool dataExists = QFileInfo::exists(localPath + QStringLiteral(".downloading"));
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly))
        return folder;
    TDownloadState record;
    if (!KTrafficDownloadFile::readStateRecord(&file, &record)) {
        qCDebug(lcTransfers) << "a state file that is no download record stays as it is:" << statePath;
        return folder;
    }
    file.close();
    if (findDownloadSource(record.remotePath) || userNameOfPath(record.remotePath).isEmpty())
        return folder;
    if (const KUserMe *me = mNetwork->me();
        me && userNameOfPath(record.remotePath).compare(me->name(), Qt::CaseInsensitive) == 0)
        return folder;
    KUserAccepted *contact = contactOfPath(record.remotePath);
    // Ranges without their data start over; those past what the data file holds too.
    const qint64 dataSize = dataExists ? QFileInfo(localPath + QStringLiteral(".downloading")).size() : 0;
    // Keeps the ranges that the data file can back. With 1000 bytes on disk, a range from 500 to
    // 1500 is cut to end at 1000, and one from 1200 on is dropped; without a data file none is
    // kept, and the download starts from nothing.
    QMap<qint64, qint64> ranges;
    for (auto it = record.ranges.cbegin(); it != record.ranges.cend(); ++it) {
        if (it.key() < dataSize)
            ranges.insert(it.key(), qMin(it.value(), dataSize));
    }
    KTrafficDownloadFile *download = nullptr;
    if (folderPath.isEmpty()) {
        download = KTrafficDownloadFile::create(localPath, record.remotePath, contact, record.size, record.date,
                                                record.password, this);
    } else {
        if (!folder) {
            // The remote folder is the remote path less as much as the local path is longer.
            const qsizetype extra = localPath.size() - folderPath.size();
            if (extra <= 0 || extra >= record.remotePath.size())
                return folder;
            folder = new KTrafficDownloadDirectory(folderPath, record.remotePath.left(record.remotePath.size() - extra),
                                                   contact, record.password, this);
            addTrafficItem(folder);
        }
        download = KTrafficDownloadFile::create(localPath, record.remotePath, contact, record.size, record.date,
                                                record.password, folder);
    }
    download->setBlocks(ranges);
    download->setCrc(record.crc);
    // An older record holds the password or the legacy form: it is rewritten at once, the
    // password moving to the secret store.
    if (record.legacy || !record.password.isEmpty())
        download->saveStateNow();
    // Comes last, after the ranges and the CRC are in place, because a resumed download goes on
    // from them.
    download->resumeRestored(record.paused);
    return folder;
}

// Lines a file up for its CRC search, once at most. The timer is started by the first entry and
// stopped when the list runs empty, and one file is searched on each tick, so that many downloads
// do not all ask at the same moment.
void KNetworkTraffic::scheduleSearchCrc(KTrafficDownloadFile *file)
{
    if (mCrcSearchList.contains(file))
        return;
    if (mCrcSearchList.isEmpty())
        mCrcSearchTimer.start();
    mCrcSearchList.append(file);
}

void KNetworkTraffic::nextNeedSearchCrc()
{
    // The file leaves the list before it searches, so it may be scheduled again from within
    // searchCrc. The list is tested anew below for that reason.
    if (!mCrcSearchList.isEmpty())
        mCrcSearchList.takeFirst()->searchCrc();
    if (mCrcSearchList.isEmpty())
        mCrcSearchTimer.stop();
}

// Answers a contact that asks for the CRC of one of my files. The path must lead to a file of
// mine, and the access check must return that same item without an error; otherwise the request is
// dropped without a reply.
void KNetworkTraffic::receiveRequestCrc(KUserAccepted *contact, KCnxMsgIn *message)
{
    TTrafficRequestCrc request;
    if (!KTrafficMessages::readRequestCrc(*message, &request))
        return;
    KSharedItem *item = KSharedItem::findByPath(request.path);
    if (!item || !item->isMine() || !item->isFile())
        return;
    // Only a contact that may download the file learns its CRC; in a protected folder the
    // password is the one of its upload of that file.
    QString password;
    const QList<KTrafficItem *> uploads = mUploads.values(request.path.toLower());
    for (const KTrafficItem *upload : uploads) {
        if (upload->user() == contact) {
            password = upload->password();
            break;
        }
    }
    qint32 result = 0;
    if (KSharedItem::findByPathForUser(request.path, contact, 3, password, &result) != item || result != 0)
        return;
    KTrafficCrcRequest::request(request.path, contact, request.fileId);
}

// Sends a contact the listing of one of my folders and then a message that it is complete. A
// refusal goes out as an abort with the requester's folder id.
void KNetworkTraffic::receiveRequestDirectory(KUserAccepted *contact, KCnxMsgIn *message)
{
    TTrafficRequestDirectory request;
    if (!KTrafficMessages::readRequestDirectory(*message, &request))
        return;
    qint32 result = 0;
    KSharedItem *item =
        KSharedItem::findByPathForUser(request.path + QStringLiteral("\\."), contact, 3, request.password, &result);
    if (!item || !item->isFolderOrDirectory()) {
        // The reasons from the access check count only when no item came back; an item that turns
        // out not to be a folder is reported as not found.
        const qint32 reason = !item && result == 3 ? KTrafficItem::AccessDenied
            : !item && result == 2                 ? KTrafficItem::Protected
                                                   : KTrafficItem::FileNotFound;
        sendAbort(contact, request.folderId, reason);
        return;
    }
    // The end goes once the whole tree has, however long the connection takes for it.
    const QPointer<KUserAccepted> to(contact);
    const qint32 folderId = request.folderId;
    const bool queued = item->sendListing(contact, 0, true, [to, folderId] {
        if (!to)
            return;
        KCnxMsgOut out(to);
        KTrafficMessages::writeDirectoryDone(out, folderId);
        to->send(&out, 0);
    });
    // Too many of the contact's listings still going: this one is not read now.
    if (!queued)
        sendAbort(contact, folderId, KTrafficItem::ReadError);
}

// Decides on a file that a contact wants to push into one of my folders. The checks run from the
// cheapest to the one that reserves names on disk, and each refusal sends an abort with its reason
// to the push's id. An accepted offer becomes a reception that is queued like any other download.
void KNetworkTraffic::receiveOfferUpload(KUserAccepted *contact, KCnxMsgIn *message)
{
    TTrafficOfferUpload offer;
    if (!KTrafficMessages::readOfferUpload(*message, &offer))
        return;
    KTrafficDownloadSource *known = findDownloadSource(offer.path);
    if (known && known->user() == contact && !known->userStarted() && !known->isCompleted()) {
        KTrafficDownloadFile *file = known->file();
        // One whose files an abort took away takes its names anew, never over another's.
        auto *reception = qobject_cast<KTrafficDownloadFileFromUpload *>(file);
        if (reception && !reception->reclaimNames()) {
            sendAbort(contact, offer.pushId, KTrafficItem::FileAlreadyExists);
            return;
        }
        // A new id keeps late messages of the earlier attempt from reaching the source. The push's
        // new id and password are then set before requeue, so that the next request carries them.
        renewItemId(known);
        known->setWaiting();
        known->setRemoteId(offer.pushId);
        known->setPassword(offer.password);
        file->setPassword(offer.password);
        file->requeue();
        return;
    }
    // Everything about the destination is checked before anything touches the disk.
    KSharedFolderMe *folder = KSharedItem::myFolderByPath(offer.destination);
    if (!folder) {
        sendAbort(contact, offer.pushId, KTrafficItem::DestinationNotFound);
        return;
    }
    qint32 result = 0;
    if (!KSharedItem::findByPathForUser(offer.destination + QStringLiteral("\\."), contact, 5, offer.password,
                                        &result)) {
        const qint32 reason = result == 2 ? KTrafficItem::Protected
            : result == 3                 ? KTrafficItem::AccessDenied
                                          : KTrafficItem::DestinationNotFound;
        sendAbort(contact, offer.pushId, reason);
        return;
    }
    // The pushes already on their way into the folder hold their room too.
    if (offer.size < 0 || (folder->hasQuota() && folder->size() + roomHeldIn(folder) + offer.size > folder->quota())) {
        sendAbort(contact, offer.pushId,
                  offer.size < 0 ? KTrafficItem::DestinationNotFound : KTrafficItem::QuotaOverflow);
        return;
    }
    const QString target = KTrafficDownloadFileFromUpload::localTarget(offer.destination, offer.path);
    if (target.isEmpty()) {
        qCWarning(lcTransfers) << "a push whose name would leave the folder is refused";
        sendAbort(contact, offer.pushId, KTrafficItem::DestinationNotFound);
        return;
    }
    // Only a contact with full access replaces a file that is there; and no push takes the
    // names of a download that runs there, mine or another push's.
    const QFileInfo existing(target);
    // The order of the three tests matters: claimNames acts on the disk and is reached only when
    // the other two have found nothing against the push.
    if (((existing.exists() || existing.isSymLink()) && folder->accessFor(contact) < 7)
        || fileDownloadByLocalPath(target)
        || KTrafficDownloadFileFromUpload::claimNames(target, offer.size, offer.date)
            == KTrafficDownloadFileFromUpload::Taken) {
        sendAbort(contact, offer.pushId, KTrafficItem::FileAlreadyExists);
        return;
    }
    auto *file = KTrafficDownloadFileFromUpload::create(offer.destination, offer.path, contact, offer.size, offer.date,
                                                        offer.password, this);
    // The source takes the push's id before the file is queued, since its request has to name the
    // push it answers.
    file->sources().first()->setRemoteId(offer.pushId);
    file->requeue();
    startQueueTimer();
}

// Loads the pushes that were still pending from the XML files in the push folder; the file name is
// the push's number. Files that are too large, unreadable or not well formed are passed over and
// stay where they are.
void KNetworkTraffic::restorePushes()
{
    if (mPushPath.isEmpty())
        return;
    const QDir folder(mPushPath);
    const QStringList names = entriesEndingWith(folder, u".xml", QDir::Files);
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        // Bounded: a pending push is a few lines.
        if (file.size() > 65536 || !file.open(QIODevice::ReadOnly))
            continue;
        QDomDocument doc;
        if (!doc.setContent(&file))
            continue;
        // Removes the four characters of ".xml". What is left must read back as exactly the same
        // number: "7" passes, "007" and "+7" do not.
        const QString base = name.chopped(4);
        bool ok = false;
        const qint32 number = base.toInt(&ok);
        // Only the names pushes are written under: "+5.xml" would come back as 5.xml.
        if (!ok || number <= 0 || base != QString::number(number))
            continue;
        const QDomElement root = doc.documentElement();
        const auto text = [&root](const char *tag) { return root.firstChildElement(QLatin1String(tag)).text(); };
        const QString localPath = text("localpath");
        const QString destination = text("destination");
        const QString password = text("password");
        const bool cancelled = text("cancelled").toInt() != 0;
        auto *push = new KTrafficUserUpload(number, localPath, destination, contactOfPath(destination), password, this);
        addTrafficItem(push);
        if (!password.isEmpty()) {
            // Written by an older client in clear.
            push->movePasswordToSecretStore();
            if (cancelled)
                push->abort(KTrafficItem::Paused);
            else
                push->requeue();
            continue;
        }
        // A cancelled push is shown as paused right away, without waiting for the secret store.
        if (cancelled)
            push->abort(KTrafficItem::Paused);
        // The secret arrives through a callback, and the push may have been deleted by then. It is
        // requeued from there and not before, because its offer has to carry the password.
        const QPointer<KTrafficUserUpload> alive(push);
        KSecretStore::instance()->readSecret(push->secretKey(), push, [alive, cancelled](const QString &secret) {
            if (!alive)
                return;
            alive->setPassword(secret);
            if (!cancelled)
                alive->requeue();
        });
    }
}

// Handles a contact's request for a file. Without an upload id the request goes by path and may
// take up an existing upload of that contact; with one it must name an item of that contact. If
// neither gives an upload, the access rules are checked and a new one is made, or the request is
// put off when the contact has too many. In the end the upload itself takes the request.
void KNetworkTraffic::receiveRequestFile(KCnxMsgIn *message, KUserAccepted *contact)
{
    TTrafficRequestFile request;
    if (!KTrafficMessages::readRequestFile(*message, &request))
        return;
    KTrafficItem *item = nullptr;
    if (request.uploadId <= 0) {
        const QList<KTrafficItem *> uploads = mUploads.values(request.path.toLower());
        for (KTrafficItem *upload : uploads) {
            // An upload qualifies if it belongs to this contact, is tied to no download yet and is
            // not complete; one with a remote id already serves another request.
            if (upload->user() == contact && upload->remoteId() == 0 && !upload->isCompleted()) {
                item = upload;
                break;
            }
        }
        if (item) {
            renewItemId(item);
        } else if (KTrafficUserUpload::isTemporaryName(request.path)) {
            // A push's name is asked for by the push's id only.
            sendAbort(contact, request.sourceId, KTrafficItem::Deleted);
            return;
        }
    } else {
        item = mItems.value(request.uploadId);
        // The id alone is not enough: the item must be this contact's and be free or already tied
        // to the same download. Anything else is answered as deleted, which does not reveal
        // whether the id exists.
        if (!item || item->user() != contact || (item->remoteId() != 0 && item->remoteId() != request.sourceId)) {
            sendAbort(contact, request.sourceId, KTrafficItem::Deleted);
            return;
        }
    }
    auto *upload = item && item->isUpload() ? qobject_cast<KTrafficUploadAbstract *>(item) : nullptr;
    if (!upload) {
        // A refusal is answered by the abort alone: nothing stays behind for it.
        if (const qint32 reason = KTrafficUpload::refusalFor(request.path, contact, request.password)) {
            sendAbort(contact, request.sourceId, reason);
            return;
        }
        if (!makeRoomForUpload(contact)) {
            oweStart(contact, request.sourceId);
            return;
        }
        upload = new KTrafficUpload(request.path, contact, this);
        addTrafficItem(upload);
        // Entered in both tables, by contact and by item, as makeRoomForUpload counts with the
        // first and removeTrafficItem finds the contact through the second.
        mRequestedUploads[contact->id()].append(upload);
        mRequestedUploadContact.insert(upload, contact->id());
    }
    upload->request(request.path, request.sourceId, request.password);
}

QList<KTrafficItem *> KNetworkTraffic::requestedUploads(const KUserAccepted *contact) const
{
    return contact ? mRequestedUploads.value(contact->id()) : QList<KTrafficItem *>();
}

QList<qint32> KNetworkTraffic::owedStarts(const KUserAccepted *contact) const
{
    return contact ? mOwedStarts.value(contact->id()).sources : QList<qint32>();
}

// Keeps the uploads made for one contact's requests below a fixed number. At the limit, the
// earliest one that is neither active nor queued is deleted to make a place; false means that all
// of them are still in use.
bool KNetworkTraffic::makeRoomForUpload(KUserAccepted *contact)
{
    // A copy, because deleting the upload takes it out of the original list through
    // removeTrafficItem.
    const QList<KTrafficItem *> mine = mRequestedUploads.value(contact->id());
    if (mine.size() < MaxUploadItemsPerContact)
        return true;
    // The oldest one nobody waits on: completed, aborted, or waiting for its contact.
    const auto over = std::find_if(mine.cbegin(), mine.cend(), [](const KTrafficItem *upload) {
        return !upload->isActive() && !upload->isQueued();
    });
    if (over == mine.cend())
        return false;
    deleteTrafficItem(*over);
    return true;
}

// Notes a request that has no room now and tells the contact that it is queued; payOwedStart takes
// it up once an upload ends. The notes are limited as well, and past the limit the request is
// refused with an abort.
void KNetworkTraffic::oweStart(KUserAccepted *contact, qint32 sourceId)
{
    TOwedStarts &owed = mOwedStarts[contact->id()];
    if (owed.sources.size() >= MaxOwedStartsPerContact) {
        qCWarning(lcTransfers) << "contact" << contact->id() << "has too many requests waiting: one is refused";
        sendAbort(contact, sourceId, KTrafficItem::Deleted);
        return;
    }
    if (!owed.contact) {
        owed.contact = contact;
        // Its downloads ask again when it comes back.
        owed.disconnected = connect(contact, &KUserAccepted::disconnected, this, [this, id = contact->id()] {
            // The entry is taken out of the table before its connection is cut, so the handle is
            // still at hand for the disconnect.
            const TOwedStarts gone = mOwedStarts.take(id);
            disconnect(gone.disconnected);
        });
    }
    owed.sources.append(sourceId);
    // Queued with no upload of mine: a start later tells it to ask again from the first.
    KCnxMsgOut out(contact);
    KTrafficMessages::writeQueued(out, sourceId, 0);
    contact->send(&out, 0);
}

// Invites the contact's longest waiting request to ask again, after one of its uploads has ended.
// One call takes one request off the list, even when the contact is offline and nothing can be
// sent.
void KNetworkTraffic::payOwedStart(qint32 contactId)
{
    const auto owed = mOwedStarts.find(contactId);
    if (owed == mOwedStarts.end())
        return;
    // There is always one to take: oweStart adds a request to each entry it keeps, and the entry
    // is erased below when its last one goes.
    const qint32 sourceId = owed->sources.takeFirst();
    // Copied before the entry may be erased, as it is needed afterwards for sending.
    const QPointer<KUserAccepted> contact = owed->contact;
    if (owed->sources.isEmpty()) {
        disconnect(owed->disconnected);
        mOwedStarts.erase(owed);
    }
    if (!contact || !contact->isConnected())
        return;
    KCnxMsgOut out(contact);
    KTrafficMessages::writeStartFile(out, sourceId, 0);
    contact->send(&out, 0);
}

void KNetworkTraffic::sendAbort(KUserAccepted *contact, qint32 receiverId, qint32 reason)
{
    if (!contact)
        return;
    KCnxMsgOut out(contact);
    KTrafficMessages::writeAbort(out, receiverId, reason);
    contact->send(&out, 0);
}

// Sorts an incoming message by its code. False means that the code lies outside the transfer range
// and is for someone else to handle; true means it is used up, even if it was malformed, unknown
// or without effect. Requests have handlers here, and the remaining known codes go to the item
// whose id the message carries.
bool KNetworkTraffic::dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact)
{
    if (code < 0x400 || code > 0x4FF)
        return false;
    if (!message || !contact)
        return true;
    switch (code) {
    case TrafficRequestCrc: receiveRequestCrc(contact, message); return true;
    case TrafficCrcFound: {
        // Answers come from any contact the download searched, not only from its own.
        qint32 receiverId = 0;
        QString path;
        KTrafficItem *item =
            KTrafficMessages::readReceiverId(*message, &receiverId) ? mItems.value(receiverId) : nullptr;
        if (item && item->isDownloadFile() && KTrafficMessages::readCrcFound(*message, &path))
            static_cast<KTrafficDownloadFile *>(item)->receiveCrcFound(contact, path);
        return true;
    }
    case TrafficRequestFile: receiveRequestFile(message, contact); return true;
    case TrafficSearchCrc: {
        // A contact's download looks for more sources: my folders are searched in turn, a
        // few look-ups of each contact at a time, and only for a size some file of mine has.
        TTrafficSearchCrc request;
        KUserMe *me = mNetwork->me();
        KUserShare *mine = me ? me->share() : nullptr;
        // Past the limit of waiting tasks the search is dropped without an answer, which costs the
        // asking contact a possible source and nothing more.
        if (mine && KTrafficMessages::readSearchCrc(*message, &request) && mine->taskCount() < MaxWaitingShareTasks)
            mine->addCrcLookup(contact, request.fileId, request.size, request.crc);
        return true;
    }
    case TrafficRequestDirectory: receiveRequestDirectory(contact, message); return true;
    case TrafficOfferUpload: receiveOfferUpload(contact, message); return true;
    case TrafficAcceptFile:
    case TrafficQueued:
    case TrafficStartFile:
    case TrafficAbort:
    case TrafficRequestRange:
    case TrafficDataBlock:
    case TrafficDirectoryDone:
    case TrafficCompleted:
    case TrafficCrc: break;
    default: return true;
    }
    qint32 receiverId = 0;
    if (!KTrafficMessages::readReceiverId(*message, &receiverId))
        return true;
    if (receiverId == 0) {
        // Answers to a start owed with no upload of mine: a downloader that cannot start
        // yet asks again by itself; one that no longer wants the file makes room.
        if (code == TrafficAbort)
            payOwedStart(contact->id());
        if (code == TrafficQueued || code == TrafficAbort)
            return true;
    }
    KTrafficItem *item = mItems.value(receiverId);
    // An item hears only its own contact; anyone else is told as if the id were unknown.
    if (item && item->user() == contact) {
        item->onMessage(code, message);
        return true;
    }
    // These three messages name their sender's id, so the other side can be told that its partner
    // is gone. Other codes get no answer; in particular an abort is not met with an abort, which
    // could go back and forth without end.
    if (code == TrafficAcceptFile || code == TrafficQueued || code == TrafficStartFile) {
        qint32 senderId = 0;
        if (KTrafficMessages::readSenderId(*message, &senderId))
            sendAbort(contact, senderId, KTrafficItem::Deleted);
    }
    return true;
}

// Gives the item the next position after the last one handed out. Removing it first makes this a
// move for an item already listed. Both maps must change together: one finds the item by position,
// the other the position by item.
void KNetworkTraffic::TItemOrder::append(KTrafficItem *item)
{
    remove(item);
    mItems.insert(++mBack, item);
    mKeys.insert(item, mBack);
}

// Positions at the front count downwards, so an item can be put first without renumbering the
// others.
void KNetworkTraffic::TItemOrder::prepend(KTrafficItem *item)
{
    remove(item);
    mItems.insert(--mFront, item);
    mKeys.insert(item, mFront);
}

// Finds the position through the item, without a walk over the list. False means that it was not
// listed. The pointer is used as a key and not dereferenced.
bool KNetworkTraffic::TItemOrder::remove(const KTrafficItem *item)
{
    const auto key = mKeys.constFind(item);
    if (key == mKeys.cend())
        return false;
    mItems.remove(*key);
    mKeys.erase(key);
    return true;
}

// The item with the lowest position, or null when the order is empty.
KTrafficItem *KNetworkTraffic::TItemOrder::takeFirst()
{
    if (mItems.isEmpty())
        return nullptr;
    KTrafficItem *item = mItems.first();
    mItems.erase(mItems.begin());
    mKeys.remove(item);
    return item;
}
