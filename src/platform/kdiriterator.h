#pragma once
#include <QDateTime>
#include <QString>

#include <dirent.h>

// Lists one directory, entry by entry, with each entry's kind, name, size and last write
// time. Symbolic links and special files (sockets, pipes, devices) are not listed: a scan
// neither shares nor follows a link, and "." and ".." are not listed.
// Belongs to the thread that made it.
class KDirIterator
{
public:
    explicit KDirIterator(const QString &directory);
    virtual ~KDirIterator();
    KDirIterator(const KDirIterator &) = delete;
    KDirIterator &operator=(const KDirIterator &) = delete;

    bool hasNext() const { return mHasNext; }
    // Takes the waiting entry; returns the directory as given, "/" and the entry's name
    // (empty when the directory could not be opened).
    QString next();
    // Takes the waiting entry without making its path: a scan needs the paths of
    // directories only.
    void take();
    // The path next() returned for the entry last taken.
    QString filePath() const { return mDirectory + QLatin1Char('/') + mName; }

    bool isDir() const { return mIsDir; }
    QString fileName() const { return mName; }
    // Of files only; a directory leaves the previous file's.
    qint64 size() const { return mSize; }
    // In UTC, to the millisecond: a scan keeps dates so, and a date in local time would
    // read the time zone's rules again for every file.
    QDateTime lastModified() const { return QDateTime::fromMSecsSinceEpoch(mTimeMs, Qt::UTC); }

private:
    // Moves the cursor to the next entry that is listed; false at the end.
    bool advance();
    bool acceptsEntry();

    QString mDirectory;
    DIR *mDir = nullptr;
    // The raw entry under the cursor (valid until the next read of the directory) and
    // what lstat said of it.
    const char *mRawName = nullptr;
    bool mRawIsDir = false;
    qint64 mRawSize = 0;
    qint64 mRawTimeMs = 0;
    bool mHasNext = false;

    bool mIsDir = false;
    QString mName;
    qint64 mTimeMs = 0;
    qint64 mSize = 0;
};
