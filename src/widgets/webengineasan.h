#pragma once
// Qt WebEngine 6.4 frees some objects of its own with a size other than the one they
// were made with, which AddressSanitizer stops at. A program (or test) that makes web
// views includes this header, so a sanitizer build runs on. Weak: a test program holds
// several tests that each include it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak)) const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
