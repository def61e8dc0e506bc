/*
 * Carries out a push as an offer followed by an ordinary upload. start sends the offer with the
 * file's current size and date; the contact's request then brings a remote id, and request either
 * accepts it or queues the push when no upload may start. The push number links the temporary
 * name, the pending XML file and the key in the secret store, so it has to stay the same for the
 * life of the push. State changes keep the XML file up to date and remove it on completion.
 */
#include "transfers/ktrafficuserupload.h"

#include "core/kitemroles.h"
#include "core/klog.h"
#include "core/ktranslator.h"
#include "core/kthumbnail.h"
#include "network/kcurrentnetwork.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/ksecretstore.h"
#include "shares/ksharedfile.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace {

// Shared by all pushes. Each constructor sets it to one past its own number, so it follows the
// last push made and not the highest: restoring 7 and then 3 leaves it at 4.
qint32 gNextUploadNumber = 1;

const QLatin1String kTemporaryPrefix("^^Upload");
const QLatin1String kPartialSuffix(".downloading.state");

// Paths are built by adding a backslash and a name, so one left at the end would be doubled.
QString destinationWithoutEnd(QString destination)
{
    while (destination.endsWith(u'\\'))
        destination.chop(1);
    return destination;
}

// Works character by character, so the ampersand of a replacement is not escaped a second time:
// R&D becomes R&amp;D.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

// Leaves the counter alone on purpose: the constructor calls this twice, once for the name given
// to the base class and once for mNumber, and both calls must give the same number. The counter
// moves on in the constructor's body.
qint32 KTrafficUserUpload::takeNumber(qint32 number, KNetworkTraffic *manager)
{
    if (number > 0)
        return number;
    number = qMax(gNextUploadNumber, 1);
    // A restore out of order can leave the counter on a number still in use.
    while (manager && manager->isPushNumberInUse(number))
        number = number == std::numeric_limits<qint32>::max() ? 1 : number + 1;
    return number;
}

QString KTrafficUserUpload::temporaryName(qint32 number, const QString &destination, const QString &localPath)
{
    // The search starts at 2 to skip the two leading backslashes of a share path. Number 26 with
    // destination \\bob\docs and file x.txt gives \\bob\^^Upload0000001a\x.txt. If no further
    // backslash follows, indexOf gives -1 and left returns the whole destination.
    const QString user = destination.left(destination.indexOf(u'\\', 2));
    const QString name = QFileInfo(QDir::fromNativeSeparators(localPath)).fileName();
    return user + u'\\' + kTemporaryPrefix + QStringLiteral("%1").arg(quint32(number), 8, 16, QLatin1Char('0')) + u'\\'
        + name;
}

bool KTrafficUserUpload::isTemporaryName(const QString &path)
{
    const qsizetype at = path.indexOf(u'\\', 2);
    return at >= 0 && QStringView(path).mid(at + 1).startsWith(kTemporaryPrefix);
}

qint32 KTrafficUserUpload::nextNumber()
{
    return gNextUploadNumber;
}

KTrafficUserUpload::KTrafficUserUpload(qint32 number, const QString &localPath, const QString &destination,
                                       KUserAccepted *contact, const QString &password, KNetworkTraffic *manager)
    : KTrafficUploadAbstract(true,
                             temporaryName(takeNumber(number, manager), destinationWithoutEnd(destination), localPath),
                             contact, manager)
    , mNumber(takeNumber(number, manager))
    , mDestination(destinationWithoutEnd(destination))
{
    const QString name = QFileInfo(QDir::fromNativeSeparators(localPath)).fileName();
    // The remote path carries the suffix of an unfinished download until onStateChanged cuts it
    // off at completion.
    mRemotePath = mDestination + u'\\' + name + kPartialSuffix;
    setFileName(QDir::fromNativeSeparators(localPath));
    // A file missing now is offered as empty; its first range request then fails to read.
    setSize(0);
    readLocalFile();
    setPassword(password);
    setHasThumbnail(KSharedFile::isImageFile(name));
    gNextUploadNumber = mNumber == std::numeric_limits<qint32>::max() ? 1 : mNumber + 1;
    // A restored push comes with its own number and is not written again here; its password is
    // handed in by the caller.
    if (number == 0) {
        if (!password.isEmpty())
            KSecretStore::instance()->writeSecret(secretKey(), password);
        save();
    }
}

KTrafficUserUpload::~KTrafficUserUpload() = default;

// When the file is gone, size and date keep their last values, which is why the constructor sets
// the size to 0 before calling this.
void KTrafficUserUpload::readLocalFile()
{
    const QFileInfo info(localFilePath());
    if (!info.exists())
        return;
    setSize(info.size());
    setDate(info.lastModified().toUTC());
}

QString KTrafficUserUpload::localPath() const
{
    return QDir::toNativeSeparators(localFilePath());
}

// Empty without a manager or an uploads folder; save and removeFile then leave the disk alone.
QString KTrafficUserUpload::pushFilePath() const
{
    KNetworkTraffic *traffic = manager();
    if (!traffic || traffic->uploadsPath().isEmpty())
        return QString();
    return QDir(traffic->uploadsPath()).filePath(QString::number(mNumber) + QStringLiteral(".xml"));
}

QString KTrafficUserUpload::secretKeyFor(qint32 number)
{
    // Kept per signed-in user, as that user's settings are.
    return KCurrentNetwork::settingsKey(QStringLiteral("Uploads/") + QString::number(number));
}

QString KTrafficUserUpload::secretKey() const
{
    return secretKeyFor(mNumber);
}

void KTrafficUserUpload::save() const
{
    const QString path = pushFilePath();
    if (path.isEmpty())
        return;
    // The folder tells which files the user pushes to whom: the user's alone.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userupload>\n");
    xml += QStringLiteral("  <localpath>") + escaped(localPath()) + QStringLiteral("</localpath>\n");
    // The password is in the secret store; the element stays for older readers.
    xml += QStringLiteral("  <password>") + (mPasswordInFile ? escaped(password()) : QString())
        + QStringLiteral("</password>\n");
    xml += QStringLiteral("  <destination>") + escaped(mDestination) + QStringLiteral("</destination>\n");
    xml += QStringLiteral("  <cancelled>") + QLatin1String(isPaused() ? "1" : "0") + QStringLiteral("</cancelled>\n");
    xml += QStringLiteral("</userupload>\n");
    // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves the
    // previous pending file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcTransfers) << "pending push not written:" << file.errorString();
        return;
    }
    file.write(xml.toUtf8());
    if (!file.commit())
        qCWarning(lcTransfers) << "pending push not written:" << file.errorString();
    else
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void KTrafficUserUpload::removeFile() const
{
    const QString path = pushFilePath();
    if (!path.isEmpty())
        QFile::remove(path);
    // Done even when there is no file path, as the key depends on the number and not on the
    // folder.
    KSecretStore::instance()->removeSecret(secretKey());
}

void KTrafficUserUpload::movePasswordToSecretStore()
{
    if (password().isEmpty())
        return;
    // Set before the store is asked, so that a save made while the answer is outstanding still
    // writes the password and does not lose it.
    mPasswordInFile = true;
    // The push can be deleted before the store answers; the pointer is null by then and the
    // callback does nothing.
    const QPointer<KTrafficUserUpload> alive(this);
    KSecretStore::instance()->saveSecret(secretKey(), password(), this, [alive](bool saved, const QString &) {
        if (!saved || !alive)
            return;
        alive->mPasswordInFile = false;
        alive->save();
    });
}

QVariant KTrafficUserUpload::data(int role) const
{
    if (role == LocationTextRole)
        return KTranslator::formatLocation(mRemotePath);
    return KTrafficUploadAbstract::data(role);
}

QString KTrafficUserUpload::thumbnailKey() const
{
    return QStringLiteral("*") + localPath();
}

KThumbnail *KTrafficUserUpload::createThumbnail()
{
    return new KThumbnail(1, thumbnailKey(), QString(), localPath());
}

// Without a connection nothing happens here; onUserConnected queues the push once the contact is
// back.
void KTrafficUserUpload::requeue()
{
    if (user() && user()->isConnected())
        queue();
}

bool KTrafficUserUpload::start()
{
    KNetworkTraffic *traffic = manager();
    // A first offer has no remote id and needs no free upload slot, as it moves no file data. Once
    // the contact has asked for the file, the manager's limit applies.
    if (remoteId() != 0 && (!traffic || !traffic->canStartUpload(user())))
        return false;
    // The file may have changed since the push was made or last offered, and the offer has to
    // carry its present size and date.
    readLocalFile();
    if (user()) {
        TTrafficOfferUpload offer;
        offer.pushId = id();
        offer.path = filePath();
        offer.size = size();
        offer.date = date();
        offer.destination = mDestination;
        offer.password = password();
        KCnxMsgOut out(user());
        KTrafficMessages::writeOfferUpload(out, offer);
        sendToUser(&out);
    }
    setState(Preparing);
    return true;
}

// The path is not needed, since the constructor fixed the local file. The remote id is set before
// the slot check, so it is kept when the push is only queued; start then sees that the contact has
// already asked.
void KTrafficUserUpload::request(const QString &path, qint32 remoteId, const QString &password)
{
    Q_UNUSED(path);
    Q_UNUSED(password);
    setWaiting();
    setRemoteId(remoteId);
    KNetworkTraffic *traffic = manager();
    if (!traffic || !traffic->canStartUpload(user())) {
        queue();
        return;
    }
    sendAccept();
}

void KTrafficUserUpload::onStateChanged(qint32 oldState)
{
    KTrafficUploadAbstract::onStateChanged(oldState);
    if (state() == Completed) {
        removeFile();
        if (mRemotePath.endsWith(kPartialSuffix))
            mRemotePath.chop(kPartialSuffix.size());
    } else if (isPaused() || oldState == Aborted) {
        // Brings the file's cancelled element in line with isPaused, both on entering a paused
        // state and on leaving Aborted.
        save();
    }
}

void KTrafficUserUpload::deleteByUser()
{
    removeFile();
    abort(Deleted);
    // Comes last: nothing of this object is used after the manager has been told to delete it.
    if (KNetworkTraffic *traffic = manager())
        traffic->deleteTrafficItem(this);
}
