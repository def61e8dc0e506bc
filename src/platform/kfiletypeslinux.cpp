/*
 * Turns an extension into a MIME type, then takes the icon or the description from that type; an
 * unknown extension ends in a null icon or an empty text.
 */
#include "platform/kfiletypeslinux.h"

#include <QMimeDatabase>

namespace {
// The type a file of this extension has by its name alone; invalid when nothing matches.
QMimeType typeOf(const QString &extension)
{
    if (extension.isEmpty())
        return QMimeType();
    const QMimeDatabase db;
    // The database matches whole file names, so the extension is hung on a made-up one.
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("__wow__.") + extension, QMimeDatabase::MatchExtension);
    // For a name without a match the database returns its default type, not an invalid one.
    return type.isDefault() ? QMimeType() : type;
}
} // namespace

QIcon KFileTypesLinux::iconForExtension(const QString &extension) const
{
    const QMimeType type = typeOf(extension);
    if (!type.isValid())
        return QIcon();
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

QString KFileTypesLinux::typeTextForExtension(const QString &extension) const
{
    const QMimeType type = typeOf(extension);
    return type.isValid() ? type.comment() : QString();
}
