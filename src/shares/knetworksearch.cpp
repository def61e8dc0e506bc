/*
 * Keeps the searches started here under their ids and serves those that contacts send.
 * dispatchMessage() passes results to the matching KSearch and requests to handleRequest(), which
 * either queues a task on my share or answers at once with an end message.
 */
#include "shares/knetworksearch.h"

#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksearch.h"
#include "shares/ksharetasksearchitems.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

KNetworkSearch::TRequestLimits &KNetworkSearch::requestLimits()
{
    static TRequestLimits limits;
    return limits;
}

KNetworkSearch::KNetworkSearch(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{ }

KNetworkSearch::~KNetworkSearch()
{
    // The map is emptied before the deletions, so no lookup by id can reach a search that is being
    // destroyed.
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
    // The whole range belongs to this class: an unknown code inside it is swallowed and reported
    // as handled.
    if (code < 0x500 || code > 0x5FF)
        return false;
    auto *from = dynamic_cast<KUserAccepted *>(message->peer());
    switch (code) {
    case ItemSearchRequest: handleRequest(message, from); break;
    case ItemSearchResult:
    case ItemSearchEnd: {
        qint32 id = 0;
        *message >> id;
        // The id has already been read, so onMessage() continues behind it. Results for an unknown
        // id are dropped, and the sender is null when the peer is not a KUserAccepted.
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
    // A broken message or an unaccepted peer gets no answer, unlike the refusals below, which end
    // the search for the asker.
    if (!from || message->isBad())
        return;
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    KUserShare *root = me ? me->share() : nullptr;
    const TRequestLimits &limits = requestLimits();
    const qint32 askerId = from->id();
    // Searches cost my disk a walk each: a contact may not pile them up.
    if (!root || text.size() > MaxRequestText || mWaitingByContact.value(askerId) >= limits.perContact
        || mWaiting >= limits.total) {
        sendItemSearchEnd(from, id);
        return;
    }
    auto *task = new KShareTaskSearchItems(from, id, text);
    ++mWaitingByContact[askerId];
    ++mWaiting;
    // Counting down on destruction covers finished and cancelled tasks alike. The id is captured
    // instead of the contact, which may be gone by then, and entries at zero are removed so the
    // map does not grow.
    connect(task, &QObject::destroyed, this, [this, askerId] {
        --mWaiting;
        if (--mWaitingByContact[askerId] <= 0)
            mWaitingByContact.remove(askerId);
    });
    root->addTask(task);
}

void KNetworkSearch::sendItemSearchEnd(KUserAccepted *contact, qint32 searchId)
{
    KCnxMsgOut message(contact);
    message << qint16(ItemSearchEnd) << searchId;
    contact->send(&message, 0);
}
