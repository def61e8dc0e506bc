#include "shares/knetworksearch.h"

#include "network/knetwork.h"

KNetworkSearch::KNetworkSearch(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{ }

KNetworkSearch::~KNetworkSearch() = default;

bool KNetworkSearch::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    Q_UNUSED(message);
    // TODO(KSearch): A contact's search request (0x501) and the results and end of mine (0x502,
    // 0x503) are acted on once searches exist; the whole range is this manager's.
    return code >= 0x500 && code <= 0x5FF;
}
