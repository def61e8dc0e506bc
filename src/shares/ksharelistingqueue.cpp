/*
 * Sends folder listings to one contact in small messages, no faster than its connection takes
 * them. Listings wait in a queue and go out one after another: sendMore() works on the front one
 * until the connection is full, and readyWrite() resumes it. Each listing is a stack of frames,
 * one per container being walked, and step() advances the top frame by at most one message. A lost
 * connection drops the whole queue without calling the done callbacks.
 */
#include "shares/ksharelistingqueue.h"

#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"

#include <memory>

KShareListingQueue::KShareListingQueue(KUserAccepted *contact)
    : mContact(contact)
{
    connect(contact, &KUserAccepted::readyWrite, this, &KShareListingQueue::sendMore);
}

KShareListingQueue::~KShareListingQueue() = default;

// Children are remembered by id and looked up again when their turn comes, so one removed
// meanwhile is skipped rather than reached through a stale pointer.
KShareListingQueue::TFrame KShareListingQueue::frameOf(const KSharedItem *container, quint32 since)
{
    TFrame frame;
    frame.container = const_cast<KSharedItem *>(container);
    frame.path = container->filePath();
    frame.revision = container->revision();
    frame.since = since;
    const QList<KSharedItem *> children = container->children();
    frame.ids.reserve(children.size());
    for (const KSharedItem *child : children)
        frame.ids.append(child->id());
    return frame;
}

// On false, nothing is queued and done is never called. On true, done may already have run before
// this returns, since sending starts at once.
bool KShareListingQueue::add(const KSharedItem *container, quint32 since, bool recursive, std::function<void()> done)
{
    if (!container || !mContact)
        return false;
    if (int(mListings.size()) >= MaxListings)
        return false;
    TListing listing;
    listing.recursive = recursive;
    listing.done = std::move(done);
    listing.stack.push_back(frameOf(container, since));
    mListings.push_back(std::move(listing));
    sendMore();
    return true;
}

void KShareListingQueue::clear()
{
    mListings.clear();
}

// Without a connection this says not full; sendMore() checks isConnected() before asking.
bool KShareListingQueue::connectionFull() const
{
    const KCnxVpn *cnx = mContact ? mContact->connection() : nullptr;
    return cnx && cnx->messagesToWrite() >= MaxQueuedMessages;
}

void KShareListingQueue::sendMore()
{
    // A send may drain the queue at once and come back here through readyWrite().
    if (mSending)
        return;
    mSending = true;
    const QPointer<KShareListingQueue> alive(this);
    while (!mListings.empty()) {
        if (!mContact || !mContact->isConnected()) {
            mListings.clear();
            break;
        }
        if (connectionFull())
            break;
        if (step(mListings.front()))
            continue;
        // The listing leaves the queue before its callback runs, so the callback may add another:
        // the nested sendMore() returns at once and this loop picks the new listing up.
        std::function<void()> done = std::move(mListings.front().done);
        mListings.pop_front();
        if (done)
            done();
        // The callback may have destroyed this queue, and then no member may be touched, mSending
        // included.
        if (!alive)
            return;
    }
    mSending = false;
}

// Returns true while the listing may have more to do, even if this call only pushed a frame, and
// false once its stack is empty.
bool KShareListingQueue::step(TListing &listing)
{
    while (!listing.stack.empty()) {
        TFrame &frame = listing.stack.back();
        const KSharedItem *container = frame.container;
        if (!container) {
            // Gone meanwhile: the contact hears of it through the changes of my folder.
            listing.stack.pop_back();
            continue;
        }
        if (!frame.closed) {
            // The next up to 16 children changed since the revision, as they are now.
            QList<const KSharedItem *> records;
            // Skipped children don't count towards the 16, so records stays empty only when the
            // ids have run out. With 40 changed children the messages carry 16, 16, 8 and 0
            // records.
            while (frame.next < frame.ids.size() && records.size() < RecordsPerMessage) {
                const KSharedItem *child = container->childById(frame.ids.at(frame.next++));
                if (!child || child->changeRevision() <= frame.since)
                    continue;
                if (child->isSharedFolder()) {
                    const auto *folder = qobject_cast<const KSharedFolderMe *>(child);
                    if (!folder || folder->accessFor(mContact) == 0 || !folder->isAvailable())
                        continue;
                }
                records.append(child);
            }
            KCnxMsgOut message(mContact);
            // The revision of the listing's start: whatever changed since comes with the next.
            message << qint16(KUserShare::ShareListing) << frame.revision << frame.path << qint32(records.size());
            for (const KSharedItem *child : std::as_const(records))
                child->writeRecord(&message);
            // The message without records is the closing one.
            frame.closed = records.isEmpty();
            mContact->send(&message, 0);
            // In a recursive listing the closed frame stays on the stack, as its nextChild still
            // has to walk the children.
            if (frame.closed && !listing.recursive)
                listing.stack.pop_back();
            return true;
        }
        // Recursive: each child that has children follows with its own listing, depth first.
        while (frame.nextChild < frame.ids.size()) {
            const KSharedItem *child = container->childById(frame.ids.at(frame.nextChild++));
            if (child && child->childCount() > 0) {
                // A subfolder is listed from revision 0, not from the parent's since. The push may
                // invalidate the frame reference, so the function returns right after it.
                listing.stack.push_back(frameOf(child, 0));
                return true;
            }
        }
        listing.stack.pop_back();
    }
    return false;
}
