#include "network/knetworkcache.h"

#include "network/knetwork.h"

#include <QDir>
#include <QSettings>

namespace {
const char kNextIdKey[] = "NetworkCache_NextRessourceId";
}

KNetworkCache::KNetworkCache(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    if (network && !network->dataPath().isEmpty()) {
        mFolder = network->dataPath() + QDir::separator() + QStringLiteral("ressources");
        QDir().mkpath(mFolder);
    }
    if (network && network->settings())
        mNextId = network->settings()->value(QLatin1String(kNextIdKey), 1).toInt();
}

KNetworkCache::~KNetworkCache() = default;

bool KNetworkCache::isRessource(const QString &name)
{
    return name.startsWith(QStringLiteral("/%1").arg(QStringLiteral("ressources")));
}

bool KNetworkCache::isAnimation(const QString &name)
{
    return name.startsWith(QStringLiteral("/%1/%2_").arg(QStringLiteral("ressources"), QStringLiteral("anim")));
}

bool KNetworkCache::dispatchMessage(int code, KCnxMsgIn *message)
{
    Q_UNUSED(message);
    // TODO(KNetworkCache::resources): Requests, chunks and refusals of resources (0x901-0x903) are answered here once
    // resources are stored; the other codes of the pattern are taken and ignored.
    return (code & 0x900) == 0x900;
}
