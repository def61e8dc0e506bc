#pragma once
#include <QString>

namespace TestPaths {
// Folder of the built executables (client, stand-in server, tools).
QString binDir();
// Full path of one built executable; the client is the one TL_PROGRAM names when set
// (an installed copy).
QString binary(const QString &name);
// Root of the source tree (fixtures, resources).
QString sourceDir();
}
