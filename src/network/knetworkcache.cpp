#include "network/knetworkcache.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "users/kuser.h"
#include "users/kuserlist.h"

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

KUser *KNetworkCache::ressourceOwner(const QString &name, KNetwork *network)
{
    if (!network)
        network = KMainServices::currentNetwork();
    KUserList *users = network ? network->users() : nullptr;
    if (!users || name.size() <= 17)
        return nullptr;
    // "/ressources/" and the kind with its '_', then the install id and the user id.
    const QStringList parts = name.mid(17).split(QLatin1Char('_'));
    if (parts.size() < 2)
        return nullptr;
    bool installOk = false;
    bool userOk = false;
    const quint32 install = parts.at(0).toUInt(&installOk);
    const int userId = parts.at(1).toInt(&userOk);
    if (!installOk || !userOk)
        return nullptr;
    KUser *user = users->userById(userId);
    const KMainServices *app = KMainServices::instance();
    if (user && user->isMe() && (!app || app->installId() != install))
        return nullptr;
    return user;
}

bool KNetworkCache::dispatchMessage(int code, KCnxMsgIn *message)
{
    Q_UNUSED(message);
    // TODO(KNetworkCache::resources): Requests, chunks and refusals of resources (0x901-0x903) are answered here once
    // resources are stored; the other codes of the pattern are taken and ignored.
    return (code & 0x900) == 0x900;
}
