#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One entry of a directory's first-seen index: its name and kind.
struct TSharedIndexKey
{
    QString name;
    bool isDirectory = false;

    // By name in UTF-16 code units (case matters), files before directories of a name.
    bool operator<(const TSharedIndexKey &other) const
    {
        const int byName = QString::compare(name, other.name, Qt::CaseSensitive);
        return byName != 0 ? byName < 0 : (!isDirectory && other.isDirectory);
    }
    bool operator==(const TSharedIndexKey &other) const
    {
        return isDirectory == other.isDirectory && name == other.name;
    }
};

// When the entry was first seen (UTC); seen marks, during a scan only, an entry found on disk.
struct TSharedIndexEntry
{
    bool seen = false;
    QDateTime firstSeen;
};

using TSharedIndex = QMap<TSharedIndexKey, TSharedIndexEntry>;
// The entries of a directory read whole, in descending key order, each key once: what
// toBytes writes of the map that holds them, without making the map.
using TSharedIndexList = std::vector<std::pair<TSharedIndexKey, TSharedIndexEntry>>;

// The index file of one directory of my shared folders: "<last component>.dat" in its
// index folder, in the data-stream form older clients wrote (big-endian, the entries in
// descending key order, dates as Julian day, milliseconds and time spec 2 for UTC).
class KSharedIndex
{
public:
    // The index file of an index folder: dbs/Music gives dbs/Music/Music.dat.
    static QString filePath(const QString &indexFolder);
    // The whole index, or an empty one when the file is missing, short or damaged.
    static TSharedIndex read(const QString &indexFolder);
    // Makes the index folder when missing and replaces the file whole; false when it failed.
    static bool write(const QString &indexFolder, const TSharedIndex &index);

    // Entries as met put in the order toBytes takes: sorted descending, one entry a key
    // (names the disk holds apart can read alike, bytes that are no UTF-8, as a map keeps
    // one), none marked seen.
    static void order(TSharedIndexList &entries);
    static QByteArray toBytes(const TSharedIndex &index);
    static QByteArray toBytes(const TSharedIndexList &descending);
    // False (and index emptied) when the bytes end early or hold something impossible.
    static bool fromBytes(const QByteArray &bytes, TSharedIndex *index);
};

// The index files one scan writes: each written beside its file as its directory is done
// ("<name>.dat.part"), then taken in at the scan's end. A part with no file at its name
// takes the name unflushed (a lost new index says "all new", as a first one does); a part
// that replaces a file is flushed to disk first, all at the end so that the disk waits once
// for them instead of once per directory, then renamed over it, so an old file is replaced
// whole. Used by one thread at a time: a scan over several threads takes its lock around
// each call. The files are encoded and written on a thread of the batch's own, in the
// order they were added, while the scan lists on; commit() and the destructor wait for it.
class KSharedIndexBatch
{
public:
    KSharedIndexBatch() = default;
    // Removes the parts of what was added and not committed.
    ~KSharedIndexBatch();
    KSharedIndexBatch(const KSharedIndexBatch &) = delete;
    KSharedIndexBatch &operator=(const KSharedIndexBatch &) = delete;

    void add(const QString &indexFolder, const TSharedIndex &index);
    // Entries as met, in any order: they are ordered on the writer thread.
    void add(const QString &indexFolder, TSharedIndexList entries);
    // For an index folder that did not exist when the scan began (a share read for the
    // first time): the folder is made and the file written at its name at once, as a part
    // with no file at its name would take it at the commit, without the part and its rename.
    void addNew(const QString &indexFolder, TSharedIndexList entries);
    // Replaces each file added and empties the batch; false when a file could not be
    // written (it keeps its old content).
    bool commit();

    // Directories waiting for the writer at most: the scan waits rather than hold more.
    static constexpr std::size_t MaxWaiting = 64;

private:
    // Runs job on the writer thread, started by the first.
    void post(std::function<void()> job);
    // Every job done, the writer thread ended.
    void finishWriting();
    void writeRun();
    // On the writer thread.
    void writeNew(const QString &indexFolder, const QByteArray &bytes);
    void addBytes(const QString &indexFolder, const QByteArray &bytes);

    // Filled by the writer thread, read after it has ended.
    // Parts written, each with the file it replaces (names as the file system takes them).
    QList<QPair<QByteArray, QByteArray>> mParts;
    // Index folders where no part could be made, with their bytes: saved on their own.
    QList<QPair<QString, QByteArray>> mWhole;
    // A part could not be written: its file keeps its old content.
    bool mFailed = false;

    std::thread mWriter;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mRoom;
    std::deque<std::function<void()>> mJobs;
    bool mClosing = false;
};
