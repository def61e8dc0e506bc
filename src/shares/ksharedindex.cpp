#include "shares/ksharedindex.h"

#include "core/klog.h"
#include "platform/kfilename.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Older clients wrote the private spec of their dates: 2 was UTC.
constexpr quint8 SpecUtc = 2;
constexpr quint8 SpecOffset = 3;
constexpr quint32 NullTime = 0xFFFFFFFF;
constexpr int MillisPerDay = 24 * 60 * 60 * 1000;
// 1970-01-01, where the milliseconds of a date count from.
constexpr qint64 JulianDayOfEpoch = 2440588;
// Names longer than any file system allows are damage, not names.
constexpr quint32 MaxNameBytes = 2 * 4096;
// A directory of a million entries stays well below this.
constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

// Makes the index folder with its missing parents, by the bytes of its names.
bool makeIndexFolder(const QString &indexFolder)
{
    if (!KFileName::hasEscapes(indexFolder))
        return QDir().mkpath(indexFolder);
    const QByteArray path = KFileName::encode(indexFolder);
    for (qsizetype at = path.indexOf('/', 1); at >= 0; at = path.indexOf('/', at + 1))
        ::mkdir(path.left(at).constData(), 0777);
    ::mkdir(path.constData(), 0777);
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeIndexBytes(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    return written == bytes.size();
}

// Replaces the file whole, flushed to disk on its own.
bool saveWhole(const QString &indexFolder, const QByteArray &bytes)
{
    // The saving file knows names by the toolkit's encoding only: a name with escaped
    // bytes would land beside its own, so such an index stays unwritten (all new next time).
    if (KFileName::hasEscapes(indexFolder) || !makeIndexFolder(indexFolder))
        return false;
    QSaveFile file(KSharedIndex::filePath(indexFolder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}
} // namespace

QString KSharedIndex::filePath(const QString &indexFolder)
{
    QString folder = indexFolder;
    while (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    const int cut = folder.lastIndexOf(QDir::separator());
    return folder + QDir::separator() + folder.mid(cut + 1) + QStringLiteral(".dat");
}

TSharedIndex KSharedIndex::read(const QString &indexFolder)
{
    TSharedIndex index;
    QFile file;
    if (!KFileName::openForReading(file, filePath(indexFolder)))
        return index;
    if (file.size() > MaxFileBytes) {
        qCWarning(lcShares) << "index file too large, read as empty:" << filePath(indexFolder);
        return index;
    }
    // An empty file is what older clients left for a directory they never wrote.
    if (!fromBytes(file.readAll(), &index) && file.size() > 0)
        qCInfo(lcShares) << "index file damaged, its entries count as new:" << filePath(indexFolder);
    return index;
}

bool KSharedIndex::write(const QString &indexFolder, const TSharedIndex &index)
{
    return saveWhole(indexFolder, toBytes(index));
}

KSharedIndexBatch::~KSharedIndexBatch()
{
    finishWriting();
    // Parts of a batch never committed replace nothing.
    for (const auto &part : std::as_const(mParts))
        ::unlink(part.first.constData());
}

void KSharedIndexBatch::post(std::function<void()> job)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mWriter.joinable()) {
        mClosing = false;
        try {
            mWriter = std::thread([this] { writeRun(); });
        } catch (const std::system_error &) {
            // No thread to be had: the scan writes its index itself, as it is.
            lock.unlock();
            job();
            return;
        }
    }
    mRoom.wait(lock, [this] { return mJobs.size() < MaxWaiting; });
    mJobs.push_back(std::move(job));
    mWake.notify_one();
}

void KSharedIndexBatch::writeRun()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mClosing || !mJobs.empty(); });
        if (mJobs.empty())
            return;
        std::function<void()> job = std::move(mJobs.front());
        mJobs.pop_front();
        mRoom.notify_one();
        lock.unlock();
        job();
        // The job's lists go on this thread, not while the scan waits for room.
        job = nullptr;
        lock.lock();
    }
}

void KSharedIndexBatch::finishWriting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mWriter.joinable())
            return;
        mClosing = true;
        mWake.notify_one();
    }
    mWriter.join();
}

void KSharedIndexBatch::add(const QString &indexFolder, const TSharedIndex &index)
{
    post([this, indexFolder, index] { addBytes(indexFolder, KSharedIndex::toBytes(index)); });
}

void KSharedIndexBatch::add(const QString &indexFolder, TSharedIndexList entries)
{
    post([this, indexFolder, list = std::move(entries)]() mutable {
        KSharedIndex::order(list);
        addBytes(indexFolder, KSharedIndex::toBytes(list));
    });
}

void KSharedIndexBatch::addNew(const QString &indexFolder, TSharedIndexList entries)
{
    post([this, indexFolder, list = std::move(entries)]() mutable {
        KSharedIndex::order(list);
        writeNew(indexFolder, KSharedIndex::toBytes(list));
    });
}

void KSharedIndexBatch::writeNew(const QString &indexFolder, const QByteArray &bytes)
{
    const QByteArray folder = KFileName::encode(indexFolder);
    if (::mkdir(folder.constData(), 0777) != 0 && (errno != ENOENT || !makeIndexFolder(indexFolder))) {
        addBytes(indexFolder, bytes);
        return;
    }
    const QByteArray target = KFileName::encode(KSharedIndex::filePath(indexFolder));
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Taken after all (a name the disk holds twice reads alike): the way of any file.
        addBytes(indexFolder, bytes);
        return;
    }
    if (!writeIndexBytes(fd, bytes)) {
        ::close(fd);
        ::unlink(target.constData());
        qCWarning(lcShares) << "index file not written:" << KFileName::decode(target);
        mFailed = true;
        return;
    }
    ::close(fd);
}

void KSharedIndexBatch::addBytes(const QString &indexFolder, const QByteArray &bytes)
{
    const QByteArray target = KFileName::encode(KSharedIndex::filePath(indexFolder));
    const QByteArray part = target + ".part";
    const auto create = [&part] { return ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); };
    int fd = create();
    if (fd < 0 && errno == EEXIST) {
        // A part left by a scan that did not end is stale.
        ::unlink(part.constData());
        fd = create();
    }
    if (fd < 0 && errno == ENOENT && makeIndexFolder(indexFolder))
        fd = create();
    if (fd < 0) {
        // The name is taken (a directory of that name has its index folder there): the
        // file is replaced the plain way at the commit.
        mWhole.append({indexFolder, bytes});
        return;
    }
    if (!writeIndexBytes(fd, bytes)) {
        ::close(fd);
        ::unlink(part.constData());
        qCWarning(lcShares) << "index file not written:" << KFileName::decode(target);
        mFailed = true;
        return;
    }
    // A part that replaces a file starts its way to the disk now, beside the others',
    // without waiting for it; the bytes are not kept meanwhile (a big share's index would
    // double the scan's memory). A new file needs no flush (see commit).
    struct stat old;
    if (::lstat(target.constData(), &old) == 0 || errno != ENOENT)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
    mParts.append({part, target});
}

bool KSharedIndexBatch::commit()
{
    finishWriting();
    bool ok = !std::exchange(mFailed, false);
    for (const auto &[folder, bytes] : std::as_const(mWhole)) {
        if (!saveWhole(folder, bytes)) {
            qCWarning(lcShares) << "index file not written:" << KSharedIndex::filePath(folder);
            ok = false;
        }
    }
    mWhole.clear();
    QList<QPair<QByteArray, QByteArray>> written = std::exchange(mParts, {});
    // A part whose file is not there takes the name at once, unflushed: a crash can lose
    // it, and a missing or empty index says that everything in it is new, which a first
    // index says anyway. A folder never scanned before writes only such files.
    for (auto it = written.begin(); it != written.end();) {
        if (::renameat2(AT_FDCWD, it->first.constData(), AT_FDCWD, it->second.constData(), RENAME_NOREPLACE) == 0) {
            it = written.erase(it);
            continue;
        }
        ++it;
    }
    // Each part is on disk before it replaces its file: flushed file by file, this program's
    // data alone (the first flush commits the journal for all the others on most file systems).
    for (auto it = written.begin(); it != written.end();) {
        const int fd = ::open(it->first.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fdatasync(fd) != 0) {
            if (fd >= 0)
                ::close(fd);
            ::unlink(it->first.constData());
            qCWarning(lcShares) << "index file not written:" << KFileName::decode(it->second);
            ok = false;
            it = written.erase(it);
            continue;
        }
        ::close(fd);
        ++it;
    }
    for (const auto &[part, target] : std::as_const(written)) {
        if (::rename(part.constData(), target.constData()) != 0) {
            ::unlink(part.constData());
            qCWarning(lcShares) << "index file not replaced:" << KFileName::decode(target);
            ok = false;
        }
    }
    return ok;
}

namespace {
// The bytes of count entries that next() gives as key and entry, in descending key order.
// Written byte by byte into a buffer sized first: this toolkit's stream writes maps in
// ascending order and dates in a form of its own, and goes through a device per field.
template <typename Next> QByteArray indexBytes(qsizetype count, qsizetype nameUnits, Next next)
{
    QByteArray bytes(4 + count * (4 + 1 + 1 + 4 + 4 + 1) + 2 * nameUnits, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    const auto put32 = [&out](quint32 value) {
        qToBigEndian(value, out);
        out += 4;
    };
    put32(quint32(count));
    for (qsizetype i = 0; i < count; ++i) {
        const auto [key, entry] = next();
        const QString &name = key->name;
        put32(quint32(name.size() * 2));
        for (const QChar c : name) {
            qToBigEndian(quint16(c.unicode()), out);
            out += 2;
        }
        *out++ = key->isDirectory ? 1 : 0;
        *out++ = entry->seen ? 1 : 0;
        const QDateTime &when = entry->firstSeen;
        if (when.isValid()) {
            // The instant's day and time of day in UTC, whatever the date's own zone.
            const qint64 msecs = when.toMSecsSinceEpoch();
            qint64 days = msecs / MillisPerDay;
            qint64 rest = msecs % MillisPerDay;
            if (rest < 0) {
                --days;
                rest += MillisPerDay;
            }
            put32(quint32(days + JulianDayOfEpoch));
            put32(quint32(rest));
        } else {
            put32(0);
            put32(NullTime);
        }
        *out++ = SpecUtc;
    }
    return bytes;
}
} // namespace

QByteArray KSharedIndex::toBytes(const TSharedIndex &index)
{
    qsizetype units = 0;
    for (auto it = index.constBegin(); it != index.constEnd(); ++it)
        units += it.key().name.size();
    auto it = index.constEnd();
    return indexBytes(index.size(), units, [&it] {
        --it;
        return std::pair(&it.key(), &it.value());
    });
}

void KSharedIndex::order(TSharedIndexList &entries)
{
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    // Entries of names that read alike are alike too, met in one directory at once.
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
        entries.end());
    for (auto &entry : entries)
        entry.second.seen = false;
}

QByteArray KSharedIndex::toBytes(const TSharedIndexList &descending)
{
    qsizetype units = 0;
    for (const auto &entry : descending)
        units += entry.first.name.size();
    auto it = descending.cbegin();
    return indexBytes(qsizetype(descending.size()), units, [&it] {
        const auto &entry = *it++;
        return std::pair(&entry.first, &entry.second);
    });
}

bool KSharedIndex::fromBytes(const QByteArray &bytes, TSharedIndex *index)
{
    index->clear();
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 nameBytes = 0;
        in >> nameBytes;
        if (in.status() != QDataStream::Ok || nameBytes % 2 != 0 || nameBytes > MaxNameBytes
            || nameBytes > quint32(bytes.size())) {
            index->clear();
            return false;
        }
        QString name(int(nameBytes / 2), Qt::Uninitialized);
        for (QChar &c : name) {
            quint16 unit = 0;
            in >> unit;
            c = QChar(unit);
        }
        quint8 isDirectory = 0;
        quint8 seen = 0;
        quint32 day = 0;
        quint32 millis = 0;
        quint8 spec = 0;
        in >> isDirectory >> seen >> day >> millis >> spec;
        if (in.status() != QDataStream::Ok) {
            index->clear();
            return false;
        }
        QDateTime firstSeen;
        const QDate date = QDate::fromJulianDay(qint64(day));
        if (date.isValid() && millis < quint32(MillisPerDay)) {
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(millis));
            firstSeen =
                spec == SpecUtc || spec == SpecOffset ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time).toUTC();
        }
        index->insert(TSharedIndexKey{name, isDirectory != 0}, TSharedIndexEntry{seen != 0, firstSeen});
    }
    return true;
}
