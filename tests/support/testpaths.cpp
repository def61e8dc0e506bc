#include "testpaths.h"

namespace TestPaths {
QString binDir()
{
    return QStringLiteral(TL_BIN_DIR);
}
QString binary(const QString &name)
{
    return binDir() + QLatin1Char('/') + name;
}
QString sourceDir()
{
    return QStringLiteral(TL_SOURCE_DIR);
}
}
