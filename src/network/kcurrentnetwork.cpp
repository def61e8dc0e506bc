/*
 * Forwards calls to whichever network is current at that moment, so callers need not hold a
 * network pointer. The lookup is repeated on each call and nothing is kept in between. Without a
 * network, the getters give null, false or an empty value; objectFromPath() is passed on without
 * looking for one.
 */
#include "network/kcurrentnetwork.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"

#include <QSettings>

namespace {
KNetwork *network()
{
    return KMainServices::currentNetwork();
}
} // namespace

bool KCurrentNetwork::isOpened()
{
    // A network object may exist without being opened, so a non-null pointer alone is not enough.
    const KNetwork *net = network();
    return net && net->isOpened();
}

QString KCurrentNetwork::sessionId()
{
    const KNetwork *net = network();
    return net ? net->sessionId() : QString();
}

QSettings *KCurrentNetwork::settings()
{
    const KNetwork *net = network();
    return net ? net->settings() : nullptr;
}

QString KCurrentNetwork::settingsKey(const QString &key)
{
    // With the group "Net/7", the key "Mute" becomes "Net/7/Mute". Without settings or with no
    // group set, the key comes back unchanged.
    const QSettings *values = settings();
    const QString group = values ? values->group() : QString();
    return group.isEmpty() ? key : group + u'/' + key;
}

KUserList *KCurrentNetwork::users()
{
    const KNetwork *net = network();
    return net ? net->users() : nullptr;
}

KUserMe *KCurrentNetwork::me()
{
    const KNetwork *net = network();
    return net ? net->me() : nullptr;
}

KGroupList *KCurrentNetwork::groups()
{
    const KNetwork *net = network();
    return net ? net->groups() : nullptr;
}

KNetworkTraffic *KCurrentNetwork::traffic()
{
    const KNetwork *net = network();
    return net ? net->traffic() : nullptr;
}

KNetworkChat *KCurrentNetwork::chat()
{
    const KNetwork *net = network();
    return net ? net->chat() : nullptr;
}

KNetworkCache *KCurrentNetwork::cache()
{
    const KNetwork *net = network();
    return net ? net->cache() : nullptr;
}

QList<KTrafficItem *> KCurrentNetwork::transfersOfSharePath(const QString &remotePath)
{
    const KNetwork *net = network();
    return net ? net->transfersOfSharePath(remotePath) : QList<KTrafficItem *>();
}

KTrafficItem *KCurrentNetwork::downloadOfLocalFile(const QString &localPath)
{
    const KNetwork *net = network();
    return net ? net->downloadOfLocalFile(localPath) : nullptr;
}

void KCurrentNetwork::uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password)
{
    // Without a network the files are dropped, and the caller gets no sign of it.
    if (KNetwork *net = network())
        net->uploadFiles(files, password);
}

KNetworkSearch *KCurrentNetwork::search()
{
    const KNetwork *net = network();
    return net ? net->search() : nullptr;
}

KNetworkUpdate *KCurrentNetwork::updater()
{
    const KNetwork *net = network();
    return net ? net->updater() : nullptr;
}

KObject *KCurrentNetwork::objectFromPath(const QString &path, QStringList *rest)
{
    return KNetwork::objectFromPath(path, rest);
}
