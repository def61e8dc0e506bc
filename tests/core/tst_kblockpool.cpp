#include "core/kblockpool.h"

#include <QtTest>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

// Blocks of one size for objects made by the hundred thousand, from several threads.
class tst_KBlockPool : public QObject
{
    Q_OBJECT
private slots:
    void blocksAreAlignedAndApart();
    void threadsShareOnePool();
};

void tst_KBlockPool::blocksAreAlignedAndApart()
{
    // Odd sizes round up to what new aligns; enough blocks to take a second slab.
    for (const std::size_t size : {std::size_t(1), std::size_t(24), std::size_t(96), std::size_t(100)}) {
        KBlockPool pool(size);
        QVERIFY(pool.blockSize() >= size);
        QCOMPARE(pool.blockSize() % alignof(std::max_align_t), std::size_t(0));
        std::vector<char *> blocks;
        for (int i = 0; i < 20000; ++i) {
            auto *block = static_cast<char *>(pool.allocate());
            QCOMPARE(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), std::uintptr_t(0));
            std::memset(block, i & 0xff, size);
            blocks.push_back(block);
        }
        // Each block kept what was written in it: none overlaps another.
        for (int i = 0; i < int(blocks.size()); ++i) {
            for (std::size_t b = 0; b < size; ++b)
                QCOMPARE(quint8(blocks[i][b]), quint8(i & 0xff));
        }
        // Freed blocks are used again, and still apart from the ones kept.
        for (int i = 0; i < int(blocks.size()); i += 2)
            pool.release(blocks[i]);
        for (int i = 0; i < int(blocks.size()); i += 2)
            blocks[i] = static_cast<char *>(pool.allocate());
        QCOMPARE(std::set<char *>(blocks.begin(), blocks.end()).size(), blocks.size());
        for (char *block : blocks)
            pool.release(block);
    }
}

void tst_KBlockPool::threadsShareOnePool()
{
    // A scan makes files on the pool's threads, the window thread deletes them.
    KBlockPool pool(96);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<quint64 *>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &made, t] {
            for (int i = 0; i < kBlocks; ++i) {
                auto *block = static_cast<quint64 *>(pool.allocate());
                block[0] = quint64(t) << 32 | quint64(i);
                block[11] = ~block[0];
                made[t].push_back(block);
                // Some go back at once, as short-lived items do.
                if (i % 3 == 0) {
                    pool.release(made[t].back());
                    made[t].pop_back();
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::set<quint64 *> all;
    for (int t = 0; t < kThreads; ++t) {
        for (quint64 *block : made[t]) {
            QCOMPARE(block[11], ~block[0]);
            QCOMPARE(int(block[0] >> 32), t);
            all.insert(block);
        }
    }
    QCOMPARE(all.size(), std::size_t(kThreads * (kBlocks - (kBlocks + 2) / 3)));
    for (quint64 *block : all)
        pool.release(block);
}

QTEST_GUILESS_MAIN(tst_KBlockPool)
#include "tst_kblockpool.moc"
