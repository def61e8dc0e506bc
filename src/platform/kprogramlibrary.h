#pragma once
#include <QString>

// Loads one of the program's own libraries (libNAME.so beside the program) once; a library
// registers what it offers as it loads. False when it could not be loaded (logged once).
bool loadProgramLibrary(const QString &name);

// The maker a program library registers as it loads: the one already set (linked in, as in
// the tests, or loaded before), else the one the library sets when loaded now; null when
// the library cannot be loaded.
template <typename Maker> Maker programLibraryMaker(const QString &name, const Maker &registered)
{
    if (!registered)
        loadProgramLibrary(name);
    return registered;
}
