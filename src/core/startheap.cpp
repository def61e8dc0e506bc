#include "core/startheap.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace {
// Up to the sign-in dialog's first paint the start allocates about 1.1 MB of small blocks
// and the dialog's half-megabyte backing store; beyond this, mapping ahead costs more
// than the faults it saves.
constexpr std::size_t startHeapBytes = std::size_t(1536) * 1024;
}

std::size_t prepareStartHeap()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && defined(MADV_POPULATE_WRITE)
    // Blocks up to 4 MB come from the heap rather than a mapping of their own (so the
    // backing store lands in what is mapped here), and the heap keeps up to 8 MB free at
    // its top rather than handing it back at once: the values glibc itself moves to once a
    // 4 MB block has been freed.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    void *block = std::malloc(startHeapBytes);
    if (!block)
        return 0;
    const auto pageMask = ~std::uintptr_t(4095);
    const std::uintptr_t first = (std::uintptr_t(block) + 4095) & pageMask;
    const std::uintptr_t end = (std::uintptr_t(block) + startHeapBytes) & pageMask;
    // One call maps every page (written, so private to us); kernels before 5.14 refuse it
    // and the pages are then mapped on first write, as without this.
    const bool mapped = madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE) == 0;
    std::free(block);
    return mapped ? end - first : 0;
#else
    return 0;
#endif
}
