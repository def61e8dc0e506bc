/*
 * Implements the directory node of a share tree: a scan builds one from disk data, a contact's is
 * filled by readFromMessage(), which must take fields in the order writeToMessage() puts them.
 */
#include "shares/kshareddirectory.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>

KSharedDirectory::KSharedDirectory(const QString &localPath, const QString &name, const QDateTime &lastModified,
                                   const QDateTime &creationDate)
    : KSharedItem(DirectoryType, name, 0)
    , mLastModified(lastModified.toUTC())
{
    setCreationDate(creationDate);
    // A picture the user put there stands for the directory.
    if (QFileInfo::exists(localPath + QDir::separator() + QStringLiteral("folder.jpg")))
        setHasThumbnail(true);
}

KSharedDirectory::KSharedDirectory(const QString &name, qint32 id)
    : KSharedItem(DirectoryType, name, id)
{ }

void KSharedDirectory::setLastModified(const QDateTime &lastModified)
{
    // Converted first, as the stored date is kept in UTC; an unchanged date returns before
    // emit_modified().
    const QDateTime utc = lastModified.toUTC();
    if (utc == mLastModified)
        return;
    mLastModified = utc;
    emit_modified();
}

QIcon KSharedDirectory::folderIcon()
{
    return fileIconProvider()->icon(QAbstractFileIconProvider::Folder);
}

QString KSharedDirectory::typeText()
{
    return tr("Folder");
}

QIcon KSharedDirectory::icon() const
{
    return folderIcon();
}

QVariant KSharedDirectory::data(int role) const
{
    if (role == DescriptionRole)
        return typeText();
    return KSharedItem::data(role);
}

void KSharedDirectory::writeToMessage(KCnxMsgOut *message) const
{
    // The date writer takes the older file-time form for older peers by itself.
    *message << mLastModified;
    // The reader makes the same version test; if the two differ, whatever follows in the message
    // is read out of step.
    if (KCnxMsgOut::isVersion3OrLater(message->peerVersion()))
        *message << fileCount() << size();
}

bool KSharedDirectory::readFromMessage(KCnxMsgIn *message)
{
    QDateTime date;
    // A peer before version 3 sends only the date, so -1 and 0 bytes remain and are stored below.
    qint32 count = -1;
    qint64 bytes = 0;
    *message >> date;
    if (KCnxMsgOut::isVersion3OrLater(message->peerVersion()))
        *message >> count >> bytes;
    // Checked before any member is set, so a bad record leaves the directory as it was; false also
    // means nothing changed.
    if (message->isBad())
        return false;
    date = date.toUTC();
    if (date == mLastModified && count == fileCount() && bytes == size())
        return false;
    // Assigned directly, not through setLastModified(), which would call emit_modified() before
    // count and size are updated.
    mLastModified = date;
    setFileCount(count);
    setSize(bytes);
    return true;
}
