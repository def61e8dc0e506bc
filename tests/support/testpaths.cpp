#include "testpaths.h"

namespace TestPaths {
QString binDir()
{
    return QStringLiteral(TL_BIN_DIR);
}
QString binary(const QString &name)
{
    // The client as installed, when a check of an installation names it.
    if (name == QLatin1String("tessaloom") && qEnvironmentVariableIsSet("TL_PROGRAM"))
        return qEnvironmentVariable("TL_PROGRAM");
    return binDir() + QLatin1Char('/') + name;
}
QString sourceDir()
{
    return QStringLiteral(TL_SOURCE_DIR);
}
}
