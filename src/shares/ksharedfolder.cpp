#include "shares/ksharedfolder.h"

#include "core/ktranslator.h"

KSharedFolder::KSharedFolder(const QString &name, qint32 id)
    : KSharedItem(SharedFolderType, name, id)
{
    setFolder(this);
}

QPixmap KSharedFolder::accessOverlay(int size) const
{
    const QString suffix = size == 16 ? QStringLiteral("16") : QString();
    if (mAccessLevel < 5) {
        if (!hasPassword())
            return QPixmap();
        return QPixmap(QStringLiteral(":/shareoverlays/protected") + suffix);
    }
    return QPixmap(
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
