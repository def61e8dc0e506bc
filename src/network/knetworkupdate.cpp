#include "network/knetworkupdate.h"

#include "core/klog.h"
#include "core/kobject.h"
#include "network/knetwork.h"

KNetworkUpdate::KNetworkUpdate(KNetwork *network)
    : mNetwork(network)
{
}

KNetworkUpdate::~KNetworkUpdate() = default;

void KNetworkUpdate::addObjectToUpdate(qint32 kind, qint32 id)
{
    const TObjectRef ref(kind, id);
    if (mQueue.contains(ref))
        return;
    mQueue.append(ref);
    start();
}

void KNetworkUpdate::addObjectToUpdate(KObject *object)
{
    if (object)
        addObjectToUpdate(object->kind(), object->id());
}

void KNetworkUpdate::addAllToUpdate()
{
    addObjectToUpdate(KObject::UNKNOWN, 0);
}

void KNetworkUpdate::start()
{
    if (!mNetwork || !mNetwork->isOpened())
        return; // the queue keeps its pairs until the network opens
    // The "GetObjects" request for the next batch of at most 8 pairs goes out here
    // once the server command queue carries it; until then the pairs stay queued.
    qCDebug(lcNetwork) << "objects waiting for a refresh:" << mQueue.size();
}
