#pragma once
#include <cstddef>
#include <mutex>

// Blocks of one size cut from large slabs, for objects of one kind made by the hundred
// thousand (a share's files): no header and no rounding on each block, and no call into
// the heap for each. A freed block serves the next one; the slabs stay with the process,
// as the heap keeps what it was given. Safe from any thread. Under AddressSanitizer each
// block comes from the heap, which then watches its use.
class KBlockPool
{
public:
    explicit KBlockPool(std::size_t blockSize);
    KBlockPool(const KBlockPool &) = delete;
    KBlockPool &operator=(const KBlockPool &) = delete;

    std::size_t blockSize() const { return mBlockSize; }
    // Throws std::bad_alloc as new does.
    void *allocate();
    void release(void *block) noexcept;

private:
    struct TFree
    {
        TFree *next;
    };

    const std::size_t mBlockSize;
    std::mutex mLock;
    TFree *mFree = nullptr;
    char *mNext = nullptr;
    char *mEnd = nullptr;
};
