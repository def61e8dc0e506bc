#pragma once
#include <QString>

// Loads one of the program's own libraries (libNAME.so beside the program) once; a library
// registers what it offers as it loads. False when it could not be loaded (logged once).
bool loadProgramLibrary(const QString &name);
