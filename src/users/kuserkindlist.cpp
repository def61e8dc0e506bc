#include "users/kuserkindlist.h"

#include "network/knetwork.h"

KUserKindList::KUserKindList(KNetwork *network)
    : QObject(network)
{ }

KNetwork *KUserKindList::network() const
{
    return qobject_cast<KNetwork *>(parent());
}
