#include "core/startheap.h"

#include <QTest>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
}

class TestStartHeap : public QObject
{
    Q_OBJECT

private slots:
    // What the start then allocates and writes is already mapped: a megabyte written
    // page by page takes a handful of faults, not one per page (256).
    void allocationsAfterItAreMapped()
    {
        const std::size_t mapped = prepareStartHeap();
        if (mapped == 0)
            QSKIP("the heap cannot be mapped ahead here (sanitizer allocator or an old kernel)");
        QVERIFY(mapped >= std::size_t(1024) * 1024);

        const std::size_t bytes = std::size_t(1024) * 1024;
        const long before = minorFaults();
        auto *block = static_cast<char *>(std::malloc(bytes));
        QVERIFY(block);
        for (std::size_t at = 0; at < bytes; at += 4096)
            block[at] = char(at);
        const long faults = minorFaults() - before;
        std::free(block);
        QVERIFY2(faults < 32, qPrintable(QStringLiteral("%1 page faults").arg(faults)));

        // Blocks bigger than the start's still work, in memory of their own or the heap's.
        auto *large = static_cast<char *>(std::malloc(bytes * 6));
        QVERIFY(large);
        std::memset(large, 1, bytes * 6);
        QCOMPARE(large[bytes * 6 - 1], char(1));
        std::free(large);
    }
};

QTEST_GUILESS_MAIN(TestStartHeap)
#include "tst_startheap.moc"
