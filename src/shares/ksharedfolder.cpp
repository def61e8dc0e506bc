#include "shares/ksharedfolder.h"

#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfolderme.h"

namespace {
// Clients before 3 knew fewer levels: theirs come with a quota bit beside them.
constexpr qint32 kOlderQuotaBit = 0x10;
} // namespace

KSharedFolder::KSharedFolder(const QString &name, qint32 id)
    : KSharedItem(SharedFolderType, name, id)
{ }

QPixmap KSharedFolder::accessOverlay(int size) const
{
    const QString suffix = size == 16 ? QStringLiteral("16") : QString();
    if (mAccessLevel < 5) {
        if (!hasPassword())
            return QPixmap();
        return pngPixmap(QStringLiteral(":/shareoverlays/protected") + suffix);
    }
    return pngPixmap(
        (hasPassword() ? QStringLiteral(":/shareoverlays/writeprotected") : QStringLiteral(":/shareoverlays/write"))
        + suffix);
}

QString KSharedFolder::accessLevelText(qint32 level)
{
    switch (level) {
    case 3: return tr("Read only");
    case 5: return tr("Read/write");
    case 7: return tr("Full access");
    default: return tr("Only visible");
    }
}

QIcon KSharedFolder::icon() const
{
    // One icon for every folder, made with the first that is shown.
    static const QIcon sharedFolderIcon(QStringLiteral(":/icons/sharedfolder.ico"));
    return sharedFolderIcon;
}

QVariant KSharedFolder::data(int role) const
{
    switch (role) {
    case DescriptionRole: return tr("Shared folder");
    case AccessTextRole: {
        QString text = accessLevelText(mAccessLevel);
        if (hasPassword())
            text += QStringLiteral(" (%1)").arg(tr("Protected by password"));
        return text;
    }
    case QuotaTextRole:
        if (mAccessLevel < 5)
            return QString();
        return hasQuota() ? KTranslator::formatSize(mQuota) : tr("Unlimited");
    default: return KSharedItem::data(role);
    }
}

QString KSharedFolder::sizeText() const
{
    // A contact's protected folder reports no counts.
    if (isMine() || !hasPassword())
        return KSharedItem::sizeText();
    return KTranslator::formatSizeAndFileCount(-1, size());
}

void KSharedFolder::writeToMessage(KCnxMsgOut *message) const
{
    const bool newer = KCnxMsgOut::isVersion3OrLater(message->peerVersion());
    const bool isProtected = hasPassword();
    QString protection;
    if (isProtected)
        protection = newer ? protectionText() : QStringLiteral("Password");
    qint32 access = mAccessLevel;
    if (!newer) {
        access = mAccessLevel == 5 ? 2 : mAccessLevel == 7 ? 46 : 1;
        if (hasQuota())
            access |= kOlderQuotaBit;
    }
    // A protected folder tells nothing of its content until the password is given.
    *message << (isProtected ? qint32(0) : fileCount()) << (isProtected ? qint64(0) : size()) << protection << access
             << mQuota;
}

bool KSharedFolder::readFromMessage(KCnxMsgIn *message)
{
    qint32 count = 0;
    qint64 bytes = 0;
    QString protection;
    qint32 access = 0;
    qint64 quota = 0;
    *message >> count >> bytes >> protection >> access >> quota;
    if (message->isBad())
        return false;
    if (!KCnxMsgOut::isVersion3OrLater(message->peerVersion())) {
        if (access & kOlderQuotaBit)
            access &= ~kOlderQuotaBit;
        else
            quota = 0;
        access = access == 3 ? 5 : access == 47 ? 7 : 3;
        if (protection == QLatin1String("Password"))
            protection = protectionText();
    }
    // A password typed for the folder stands for its protection: a new listing must not
    // swap it back for the marker, or every later request would be refused again.
    const QString password = !protection.isEmpty() && hasPassword() ? mPassword : protection;
    if (count == fileCount() && bytes == size() && password == mPassword && access == mAccessLevel && quota == mQuota)
        return false;
    setFileCount(count);
    setSize(bytes);
    mPassword = password;
    mAccessLevel = access;
    mQuota = quota;
    return true;
}

KSharedFolder *KSharedFolder::findMyFolderByPath(const QString &path)
{
    return KSharedItem::myFolderByPath(path);
}
