#pragma once
#include <QString>

namespace TestPaths {
// Folder of the built executables (client, stand-in server, tools).
QString binDir();
// Full path of one built executable.
QString binary(const QString &name);
// Root of the source tree (fixtures, resources).
QString sourceDir();
}
