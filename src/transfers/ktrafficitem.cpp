/*
 * Keeps the state, contact, speed and user actions that the kinds of transfers have in common.
 * Messages from the contact and actions of the user lead to setState(), which runs the subclass
 * hook and signals the change. mRemoteId names the matching item on the contact's side and is
 * cleared when the item is no longer queued or active. Without a contact, an item watches the
 * contact list and attaches itself when the user named in its path is added. Byte counts go
 * through addBytes() into a sliding window, from which updateSpeed() makes the speed and the
 * remaining time.
 */
#include "transfers/ktrafficitem.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/kthumbnail.h"
#include "core/pngpicture.h"
#include "network/knetwork.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/knetworkserver.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <algorithm>
#include <array>

static void registerTrafficMetaTypes()
{
    qRegisterMetaType<KTrafficItem *>();
}
// Runs as the QCoreApplication is constructed; the registration lets the pointer travel in queued
// signals.
Q_COREAPP_STARTUP_FUNCTION(registerTrafficMetaTypes)

namespace {

// Ids start at 1, which leaves 0 free for mRemoteId to mean that no item of the contact is known.
qint32 gNextId = 1;

KTrafficItem::TOpener &opener()
{
    static KTrafficItem::TOpener o;
    return o;
}

// stateIcon() finds these by position: uploads start at 0 and downloads at 2, the aborted icon
// follows its running one, and 4 is the completed icon. The order must stay.
const std::array<const char *, 5> kStateIcons = {":/traffics/upload", ":/traffics/abortedupload", ":/traffics/download",
                                                 ":/traffics/aborteddownload", ":/traffics/completed"};

} // namespace

// The manager becomes the parent first, since setUser() reaches the contact list through it. The
// path is set before setUser() too, as testAddedUser() compares added users with it.
KTrafficItem::KTrafficItem(TrafficKind kind, bool userStarted, const QString &name, KUserAccepted *user,
                           KNetworkTraffic *manager)
    : KItem(nextId(), manager)
    , mKind(kind)
    , mUserStarted(userStarted)
{
    setObjectName(name);
    setUser(user);
    resetSpeed();
    setHasThumbnail(true);
}

KTrafficItem::~KTrafficItem() = default;

qint32 KTrafficItem::nextId()
{
    return gNextId++;
}

void KTrafficItem::renewId()
{
    setId(nextId());
}

KNetworkTraffic *KTrafficItem::manager() const
{
    return qobject_cast<KNetworkTraffic *>(parent());
}

void KTrafficItem::setShutdownWhenCompleted(bool on)
{
    mShutdownWhenCompleted = on;
    emit actionsChanged(this);
    emit modified(this);
}

// A change runs in a fixed order: state and error are stored, the speed is reset if the item stops
// being active, the hook runs, the remote id is dropped, and then the signals go out, so listeners
// see the finished state. Setting the same state again does nothing, except that an aborted item
// takes over a new reason, without the hook and without stateChanged.
void KTrafficItem::setState(qint32 state, qint32 error)
{
    if (state != mState) {
        const qint32 old = mState;
        mState = state;
        mError = error;
        if ((old & ActiveBit) && !(state & ActiveBit))
            resetSpeed();
        onStateChanged(old);
        // After the hook, so that the hook can still address the contact.
        if (!(state & (QueuedBit | ActiveBit)))
            mRemoteId = 0;
        emit stateChanged(this, old);
        emit actionsChanged(this);
        emit modified(this);
        if (state == Completed)
            emit completed();
        return;
    }
    if (state == Aborted && error != mError) {
        mError = error;
        emit actionsChanged(this);
        emit modified(this);
    }
}

void KTrafficItem::setFilePath(const QString &path)
{
    setObjectName(path);
    emit modified(this);
}

void KTrafficItem::sendToUser(KCnxMsgOut *message)
{
    if (mUser)
        mUser->send(message, 0);
}

// Answers a message that does not fit the current state, so that the contact can learn the real
// one. The id comes from that message, as mRemoteId may already be cleared. In states other than
// these three nothing is sent.
void KTrafficItem::sendStateTo(qint32 peerItemId)
{
    if (!mUser)
        return;
    KCnxMsgOut out(mUser);
    switch (mState) {
    case Aborted: KTrafficMessages::writeAbort(out, peerItemId, mError); break;
    case QueuedByMe: KTrafficMessages::writeQueued(out, peerItemId, id()); break;
    case Completed: KTrafficMessages::writeCompleted(out, peerItemId); break;
    default: return;
    }
    sendToUser(&out);
}

// Works from waiting, from the contact's queue or from an active state; an aborted item is left
// alone. The contact is told only if the id of its item is known.
void KTrafficItem::queue()
{
    if (mState == QueuedByMe)
        return;
    if (mState != WaitingForUser && mState != QueuedByRemote && !isActive())
        return;
    if (mRemoteId != 0 && mUser) {
        KCnxMsgOut out(mUser);
        KTrafficMessages::writeQueued(out, mRemoteId, id());
        sendToUser(&out);
    }
    setState(QueuedByMe);
}

void KTrafficItem::receiveQueued(KCnxMsgIn *message)
{
    qint32 thatId = 0;
    if (!KTrafficMessages::readSenderId(*message, &thatId))
        return;
    // The contact can queue only an item that is active or already in its queue. An item paused in
    // the meantime, for example, answers with its own state and is not revived.
    if (!isActive() && mState != QueuedByRemote) {
        sendStateTo(thatId);
        return;
    }
    mRemoteId = thatId;
    setState(QueuedByRemote);
}

void KTrafficItem::receiveAbort(KCnxMsgIn *message)
{
    qint32 reason = 0;
    if (!KTrafficMessages::readReason(*message, &reason))
        return;
    // ByPeer marks the reason as the contact's, so errorText() can tell its pause from one made
    // here. setAborted() leaves an item that is already paused untouched.
    if (!isCompleted())
        setAborted(reason | ByPeer);
}

void KTrafficItem::onMessage(qint16 code, KCnxMsgIn *message)
{
    if (code == TrafficQueued)
        receiveQueued(message);
    else if (code == TrafficAbort)
        receiveAbort(message);
}

void KTrafficItem::setWaiting()
{
    if (!isCompleted())
        setState(WaitingForUser);
}

// Unlike abort(), this sends nothing to the contact, and it keeps a pause in place.
void KTrafficItem::setAborted(qint32 reason)
{
    if (isCompleted() || isPaused())
        return;
    setState(Aborted, reason);
}

void KTrafficItem::abort(qint32 reason)
{
    if (isCompleted())
        return;
    // The message goes first, because setState() clears the remote id of an aborted item.
    if (mRemoteId != 0 && mUser) {
        KCnxMsgOut out(mUser);
        KTrafficMessages::writeAbort(out, mRemoteId, reason);
        sendToUser(&out);
    }
    setState(Aborted, reason);
}

void KTrafficItem::setUser(KUserAccepted *user)
{
    KUserAccepted *old = mUser;
    // Setting null again is not always a repeat: an ordinary item goes on until the contact list
    // is hooked, which cannot happen while the manager has no network. Web uploads do not wait for
    // a contact and return here.
    if (old == user && (user || mHookedUserAdded || mKind == HttpUpload))
        return;
    if (old)
        disconnect(old, nullptr, this, nullptr);
    hookUserAdded(false);
    mUser = user;
    if (user) {
        connect(user, &KUserAccepted::connected, this, &KTrafficItem::userConnected);
        connect(user, &KUserAccepted::disconnected, this, &KTrafficItem::userDisconnected);
        connect(user, &KUser::userAboutToBeDeleted, this, &KTrafficItem::clearUser);
    } else if (mKind != HttpUpload) {
        hookUserAdded(true);
    }
    if (old != user)
        emit modified(this);
}

void KTrafficItem::hookUserAdded(bool on)
{
    KNetworkTraffic *traffic = manager();
    KUserList *users = traffic && traffic->network() ? traffic->network()->users() : nullptr;
    if (!users) {
        mHookedUserAdded = false;
        return;
    }
    // The unique connection keeps repeated hooking from running testAddedUser() twice for one
    // added user.
    if (on)
        connect(users, &KUserList::userAdded, this, &KTrafficItem::testAddedUser, Qt::UniqueConnection);
    else
        disconnect(users, &KUserList::userAdded, this, &KTrafficItem::testAddedUser);
    mHookedUserAdded = on;
}

void KTrafficItem::clearUser()
{
    setUser(nullptr);
}

void KTrafficItem::testAddedUser(KUser *user)
{
    auto *contact = qobject_cast<KUserAccepted *>(user);
    if (!contact || contact->type() != UserAccepted)
        return;
    // The contact is found by the user name in the path, without regard to case; setUser() then
    // removes the hook.
    if (KNetworkTraffic::userNameOfPath(filePath()).compare(contact->name(), Qt::CaseInsensitive) != 0)
        return;
    setUser(contact);
}

void KTrafficItem::emit_modified()
{
    emit modified(this);
}

QIcon KTrafficItem::icon() const
{
    return KSharedFile::iconForFileName(fileName());
}

QString KTrafficItem::filePath() const
{
    return objectName();
}

QVariant KTrafficItem::data(int role) const
{
    if (role == DescriptionRole)
        return KSharedFile::typeTextForFileName(fileName());
    return KItem::data(role);
}

KThumbnail *KTrafficItem::createThumbnail()
{
    const int mode = mKind == DownloadDirectory ? 2 : 1;
    // An upload names one of my files: made from it as its shared item would be.
    const KSharedItem *mine = KSharedItem::findByPath(filePath());
    if (mine && qobject_cast<KUserMe *>(mine->owner()))
        return new KThumbnail(mode, filePath(), QString(), mine->thumbnailFile());
    return new KThumbnail(mode, filePath(), password());
}

QColor KTrafficItem::stateColor() const
{
    if (isCompleted())
        return QColor(Qt::green);
    return isAnyUpload() ? QColor(Qt::red) : QColor(Qt::blue);
}

QString KTrafficItem::fileName() const
{
    const QString path = filePath();
    return path.mid(path.lastIndexOf(u'\\') + 1);
}

QString KTrafficItem::userName() const
{
    if (mUser)
        return mUser->title();
    const QString path = filePath();
    const QString name = KNetworkTraffic::userNameOfPath(path);
    if (name.isEmpty())
        return tr("User deleted");
    return name.left(1).toUpper() + name.mid(1);
}

QString KTrafficItem::stateText() const
{
    return stateTextFor(mUser, mState, mError);
}

QString KTrafficItem::stateTextFor(const KUserAccepted *user, qint32 state, qint32 error)
{
    switch (state) {
    case Completed: return tr("Completed");
    case WaitingForUser:
        if (!user)
            return tr("User out of your private network");
        return user->isConnected() ? tr("Queued by %1").arg(user->title()) : tr("Offline user");
    case Aborted: {
        const qint32 plain = error & ~ByPeer;
        if (plain == Paused)
            return errorText(user, error);
        if (error == 0)
            return tr("Aborted");
        return tr("Aborted (%1)").arg(errorText(user, error));
    }
    case QueuedByMe: return tr("Queued by me");
    case QueuedByRemote: return tr("Queued by %1").arg(user ? user->title() : tr("remote"));
    case Requesting: return tr("Requesting...");
    case Preparing: return tr("Preparing...");
    case Uploading: return tr("Uploading...");
    case Downloading: return tr("Downloading...");
    default: return QString();
    }
}

QString KTrafficItem::errorText(const KUserAccepted *user, qint32 error)
{
    switch (error & ~ByPeer) {
    case NoError: return QString();
    case FileNotFound: return tr("File not found");
    case FileModified: return tr("File modified");
    case FileAlreadyExists: return tr("File already exists");
    case ReadError: return tr("Read error");
    case WriteError: return tr("Write error");
    case Protected: return tr("Protected");
    case Deleted: return tr("Deleted");
    case UnknownUser: return tr("Unknown user");
    case DestinationNotFound: return tr("Destination folder not found");
    case AccessDenied: return tr("Access denied");
    case QuotaOverflow: return tr("Quota overflow");
    case DiskFull: return tr("Disk full");
    case Paused:
        if (!(error & ByPeer))
            return tr("Paused by me");
        return user ? tr("Paused by %1").arg(user->title()) : tr("Paused");
    default: return tr("Unknown error");
    }
}

double KTrafficItem::progress() const
{
    const qint64 total = size();
    // A negative size is unknown and shows no progress. An empty file counts as done, which also
    // avoids a division by zero.
    if (total < 0)
        return 0.0;
    if (total == 0)
        return 1.0;
    return double(doneBytes()) / double(total);
}

QString KTrafficItem::sizeText() const
{
    // A source may deliver just a share of the file, so its bytes are not set against the file's
    // size.
    if (isDownloadSource())
        return KTranslator::formatSize(doneBytes());
    return KTranslator::formatSizeProgress(doneBytes(), size());
}

QString KTrafficItem::speedText() const
{
    return isActive() ? KTranslator::formatSpeed(mSpeed) : QString();
}

QString KTrafficItem::remainingTimeText() const
{
    if (isDownloadSource() || !isActive())
        return QString();
    // Before the first measure, or stalled: no end can be told, and 00:00:00 would claim one.
    if (mRemainingTime < 0)
        return tr("Unknown");
    return KTranslator::formatDuration(mRemainingTime);
}

QIcon KTrafficItem::stateIcon() const
{
    if (isCompleted())
        return pngIcon(QLatin1String(kStateIcons[4]));
    // An aborted download takes 2 + 1 = 3, the aborted download icon; one that waits or is queued
    // takes 2 and does not blink.
    const int base = isAnyUpload() ? 0 : 2;
    if (!isActive())
        return pngIcon(QLatin1String(kStateIcons[size_t(isAborted() ? base + 1 : base)]));
    const KNetworkTraffic *traffic = manager();
    // Running transfers blink with the manager's half-second tick.
    if (traffic && traffic->animationCounter() % 2 == 0)
        return QIcon();
    return pngIcon(QLatin1String(kStateIcons[size_t(base)]));
}

// Gives 2 for AVI, DivX and MKV, 1 for other video and audio, and 0 when there is nothing to play.
// The file must have some data or be downloading. Without a MIME type, only the mkv and divx
// endings are recognised.
int KTrafficItem::previewType() const
{
    if (isCompleted() || (mKind != DownloadFile && mKind != DownloadSource))
        return 0;
    const KTrafficItem *file = previewFile();
    if (!file || (file->doneBytes() <= 0 && file->state() != Downloading))
        return 0;
    QString type = file->mimeType();
    // The names the system's table gives for the formats the video window plays.
    if (type == QLatin1String("video/x-msvideo"))
        type = QStringLiteral("video/avi");
    else if (type == QLatin1String("video/x-matroska"))
        type = QStringLiteral("video/mkv");
    if (type.isEmpty()) {
        const QString path = file->filePath();
        const int dot = path.lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
        if (ext == QLatin1String("mkv") || ext == QLatin1String("divx"))
            type = QLatin1String("video/") + ext;
    }
    if (type == QLatin1String("video/avi") || type == QLatin1String("video/divx") || type == QLatin1String("video/mkv"))
        return 2;
    if (type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/")))
        return 1;
    return 0;
}

QList<qint32> KTrafficItem::actions() const
{
    QList<qint32> ids;
    const bool upload = isAnyUpload();
    if (mUserStarted && !isPaused() && !isCompleted())
        ids << (upload ? ActionPauseUpload : ActionPauseDownload);
    if (mUserStarted && isAborted())
        ids << (upload ? ActionResumeUpload : ActionResumeDownload);
    // Audio and video that are still arriving play in a player through the media server.
    if (mUserStarted && previewType() > 0)
        ids << ActionPlayDownload;
    if (!isCompleted() && !isHttpUpload()) {
        // shutdownTarget() is not const, hence the cast. A download source hands over its file
        // here, so both offer the same shutdown action.
        const KTrafficItem *target = const_cast<KTrafficItem *>(this)->shutdownTarget();
        ids << (target && target->shutdownWhenCompleted() ? ActionCancelShutdown : ActionShutdownWhenCompleted);
    }
    if (mKind == Upload && mState == QueuedByMe)
        ids << ActionUploadNow;
    if (mUserStarted && !isCompleted())
        ids << (upload ? ActionDeleteUpload : ActionDeleteDownload);
    if (mUserStarted
        && ((isCompleted() && (mKind == DownloadFile || mKind == DownloadSource)) || mKind == DownloadDirectory))
        ids << ActionOpenWithShell;
    return ids;
}

bool KTrafficItem::execAction(int id, QWidget *view)
{
    Q_UNUSED(view);
    // The offer is worked out anew, as the state may have changed since the action was shown;
    // false means that nothing was done.
    if (!actions().contains(id))
        return false;
    KNetworkTraffic *traffic = manager();
    switch (id) {
    case ActionOpenWithShell: {
        const QString path = QDir::toNativeSeparators(localOpenPath());
        if (path.isEmpty())
            break;
        if (opener())
            opener()(path);
        else
            KLinkOpener::openLocal(path);
        break;
    }
    case ActionPauseUpload:
    case ActionPauseDownload: abort(Paused); break;
    case ActionResumeUpload:
    case ActionResumeDownload:
        // queue() does not take an item out of Aborted, so it must be waiting before requeue()
        // tries to queue it.
        setWaiting();
        requeue();
        break;
    case ActionDeleteUpload:
    case ActionDeleteDownload: deleteByUser(); break;
    case ActionPlayDownload: {
        KNetworkServer *server = traffic && traffic->network() ? traffic->network()->server() : nullptr;
        if (KMediaService *media = server ? server->mediaServer() : nullptr)
            media->playTraffic(this);
        break;
    }
    case ActionUploadNow:
        if (traffic)
            traffic->uploadNow(this);
        break;
    case ActionShutdownWhenCompleted:
        if (traffic)
            traffic->setShutdownWhenCompleted(shutdownTarget());
        break;
    case ActionCancelShutdown:
        if (traffic)
            traffic->cancelShutdown(shutdownTarget());
        break;
    default: break;
    }
    return true;
}

void KTrafficItem::setOpener(const TOpener &o)
{
    opener() = o;
}

void KTrafficItem::resetSpeed()
{
    // One open sample must always exist, because addBytes() adds to the last one. The -1 values
    // below mean not measured yet.
    mSamples = {0};
    mWindowBytes = 0;
    mSpeed = -1.0;
    mRemainingTime = -1;
}

// mWindowBytes is kept equal to the sum of the samples, so updateSpeed() needs no loop; both must
// change together.
void KTrafficItem::addBytes(qint64 bytes)
{
    mSamples.last() += bytes;
    mWindowBytes += bytes;
}

// Closes the current sample and opens the next; the arithmetic takes one call as one second. At
// most 15 samples are averaged, and the first result comes at the third call after a reset.
// Samples of 102400, 204800 and 307200 bytes make 614400 / 3 / 1024 = 200 KB per second, and with
// 2048000 bytes left the remaining time is 10 seconds.
void KTrafficItem::updateSpeed()
{
    if (mSamples.size() > 15)
        mWindowBytes -= mSamples.takeFirst();
    if (mSamples.size() > 2) {
        const double d = double(mWindowBytes) / double(mSamples.size()) / 1024.0;
        // A change below 5 percent keeps the shown speed and just counts the time down. At 200, a
        // new 209 is ignored and 10 seconds become 9, while 210 is taken over. A speed of 0 cannot
        // pass this test, so a stalled item is measured anew at each call.
        if (mSpeed >= 0 && qAbs(d - mSpeed) < mSpeed / 20) {
            if (mRemainingTime > 0)
                --mRemainingTime;
        } else {
            mSpeed = d;
            const qint64 left = size() - doneBytes();
            mRemainingTime = mSpeed > 0 ? qint32(double(left) / (mSpeed * 1024.0)) : -1;
        }
    }
    mSamples.append(0);
}

// Derives the state of an item made of parts. A single part is copied with its error, and a state
// common to the parts is taken over. Otherwise Downloading wins, then Requesting and the two
// queues, then Aborted, and what is left counts as waiting. Without parts the state stays as it
// is.
void KTrafficItem::setStateFromParts(const QList<const KTrafficItem *> &parts)
{
    if (parts.isEmpty())
        return;
    if (parts.size() == 1) {
        const KTrafficItem *only = parts.first();
        setState(only->state(), only->isAborted() ? only->error() : NoError);
        return;
    }
    const qint32 first = parts.first()->state();
    const bool same =
        std::all_of(parts.cbegin(), parts.cend(), [first](const KTrafficItem *p) { return p->state() == first; });
    // Parts that are all aborted go on, since their reasons may still differ.
    if (same && first != Aborted) {
        setState(first);
        return;
    }
    const auto any = [&parts](qint32 st) {
        return std::any_of(parts.cbegin(), parts.cend(), [st](const KTrafficItem *p) { return p->state() == st; });
    };
    for (qint32 st : {qint32(Downloading), qint32(Requesting), qint32(QueuedByRemote), qint32(QueuedByMe)}) {
        if (any(st)) {
            setState(st);
            return;
        }
    }
    if (any(Aborted)) {
        // Here -1 means that no reason was seen yet. A reason survives only if all parts are
        // aborted with that same one: FileNotFound twice gives FileNotFound, while FileNotFound
        // next to ReadError, or next to a part that is not aborted, gives 0, shown as plain
        // Aborted.
        qint32 reason = -1;
        for (const KTrafficItem *p : parts) {
            if (!p->isAborted() || (reason != -1 && reason != p->error())) {
                reason = 0;
                break;
            }
            reason = p->error();
        }
        setState(Aborted, qMax(0, reason));
        return;
    }
    setState(WaitingForUser);
}
