#pragma once
// The memory of this process as the kernel counts it (Linux): its resident set and threads,
// and the proportional set (PSS) of its whole tree, itself and every process it started
// (the web engine's helpers), where pages shared between them count once in all.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiHash>

#include <unistd.h>

namespace ProcessMemory {

struct Figures
{
    long rssKiB = -1;
    long threads = -1;
    long treePssKiB = -1;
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

inline Figures ofThisTree()
{
    Figures f;
    const QByteArray status = readAll(QStringLiteral("/proc/self/status"));
    f.rssKiB = field(status, "VmRSS");
    f.threads = field(status, "Threads");
    long pss = 0;
    for (const long pid : tree(long(getpid()))) {
        const long one = field(readAll(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)), "Pss");
        if (one > 0)
            pss += one;
    }
    f.treePssKiB = pss > 0 ? pss : -1;
    return f;
}

} // namespace ProcessMemory
