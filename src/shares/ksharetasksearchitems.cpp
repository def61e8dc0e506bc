/*
 * Turns the text into a wildcard pattern and a list of words, tests items on the worker and
 * gathers the hits in a map ordered by date and trimmed to MaxHits. Nothing is sent until the walk
 * ends, so a paused search can clear the map and start over without the asker getting a hit twice.
 */
#include "shares/ksharetasksearchitems.h"

#include "network/wire/kcnxmsgout.h"
#include "shares/knetworksearch.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "users/kuseraccepted.h"

namespace {

QString patternOf(const QString &text)
{
    // The text "Big  Cat" gives *big*cat* and from it the words big and cat; blank text gives **
    // and no words.
    return QString(u'*' + text.simplified() + u'*').replace(u' ', u'*').toLower();
}

} // namespace

KShareTaskSearchItems::KShareTaskSearchItems(KUser *asker, qint32 requestId, const QString &text)
    : KShareTask(asker, requestId, 1)
    , mPattern(patternOf(text))
    , mWords(mPattern.split(u'*', Qt::SkipEmptyParts))
    , mWildcard(mPattern)
{ }

KShareTaskSearchItems::~KShareTaskSearchItems()
{
    pause();
}

void KShareTaskSearchItems::clearResults()
{
    mHits.clear();
}

bool KShareTaskSearchItems::matches(const KSharedItem *item) const
{
    if (mWildcard.matches(item->name()))
        return true;
    if (mWords.isEmpty())
        return false;
    const QString tags = item->customTags();
    if (tags.isEmpty())
        return false;
    const QStringList itemTags = tags.toLower().split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : mWords) {
        // A word has to equal a whole tag: cat finds the tag cat, not category.
        if (itemTags.contains(word))
            return true;
    }
    return false;
}

void KShareTaskSearchItems::addHit(const KSharedItem *item)
{
    const QDateTime date = item->creationDate();
    // A full map turns older dates away here; one equal to the oldest goes in at the front and is
    // the entry the trim below erases.
    if (int(mHits.size()) >= MaxHits && date < mHits.begin()->first)
        return;
    // Before the entries of the same date, so that of equal dates the later found go first.
    mHits.emplace_hint(mHits.lower_bound(date), date, item->filePath());
    while (int(mHits.size()) > MaxHits)
        mHits.erase(mHits.begin());
}

void KShareTaskSearchItems::runFolder(KSharedItem *folder)
{
    walkItems(folder, [this](KSharedItem *item) {
        if (matches(item))
            addHit(item);
        return true;
    });
}

void KShareTaskSearchItems::sendResults()
{
    KUserMore *asker = askingUser();
    if (!asker)
        return;
    if (asker->isMe()) {
        for (const auto &hit : mHits)
            emit itemFound(hit.second);
        emit searchFinished();
        return;
    }
    auto *contact = qobject_cast<KUserAccepted *>(asker);
    if (!contact)
        return;
    const bool chains = contact->isVersion3OrLater();
    for (const auto &hit : mHits) {
        // Looked up again, since the item may have gone after the worker noted its path.
        KSharedItem *item = KSharedItem::findByPath(hit.second);
        if (!item)
            continue;
        if (chains)
            item->sendAncestorChain(contact);
        KCnxMsgOut message(contact);
        message << qint16(KNetworkSearch::ItemSearchResult) << requestId() << item->id() << hit.second;
        // Without the chain, the message itself carries size and time: -1 as the size of a
        // directory, 0 for a time that is not valid.
        if (!chains) {
            QDateTime modified;
            qint64 size = -1;
            if (auto *file = qobject_cast<KSharedFile *>(item)) {
                size = file->size();
                modified = file->lastModified();
            } else if (auto *directory = qobject_cast<KSharedDirectory *>(item)) {
                modified = directory->lastModified();
            }
            message << size << (modified.isValid() ? KCnxMsgOut::toFileTime(modified) : quint64(0));
        }
        contact->send(&message, 0);
    }
    KNetworkSearch::sendItemSearchEnd(contact, requestId());
}
