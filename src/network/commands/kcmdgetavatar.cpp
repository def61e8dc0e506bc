/*
 * Gets an avatar from the cache folder or the server and keeps the result for the requester. The
 * starting methods set the wanted values and parameters before the command is queued; run() then
 * works on the command's thread, trying readCache() first and otherwise posting the request and
 * reading the answer. The picture bytes are guarded by a mutex, the other results are not. For
 * requests by object, shouldFetch() and outcome() share the wanted pair, the mismatch count and
 * the retry time.
 */
#include "network/commands/kcmdgetavatar.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kobject.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A longer format name is replaced by an empty one; the picture itself is still taken.
constexpr qsizetype maxFormatLength = 16;

qint64 nowMs()
{
    return KClock::nowUtc().toMSecsSinceEpoch();
}

QString avatarChildText(const QDomElement &root, const char *tag)
{
    return root.firstChildElement(QLatin1String(tag)).text();
}

// The picture of an answer or a cache file; false when it is beyond the bound.
bool decodePicture(const QDomElement &root, QByteArray *format, QByteArray *data)
{
    const QString text = avatarChildText(root, "data");
    // Base64 takes four characters for three bytes: the text alone tells the size.
    if (text.size() / 4 * 3 > KCmdGetAvatar::MaxPictureBytes + 3)
        return false;
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // The estimate above is loose: 1048576 bytes fill 1398104 characters with padding, which it
    // counts as 1048578. The decoded size settles it.
    if (bytes.size() > KCmdGetAvatar::MaxPictureBytes)
        return false;
    const QString name = avatarChildText(root, "format");
    *format = name.size() <= maxFormatLength ? name.toLatin1() : QByteArray();
    *data = bytes;
    return true;
}

} // namespace

KCmdGetAvatar::KCmdGetAvatar()
    : KServerCommand(true)
{ }

KCmdGetAvatar::~KCmdGetAvatar()
{
    // The thread reads this object's fields: it ends before they go.
    abort(false);
    wait();
}

QByteArray KCmdGetAvatar::data() const
{
    QMutexLocker lock(&mPictureLock);
    return mData;
}

QByteArray KCmdGetAvatar::format() const
{
    QMutexLocker lock(&mPictureLock);
    return mFormat;
}

// Format and data are replaced under one lock. Readers get their own copies, which stay valid when
// the next result arrives.
void KCmdGetAvatar::setPicture(const QByteArray &format, const QByteArray &data)
{
    QMutexLocker lock(&mPictureLock);
    mFormat = format;
    mData = data;
}

QString KCmdGetAvatar::cacheFolder()
{
    const KMainServices *app = KMainServices::instance();
    const QString data =
        app ? app->dataLocation() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data + QLatin1String("/avatars");
}

// The folder is worked out here so that the command's thread only reads the field. A version of -1
// means that none is known, which makes run() skip the cache.
void KCmdGetAvatar::prepare(qint32 id, const QString &kindName, qint32 version)
{
    KServerCommand::reset();
    mId = id;
    mKindName = kindName;
    mVersion = version;
    mFolder = cacheFolder();
    addParam(QStringLiteral("accept"), QStringLiteral("XML"));
    addParam(QStringLiteral("type"), kindName);
}

void KCmdGetAvatar::getAvatar(KObject *object, qint32 gender)
{
    if (!object)
        return;
    const qint32 version = object->avatarVersion();
    if (!mByObject || version != mWantedVersion || gender != mWantedGender) {
        // Another picture is wanted: what went wrong with the last one no longer counts.
        mMismatches = 0;
        mRetryDelayMs = 0;
        mRetryAtMs = 0;
    }
    mByObject = true;
    mWantedVersion = version;
    mWantedGender = gender;
    mGender = gender;
    prepare(object->id(), KObject::kindName(object->kind()), version);
    addParam(QStringLiteral("id"), QString::number(object->id()));
    KServerCommand::startCommand(QStringLiteral("GetAvatar"));
}

void KCmdGetAvatar::getAvatar(qint32 id, qint32 kind)
{
    mByObject = false;
    prepare(id, KObject::kindName(kind), -1);
    addParam(QStringLiteral("id"), QString::number(id));
    KServerCommand::startCommand(QStringLiteral("GetAvatar"));
}

void KCmdGetAvatar::startCommand(const QString &userName)
{
    mByObject = false;
    mUserName = userName;
    prepare(0, QStringLiteral("USER"), -1);
    addParam(QStringLiteral("u"), userName);
    KServerCommand::startCommand(QStringLiteral("GetAvatar"));
}

bool KCmdGetAvatar::shouldFetch(qint32 version, qint32 gender) const
{
    if (isPending())
        return false;
    // The status has to be tested too: a failed request leaves version 0 and gender -1, which
    // could match what a group wants.
    if (status() == EServerCommandError::OK && mVersion == version && mGender == gender)
        return false;
    if (mByObject && version == mWantedVersion && gender == mWantedGender) {
        if (mMismatches >= 2)
            return false;
        if (mRetryAtMs != 0 && nowMs() < mRetryAtMs)
            return false;
    }
    return true;
}

KCmdGetAvatar::EOutcome KCmdGetAvatar::outcome(qint32 version, qint32 gender)
{
    if (status() != EServerCommandError::OK) {
        if (mByObject && status() != EServerCommandError::ABORTED) {
            // Repeated failures wait 60, 120, 240, 480, 960 and 1920 seconds, then 3600 from the
            // seventh on. An aborted request does not count.
            mRetryDelayMs = mRetryDelayMs == 0 ? FirstRetryMs : qMin(mRetryDelayMs * 2, LastRetryMs);
            mRetryAtMs = nowMs() + mRetryDelayMs;
        }
        return Done;
    }
    mRetryDelayMs = 0;
    mRetryAtMs = 0;
    if (mVersion == version && mGender == gender) {
        mMismatches = 0;
        return Done;
    }
    // The object has moved on since the request was made, so the answer says nothing against the
    // server.
    if (!mByObject || version != mWantedVersion || gender != mWantedGender) {
        mMismatches = 0;
        return Restart;
    }
    // The first wrong answer gives 1 and Restart. Asking again for the same pair keeps the count,
    // so a second one gives 2 and GiveUp, after which shouldFetch() refuses that pair.
    ++mMismatches;
    return mMismatches < 2 ? Restart : GiveUp;
}

void KCmdGetAvatar::run()
{
    // The folder is made before the request because readAnswer() writes only into an existing one.
    const bool folder = !mFolder.isEmpty() && QDir().mkpath(mFolder);
    if (folder && mId > 0 && mVersion >= 0 && readCache()) {
        if (!isAbortRequested())
            setStatus(EServerCommandError::OK);
        return;
    }
    KServerCommand::run();
    if (status() == EServerCommandError::OK) {
        readAnswer();
    } else {
        mVersion = 0;
        mGender = -1;
    }
    // Also drops the previous picture after a failure. A cache hit has returned above, so the
    // built-in picture it sets for version 0 stays.
    if (mVersion == 0)
        setPicture(QByteArray(), QByteArray());
}

bool KCmdGetAvatar::readCache()
{
    QFile file(QDir(mFolder).filePath(QStringLiteral("%1_%2.xml").arg(mKindName).arg(mId)));
    // A missing file has size 0 and then fails to open, which leads to the server like any other
    // miss.
    if (file.size() > MaxCacheFileBytes || !file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    doc.setContent(&file);
    const QDomElement root = doc.documentElement();
    const qint32 version = avatarChildText(root, "version").toInt();
    if (version != mVersion)
        return false;
    QByteArray format, data;
    if (version != 0) {
        if (!decodePicture(root, &format, &data))
            return false;
    } else {
        // A version 0 file supplies no picture, so the built-in one is chosen by the gender
        // getAvatar() was given.
        data = defaultUserAvatar(static_cast<EUserGender>(mGender));
        format = avatarFormat();
    }
    mId = avatarChildText(root, "id").toInt();
    setPicture(format, data);
    return true;
}

void KCmdGetAvatar::readAnswer()
{
    QDomDocument doc = takeAnswer();
    QDomElement root = doc.documentElement();
    root.setTagName(QStringLiteral("avatar"));
    // Reads a child and removes it. The root shares its nodes with doc, so what is taken here does
    // not reach the cache file saved below.
    const auto take = [&root](const char *tag) {
        const QDomElement element = root.firstChildElement(QLatin1String(tag));
        const QString text = element.text();
        root.removeChild(element);
        return text;
    };
    take("status");
    mUserName = take("name");
    const QString gender = take("gender");
    mGender = gender == QLatin1String("M") ? 0 : gender == QLatin1String("F") ? 1 : -1;
    mId = avatarChildText(root, "id").toInt();
    mVersion = avatarChildText(root, "version").toInt();
    QByteArray format, data;
    bool keep = true;
    if (mVersion != 0 && !decodePicture(root, &format, &data)) {
        qCWarning(lcNetwork) << "avatar of" << mKindName << mId << "beyond" << MaxPictureBytes << "bytes: not taken";
        // The version stays as answered with an empty picture, so a matching request is finished
        // and the oversized picture is not downloaded again.
        keep = false;
    }
    setPicture(format, data);
    // The id comes from the answer: only a real one names a cache file.
    if (!keep || mVersion < 0 || mId <= 0 || mFolder.isEmpty() || !QDir(mFolder).exists())
        return;
    // The name holds no version, so a newer picture replaces the older file. The old file stays
    // intact until commit() succeeds.
    QSaveFile file(QDir(mFolder).filePath(QStringLiteral("%1_%2.xml").arg(mKindName).arg(mId)));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(doc.toByteArray(2));
    if (!file.commit())
        qCWarning(lcNetwork) << "cannot write the avatar cache file" << file.fileName();
}
