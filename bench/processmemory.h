#pragma once
// The memory of this process as the kernel counts it (Linux): its resident set and threads,
// and the proportional set (PSS) of its whole tree, itself and every process it started
// (the web engine's helpers), where pages shared between them count once in all. PSS also
// splits a page with every other program that maps it (another program over the same
// libraries lowers it), so beside it stand the tree's own pages: each page resident in the
// tree counted once, whoever else maps it, as PSS would be with the tree alone.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiHash>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ProcessMemory {

struct Figures
{
    long rssKiB = -1;
    long threads = -1;
    long treePssKiB = -1;
    long treeOwnKiB = -1;
};

// The value in kB of a "Name:   123 kB" line of a /proc file; -1 without it.
inline long field(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(QByteArray(name).append(':')))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every process below pid, pid first.
inline QList<long> tree(long pid)
{
    QMultiHash<long, long> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const long child = entry.toLong(&ok);
        if (!ok)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so from its closing bracket.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(child));
        const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children.insert(after.at(1).toLong(), child);
    }
    QList<long> all{pid};
    for (qsizetype i = 0; i < all.size(); ++i)
        all += children.values(all.at(i));
    return all;
}

// The page frames behind every resident page of these processes, each once, in KiB; -1
// where the kernel hides frame numbers (reading them takes CAP_SYS_ADMIN).
inline long distinctResidentKiB(const QList<long> &pids)
{
    struct Range
    {
        long pid;
        quint64 start;
        quint64 end;
    };
    QList<Range> ranges;
    quint64 residentPages = 0;
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    for (const long pid : pids) {
        quint64 start = 0;
        quint64 end = 0;
        for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n')) {
            // "start-end perms offset dev inode path", then "Name: value" lines.
            const qsizetype dash = line.indexOf('-');
            const qsizetype blank = line.indexOf(' ');
            const qsizetype colon = line.indexOf(':');
            if (dash > 0 && blank > dash && colon > blank) {
                start = line.left(dash).toULongLong(nullptr, 16);
                end = line.mid(dash + 1, blank - dash - 1).toULongLong(nullptr, 16);
            } else if (line.startsWith("Rss:")) {
                const long kib = line.mid(4).trimmed().split(' ').value(0).toLong();
                if (kib > 0 && end > start) {
                    ranges.append({pid, start, end});
                    residentPages += quint64(kib / pageKiB);
                }
            }
        }
    }
    // Reserved before reading, so the reading adds no pages of its own to what it counts.
    std::vector<quint64> frames;
    frames.reserve(residentPages + 1024);
    std::vector<quint64> entries(4096);
    const quint64 pageBytes = quint64(pageKiB) * 1024;
    long openPid = -1;
    int fd = -1;
    bool hidden = false;
    for (const Range &r : ranges) {
        if (r.pid != openPid) {
            if (fd >= 0)
                ::close(fd);
            fd = ::open(QStringLiteral("/proc/%1/pagemap").arg(r.pid).toLocal8Bit().constData(), O_RDONLY);
            openPid = r.pid;
        }
        if (fd < 0)
            continue;
        for (quint64 page = r.start / pageBytes; page < r.end / pageBytes;) {
            const quint64 count = std::min<quint64>(entries.size(), r.end / pageBytes - page);
            const ssize_t got = ::pread(fd, entries.data(), count * 8, off_t(page * 8));
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got / 8; ++i) {
                const quint64 e = entries[std::size_t(i)];
                // Bit 63: present; bits 0-54: the frame, 0 when hidden from this reader.
                if (!(e >> 63))
                    continue;
                const quint64 frame = e & ((quint64(1) << 55) - 1);
                if (frame == 0)
                    hidden = true;
                else
                    frames.push_back(frame);
            }
            page += quint64(got / 8);
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (hidden || frames.empty())
        return -1;
    std::sort(frames.begin(), frames.end());
    return long(std::unique(frames.begin(), frames.end()) - frames.begin()) * pageKiB;
}

// The figures of the process pid and its tree, read from outside as from inside.
inline Figures ofTree(long pid)
{
    Figures f;
    const QByteArray status = readAll(QStringLiteral("/proc/%1/status").arg(pid));
    f.rssKiB = field(status, "VmRSS");
    f.threads = field(status, "Threads");
    long pss = 0;
    const QList<long> pids = tree(pid);
    for (const long one : pids) {
        const long kib = field(readAll(QStringLiteral("/proc/%1/smaps_rollup").arg(one)), "Pss");
        if (kib > 0)
            pss += kib;
    }
    f.treePssKiB = pss > 0 ? pss : -1;
    f.treeOwnKiB = distinctResidentKiB(pids);
    return f;
}

inline Figures ofThisTree()
{
    return ofTree(long(getpid()));
}

} // namespace ProcessMemory
