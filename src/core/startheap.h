#pragma once
// The heap the start will fill, mapped before it is needed.
#include <cstddef>

// Maps about what the start allocates up to the sign-in dialog's first paint (the dialog's
// backing store among it) into the heap in one step, and keeps it there once freed: the
// start then writes into memory already mapped instead of taking a page fault on each
// fresh 4 KB page. Call it first in main, before the application object. Returns the bytes
// mapped: 0 where the C library or the kernel cannot (and under AddressSanitizer, whose
// allocator is not the heap's).
std::size_t prepareStartHeap();
