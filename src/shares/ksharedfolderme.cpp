#include "shares/ksharedfolderme.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"

#include <QDir>

QString KSharedFolderMe::definitionsPath()
{
    return definitionsPath(KMainServices::currentNetwork());
}

QString KSharedFolderMe::definitionsPath(const KNetwork *network)
{
    if (!network || network->dataPath().isEmpty())
        return QString();
    return network->dataPath() + QDir::separator() + QStringLiteral("sharedfolders");
}
