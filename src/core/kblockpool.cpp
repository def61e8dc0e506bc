#include "core/kblockpool.h"

#include <algorithm>
#include <new>

namespace {
// Mapped by the heap on its own, and touched a block at a time as the blocks are handed
// out: a slab costs only the pages its blocks have used.
constexpr std::size_t kSlabBytes = std::size_t(1) << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFromTheHeap = true;
#else
constexpr bool kFromTheHeap = false;
#endif
} // namespace

KBlockPool::KBlockPool(std::size_t blockSize)
    // Each block aligned as new aligns, and large enough to link it while it is free.
    : mBlockSize((std::max(blockSize, sizeof(TFree)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                 * alignof(std::max_align_t))
{ }

void *KBlockPool::allocate()
{
    if (kFromTheHeap)
        return ::operator new(mBlockSize);
    std::lock_guard<std::mutex> locker(mLock);
    if (TFree *block = mFree) {
        mFree = block->next;
        return block;
    }
    if (std::size_t(mEnd - mNext) < mBlockSize) {
        mNext = static_cast<char *>(::operator new(kSlabBytes));
        mEnd = mNext + kSlabBytes;
    }
    void *block = mNext;
    mNext += mBlockSize;
    return block;
}

void KBlockPool::release(void *block) noexcept
{
    if (!block)
        return;
    if (kFromTheHeap) {
        ::operator delete(block);
        return;
    }
    std::lock_guard<std::mutex> locker(mLock);
    mFree = new (block) TFree{mFree};
}
