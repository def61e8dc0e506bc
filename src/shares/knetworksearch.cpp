#include "shares/knetworksearch.h"

#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksearch.h"
#include "users/kuseraccepted.h"

KNetworkSearch::KNetworkSearch(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{ }

KNetworkSearch::~KNetworkSearch()
{
    const QList<KSearch *> searches = mSearches.values();
    mSearches.clear();
    qDeleteAll(searches);
}

KSearch *KNetworkSearch::newSearch(const QString &text, const QString &scopePath)
{
    auto *search = new KSearch(text, scopePath, this);
    mSearches.insert(search->id(), search);
    return search;
}

KSearch *KNetworkSearch::searchFromPath(const QString &path) const
{
    static const QLatin1String scheme("search://");
    if (!path.startsWith(scheme))
        return nullptr;
    const QString last = path.mid(scheme.size()).split(u'/').constLast();
    return searchById(last.section(u':', 0, 0).toInt());
}

bool KNetworkSearch::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    if (code < 0x500 || code > 0x5FF)
        return false;
    auto *from = dynamic_cast<KUserAccepted *>(message->peer());
    switch (code) {
    case ItemSearchRequest: handleRequest(message, from); break;
    case ItemSearchResult:
    case ItemSearchEnd: {
        qint32 id = 0;
        *message >> id;
        if (KSearch *search = searchById(id))
            search->onMessage(code, message, from);
        break;
    }
    default: break;
    }
    return true;
}

void KNetworkSearch::handleRequest(KCnxMsgIn *message, KUserAccepted *from)
{
    qint32 id = 0;
    QString text;
    *message >> id >> text;
    if (!from || message->isBad())
        return;
    // TODO(KShareTask): queue an item search of my folders for the contact; until then the
    // contact hears at once that nothing was found.
    sendItemSearchEnd(from, id);
}

void KNetworkSearch::sendItemSearchEnd(KUserAccepted *contact, qint32 searchId)
{
    KCnxMsgOut message(contact);
    message << qint16(ItemSearchEnd) << searchId;
    contact->send(&message, 0);
}
