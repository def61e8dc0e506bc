#pragma once
// The process's peak resident memory, and how to start counting it anew (Linux).
#include <cstdio>

namespace PeakMemory {

inline long bytes()
{
    long kib = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
                break;
        }
        std::fclose(status);
    }
    return kib * 1024;
}

// From here on the peak counts from the memory held now.
inline void reset()
{
    if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

} // namespace PeakMemory
