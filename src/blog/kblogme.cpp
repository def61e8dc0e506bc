/*
 * Looks after the signed-in user's own blog: it answers contacts' requests, applies edits, and
 * saves the result. An edit first reserves room in the file, then takes a new version and changes
 * mTickets. blogModified starts a short delay, startWrite hands a copy to the writer thread, and
 * finishWrite books the result and tells the contacts. Messages to contacts wait in mOutbox, one
 * queue each, and leave as the connection takes them. flush(bool) settles the file, while
 * flush(contact) empties a queue.
 */
#include "blog/kblogme.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

KBlogMe::KBlogMe(KUserMe *me)
    : KUserBlog(me)
{
    KNetwork *network = me ? me->network() : nullptr;
    if (KGroupList *groups = network ? network->groups() : nullptr) {
        // Group removals are heard before they happen, while the group and its members can still
        // be looked up.
        connect(groups, &KGroupList::groupAboutToBeRemoved, this, &KUserBlog::removeGroup);
        connect(groups, &KGroupList::userAboutToBeRemovedFromGroup, this, &KUserBlog::removeUserFromGroup);
        connect(groups, &KGroupList::userAddedToGroup, this, &KUserBlog::addUserToGroup);
    }
    // One writer thread of its own: writes go one at a time, and nothing else in the
    // program holds them up.
    mWriter.setMaxThreadCount(1);
    mWriteTimer.setSingleShot(true);
    mWriteTimer.setInterval(WriteDelayMs);
    connect(&mWriteTimer, &QTimer::timeout, this, &KBlogMe::startWrite);
    connect(&mWritingWatcher, &QFutureWatcherBase::finished, this, &KBlogMe::finishWrite);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KBlogMe::flushFile);
    // Signing out: written while I am still whole; my contacts are gone by then.
    if (me)
        connect(me, &KUser::userAboutToBeDeleted, this, [this] { flush(false); });
    refresh();
}

KBlogMe::~KBlogMe()
{
    // Contacts are gone by now: the file alone.
    flush(false);
}

// The file is read just while the version is 0. Later calls only redraw, so edits held in memory
// are not replaced by older text from disk.
void KBlogMe::refresh()
{
    if (blogVersion() == 0) {
        setBlogVersion(readFile());
        // The starting size for the room check in takeFileRoom; a blog without tickets starts from
        // 0.
        mWrittenBytes = mTickets.isEmpty() ? 0 : QFileInfo(blogFilePath()).size();
        if (!mTickets.isEmpty()) {
            // The title is taken from the first ticket, so the sort has to come before it.
            sortTickets();
            setLastPostTitle(mTickets.first().title);
        }
    }
    emit updateDisplay();
}

bool KBlogMe::isServable(const TBlogTicket &ticket, const KUserAccepted *contact) const
{
    // A deletion tells nothing but an id, and must reach whoever saw the ticket: the file
    // keeps no groups for a deleted ticket, so after a restart nobody would see it go.
    return ticket.deleted || isVisibleTo(ticket, contact);
}

// The contact must not be null. The limit is tested once per request, before answering, so a
// single long answer may take the queue past it; answers already waiting are kept.
bool KBlogMe::tooManyWaiting(KUserAccepted *contact) const
{
    if (waitingFor(contact) < MaxWaitingAnswers)
        return false;
    qCWarning(lcBlog) << "contact" << contact->id() << "asks again before taking the answers: request dropped";
    return true;
}

void KBlogMe::onChangesRequest(KCnxMsgIn *message, KUserAccepted *contact)
{
    qint32 v = 0;
    if (!contact || !KBlogMessages::readNumber(*message, &v) || !contact->isConnected() || tooManyWaiting(contact))
        return;
    // Tickets go first and the version last: the receiving side takes the version as the end of
    // the answer.
    for (const TBlogTicket &ticket : mTickets) {
        if (isServable(ticket, contact))
            sendTicket(&ticket, v, contact);
    }
    KCnxMsgOut out(contact);
    KBlogMessages::writeNumber(out, BlogVersion, blogVersion());
    post(contact, out);
}

void KBlogMe::onTicketsRequest(KCnxMsgIn *message, KUserAccepted *contact)
{
    if (!contact || !contact->isConnected())
        return;
    QList<qint32> ids;
    // An empty list gets no answer at all, not even a closing version.
    if (!KBlogMessages::readIds(*message, &ids) || ids.isEmpty() || tooManyWaiting(contact))
        return;
    for (qint32 id : ids) {
        // Only what he may see: an id of a ticket hidden from him is passed over.
        const TBlogTicket *ticket = findTicket(id);
        if (ticket && isServable(*ticket, contact))
            sendTicket(ticket, 0, contact);
    }
    KCnxMsgOut out(contact);
    // The closing number is 0 and not my version, because this answer holds chosen tickets and not
    // every change up to a version.
    KBlogMessages::writeNumber(out, BlogVersion, 0);
    post(contact, out);
}

// Of the message, just the ticket id and the text are used; addComment sets the date. Whether the
// contact may see the ticket is tested here, because addComment does not ask.
void KBlogMe::onPutComment(KCnxMsgIn *message, KUserAccepted *contact)
{
    TBlogPutComment put;
    if (!contact || !KBlogMessages::readPutComment(*message, &put))
        return;
    const TBlogTicket *ticket = findTicket(put.ticketId);
    if (!ticket || ticket->deleted || !isVisibleTo(*ticket, contact)) {
        qCDebug(lcBlog) << "comment of contact" << contact->id() << "on a ticket he cannot comment dropped";
        return;
    }
    TBlogComment comment;
    comment.ticketId = put.ticketId;
    comment.text = put.text;
    // The author is the contact on the line, whoever the message names.
    comment.authorId = contact->id();
    comment.authorName = contact->name();
    // No message refuses a comment: the one past his share, or past what the file may
    // hold, is dropped, and he does not find it when he reads my blog again.
    const TShare share = shareOf(comment.authorId);
    const qint64 bytes = fileBytesOf(comment);
    // A comment that brings the bytes exactly to the limit is still taken, while the count is
    // refused as soon as the limit is already reached.
    if (share.count >= MaxCommentsPerContact || share.bytes + bytes > MaxCommentBytesPerContact) {
        qCDebug(lcBlog) << "comment of contact" << contact->id() << "past his share of my blog dropped";
        return;
    }
    const qint32 before = blogVersion();
    addComment(comment);
    // Brings the cached share forward without a recount. If the version went from 41 to 42 and the
    // shares were counted at 41, adding this comment makes them right for 42. If addComment
    // refused, the version stands still and nothing is added; if it moved further, shareOf counts
    // afresh next time.
    if (blogVersion() == before + 1 && mSharesVersion == before) {
        mShares[comment.authorId].count += 1;
        mShares[comment.authorId].bytes += bytes;
        mSharesVersion = blogVersion();
    }
}

// Counts are kept for one blog version and made again when it differs, so a change to comments
// that took no new version would leave them stale. Deleted comments are left out, which gives
// their author the room back.
KBlogMe::TShare KBlogMe::shareOf(qint32 authorId)
{
    if (mSharesVersion != blogVersion()) {
        mShares.clear();
        for (const TBlogTicket &ticket : mTickets) {
            for (const TBlogComment &comment : ticket.comments) {
                if (comment.deleted)
                    continue;
                TShare &share = mShares[comment.authorId];
                share.count += 1;
                share.bytes += fileBytesOf(comment);
            }
        }
        mSharesVersion = blogVersion();
    }
    // An author without comments gets an empty share, and no entry is added for him.
    return mShares.value(authorId);
}

// Call this before changing anything: a refusal must leave both the tickets and the version as
// they were. A modified record is counted in full beside its old text, until a write sets the real
// size through written.
bool KBlogMe::takeFileRoom(qint64 bytes)
{
    if (fileBytes() + bytes > MaxFileBytes) {
        // The warning is logged once, and again only after some change has fitted in between.
        if (!mToldFileFull)
            qCWarning(lcBlog) << "my blog file would pass" << MaxFileBytes << "bytes: changes are dropped";
        mToldFileFull = true;
        return false;
    }
    mToldFileFull = false;
    mAddedBytes += bytes;
    return true;
}

// Looks just at what this contact may see. The title comes from the newest ticket, but the last
// modification also counts comments: a ticket from Monday with a comment from Friday gives Friday.
// With no visible ticket the date stays invalid.
TBlogSummary KBlogMe::summaryFor(qint32 seenVersion, const KUserAccepted *contact) const
{
    TBlogSummary summary;
    summary.hasNew = hasNewContentFor(seenVersion, contact);
    const TBlogTicket *newest = nullptr;
    for (const TBlogTicket &ticket : mTickets) {
        if (ticket.deleted || !isVisibleTo(ticket, contact))
            continue;
        // The first visible ticket is taken even without a valid date; a later one replaces it
        // just with a strictly newer date, so on a tie the earlier in the list stays.
        if (!newest || (ticket.creationDate.isValid() && ticket.creationDate > newest->creationDate))
            newest = &ticket;
        const auto raise = [&](const QDateTime &date) {
            if (date.isValid() && (!summary.lastModification.isValid() || date > summary.lastModification))
                summary.lastModification = date;
        };
        raise(ticket.creationDate);
        for (const TBlogComment &comment : ticket.comments) {
            if (!comment.deleted)
                raise(comment.creationDate);
        }
    }
    // Said in English: the reader shows it in his own language.
    summary.lastPostTitle = newest ? newest->title : QStringLiteral("No posts");
    return summary;
}

// With a ticket given, its id alone is sent and the group is not looked at; otherwise the group's
// tickets are gathered according to the code.
void KBlogMe::notifyTicketVisibility(KUserAccepted *contact, KGroup *group, qint16 code, const TBlogTicket *ticket)
{
    if (!contact || !contact->isConnected())
        return;
    QList<qint32> ids;
    if (ticket) {
        ids.append(ticket->id);
    } else if (group) {
        for (const TBlogTicket &t : mTickets) {
            if (t.deleted)
                continue;
            // May name a ticket he already has through another group; the receiving side asks just
            // for those it lacks.
            if (code == BlogTicketsVisible && t.groups.contains(group->id()))
                ids.append(t.id);
            // A ticket for everyone stays his whatever his groups.
            else if (code == BlogTicketsHidden && !t.forall && isVisibleOnlyThrough(t, group, contact))
                ids.append(t.id);
        }
    }
    if (ids.isEmpty())
        return;
    KCnxMsgOut out(contact);
    KBlogMessages::writeIds(out, EBlogMessage(code), ids);
    post(contact, out);
}

// The ticket must already carry the new groups, as visibility is judged by it. Going from groups 1
// and 2 to 2 and 3, members of 1 are told it is hidden unless they still see it, members of 3 that
// it is visible, and group 2 causes no notice.
void KBlogMe::ticketGroupsChanged(const QList<qint32> &oldGroups, const QList<qint32> &newGroups,
                                  const TBlogTicket &ticket)
{
    KNetwork *network = user() ? user()->network() : nullptr;
    KGroupList *groups = network ? network->groups() : nullptr;
    if (!groups)
        return;
    for (KGroup *group : groups->groups()) {
        const bool was = oldGroups.contains(group->id());
        const bool is = newGroups.contains(group->id());
        if (was == is)
            continue;
        for (KUser *member : group->users()) {
            auto *contact = qobject_cast<KUserAccepted *>(member);
            if (!contact)
                continue;
            // Still his through another group: hiding it would show it deleted to him.
            if (was && isVisibleTo(ticket, contact))
                continue;
            notifyTicketVisibility(contact, group, is ? BlogTicketsVisible : BlogTicketsHidden, &ticket);
        }
    }
}

void KBlogMe::modifyTicket(const TBlogTicket &ticket)
{
    // Room is asked for before takeVersion, so a refused edit does not use up a version.
    if (!takeFileRoom(fileBytesOf(ticket)))
        return;
    TBlogTicket copy = ticket;
    copy.version = takeVersion();
    copy.creationDate = KClock::now();
    if (TBlogTicket *stored = ticketById(copy.id)) {
        // The stored creation date and comments win over those passed in, so an editor working on
        // an older copy cannot drop comments that arrived meanwhile.
        copy.creationDate = stored->creationDate;
        copy.comments = stored->comments;
        if (stored->groups != copy.groups)
            ticketGroupsChanged(stored->groups, copy.groups, copy);
        // The notices above may have run events: look it up again.
        if (TBlogTicket *again = ticketById(copy.id))
            *again = copy;
    }
    emit blogModification();
}

void KBlogMe::addComment(const TBlogComment &comment)
{
    if (!takeFileRoom(fileBytesOf(comment)))
        return;
    // Ticket id, text and author are kept from the argument; id, date, version and the deleted
    // mark are set here.
    TBlogComment copy = comment;
    copy.creationDate = KClock::now();
    copy.deleted = false;
    copy.version = takeVersion();
    copy.id = takeId();
    if (TBlogTicket *ticket = ticketById(copy.ticketId)) {
        ticket->comments.append(copy);
        sortComments(ticket);
        raiseLastModification(copy.creationDate);
    }
    emit blogModification();
}

void KBlogMe::modifyComment(const TBlogComment &comment)
{
    if (!takeFileRoom(fileBytesOf(comment)))
        return;
    TBlogComment copy = comment;
    copy.version = takeVersion();
    copy.creationDate = KClock::now();
    if (TBlogTicket *ticket = ticketById(copy.ticketId)) {
        if (TBlogComment *stored = ticket->findComment(copy.id)) {
            // The rest of the record is replaced by the argument, so the caller must pass the
            // whole comment and not just the changed text.
            copy.creationDate = stored->creationDate;
            *stored = copy;
        }
    }
    emit blogModification();
}

void KBlogMe::blogModified()
{
    emit updateDisplay();
    mChanged = true;
    // Counts the changes, since several may share one write but each is told separately.
    ++mUntold;
    // A running timer is not started anew, so steady editing cannot put the write off for ever.
    // While a write is in flight, finishWrite starts the timer instead.
    if (!mInFlight && !mWriteTimer.isActive())
        mWriteTimer.start();
}

void KBlogMe::startWrite()
{
    if (mInFlight || !mChanged)
        return;
    mChanged = false;
    mInFlight = true;
    // The counters move from "added" and "untold" to "writing" and "telling", so changes made
    // during the write are counted for the next one.
    mWritingBytes = mAddedBytes;
    mAddedBytes = 0;
    mTelling = mUntold;
    mUntold = 0;
    // The records share their texts with mine, so the copy costs nothing here; the
    // text is built, tested and written on the writer's thread.
    const QList<TBlogTicket> tickets = mTickets;
    const qint32 v = blogVersion();
    const QString path = blogFilePath();
    const bool keep = keepUnreadable();
    // The lambda holds copies and not this object, so edits on the main thread do not reach the
    // text being built.
    mWriting =
        QtConcurrent::run(&mWriter, [tickets, v, path, keep] { return writeText(path, fileText(tickets, v), keep); });
    mWritingWatcher.setFuture(mWriting);
}

void KBlogMe::finishWrite()
{
    // flush may already have taken the result, and a late signal may belong to an earlier write
    // while a new one is running; both are passed over here.
    if (!mInFlight || !mWriting.isFinished())
        return;
    mInFlight = false;
    written(mWriting.result(), true);
    if (mChanged && !mWriteTimer.isActive())
        mWriteTimer.start();
}

void KBlogMe::written(const TFileWrite &done, bool tell)
{
    if (done.keptAside)
        keptAside();
    if (done.written)
        ++mFileWrites;
    // The size reported by the write replaces the estimate, and the bytes booked for it are
    // cleared so that they are not counted twice.
    mWrittenBytes = done.bytes;
    mWritingBytes = 0;
    // Each change is told once it is on disk, so that what a contact heard of survives
    // a crash.
    const int changes = mTelling;
    // Cleared even when nobody is to be told, and before the telling, so the same changes are not
    // announced again.
    mTelling = 0;
    if (tell)
        tellContacts(changes);
}

void KBlogMe::flushFile()
{
    flush(true);
}

// Blocks the caller. It first waits for a write in flight and then writes newer changes itself, so
// two writes do not overlap and the newest text lands last.
void KBlogMe::flush(bool tell)
{
    mWriteTimer.stop();
    if (mInFlight) {
        mWriting.waitForFinished();
        // Cleared by hand, so that the watcher's signal, which arrives later, finds nothing to do
        // in finishWrite.
        mInFlight = false;
        written(mWriting.result(), tell);
    }
    // The timer may have been started again by a change made while contacts were being told.
    mWriteTimer.stop();
    if (!mChanged)
        return;
    mChanged = false;
    mWritingBytes = mAddedBytes;
    mAddedBytes = 0;
    mTelling = mUntold;
    mUntold = 0;
    written(writeText(blogFilePath(), fileText(mTickets, blogVersion()), keepUnreadable()), tell);
}

void KBlogMe::tellContacts(int changes)
{
    if (changes <= 0)
        return;
    KNetwork *network = user() ? user()->network() : nullptr;
    KUserList *users = network ? network->users() : nullptr;
    KUserAcceptedList *contacts = users ? users->acceptedList() : nullptr;
    if (!contacts)
        return;
    for (KUserAccepted *contact : contacts->connectedUsers()) {
        if (!contact->isVersion3OrLater())
            continue;
        // One message for each change: three edits saved by one write send three.
        for (int i = 0; i < changes; ++i) {
            KCnxMsgOut out(contact);
            KBlogMessages::writeBare(out, BlogModified);
            post(contact, out);
        }
    }
}

int KBlogMe::waitingFor(const KUserAccepted *contact) const
{
    // Looks the contact up without adding an entry, as post sets up its connections just when the
    // entry is missing.
    const auto it = mOutbox.constFind(contact);
    return it == mOutbox.cend() ? 0 : int(it->size());
}

void KBlogMe::post(KUserAccepted *contact, KCnxMsgOut &message)
{
    if (!contact || !contact->isConnected())
        return;
    // The signals are connected once per contact. A disconnect empties the queue but keeps the
    // entry, so a contact who returns does not get a second set; the entry goes when the contact
    // is destroyed.
    auto it = mOutbox.find(contact);
    if (it == mOutbox.end()) {
        it = mOutbox.insert(contact, {});
        // Answers wait for the connection to take what it holds; a contact that goes
        // takes his waiting answers with him.
        connect(contact, &KUserAccepted::readyWrite, this, [this, contact] { flush(contact); });
        connect(contact, &KUserAccepted::disconnected, this, [this, contact] { mOutbox[contact].clear(); });
        connect(contact, &QObject::destroyed, this, [this, contact] { mOutbox.remove(contact); });
    }
    // Goes through the queue even when the connection is idle, so a new message cannot overtake
    // waiting ones.
    it->push_back(message);
    flush(contact);
}

void KBlogMe::flush(KUserAccepted *contact)
{
    auto it = mOutbox.find(contact);
    if (it == mOutbox.end())
        return;
    std::deque<KCnxMsgOut> &waiting = *it;
    while (!waiting.empty()) {
        KCnxVpn *cnx = contact->connection();
        // Tested anew for each message, since sending one may end the connection.
        if (!contact->isConnected() || !cnx) {
            waiting.clear();
            return;
        }
        // The rest stays queued until readyWrite calls this again.
        if (cnx->messagesToWrite() >= PaceWindow)
            return;
        // Taken off the queue before it is sent, so a call back into flush during send does not
        // send it twice.
        KCnxMsgOut next = std::move(waiting.front());
        waiting.pop_front();
        contact->send(&next, 0);
    }
}
