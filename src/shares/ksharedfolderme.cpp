#include "shares/ksharedfolderme.h"

#include "core/kmain.h"
#include "network/knetwork.h"

#include <QDir>

QString KSharedFolderMe::definitionsPath()
{
    const KMain *app = KMain::instance();
    return definitionsPath(app ? app->network() : nullptr);
}

QString KSharedFolderMe::definitionsPath(const KNetwork *network)
{
    if (!network || network->dataPath().isEmpty())
        return QString();
    return network->dataPath() + QDir::separator() + QStringLiteral("sharedfolders");
}
