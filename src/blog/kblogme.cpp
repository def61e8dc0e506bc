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

KBlogMe::KBlogMe(KUserMe *me)
    : KUserBlog(me)
{
    KNetwork *network = me ? me->network() : nullptr;
    if (KGroupList *groups = network ? network->groups() : nullptr) {
        connect(groups, &KGroupList::groupAboutToBeRemoved, this, &KUserBlog::removeGroup);
        connect(groups, &KGroupList::userAboutToBeRemovedFromGroup, this, &KUserBlog::removeUserFromGroup);
        connect(groups, &KGroupList::userAddedToGroup, this, &KUserBlog::addUserToGroup);
    }
    refresh();
}

KBlogMe::~KBlogMe() = default;

void KBlogMe::refresh()
{
    if (blogVersion() == 0) {
        setBlogVersion(readFile());
        if (!mTickets.isEmpty()) {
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
    if (!KBlogMessages::readIds(*message, &ids) || ids.isEmpty() || tooManyWaiting(contact))
        return;
    for (qint32 id : ids) {
        // Only what he may see: an id of a ticket hidden from him is passed over.
        const TBlogTicket *ticket = findTicket(id);
        if (ticket && isServable(*ticket, contact))
            sendTicket(ticket, 0, contact);
    }
    KCnxMsgOut out(contact);
    KBlogMessages::writeNumber(out, BlogVersion, 0);
    post(contact, out);
}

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
    addComment(comment);
}

TBlogSummary KBlogMe::summaryFor(qint32 seenVersion, const KUserAccepted *contact) const
{
    TBlogSummary summary;
    summary.hasNew = hasNewContentFor(seenVersion, contact);
    const TBlogTicket *newest = nullptr;
    for (const TBlogTicket &ticket : mTickets) {
        if (ticket.deleted || !isVisibleTo(ticket, contact))
            continue;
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
    TBlogTicket copy = ticket;
    copy.version = takeVersion();
    copy.creationDate = KClock::now();
    if (TBlogTicket *stored = ticketById(copy.id)) {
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
    TBlogComment copy = comment;
    copy.version = takeVersion();
    copy.creationDate = KClock::now();
    if (TBlogTicket *ticket = ticketById(copy.ticketId)) {
        if (TBlogComment *stored = ticket->findComment(copy.id)) {
            copy.creationDate = stored->creationDate;
            *stored = copy;
        }
    }
    emit blogModification();
}

void KBlogMe::blogModified()
{
    writeFile(blogVersion());
    emit updateDisplay();
    KNetwork *network = user() ? user()->network() : nullptr;
    KUserList *users = network ? network->users() : nullptr;
    KUserAcceptedList *contacts = users ? users->acceptedList() : nullptr;
    if (!contacts)
        return;
    for (KUserAccepted *contact : contacts->connectedUsers()) {
        if (!contact->isVersion3OrLater())
            continue;
        KCnxMsgOut out(contact);
        KBlogMessages::writeBare(out, BlogModified);
        post(contact, out);
    }
}

int KBlogMe::waitingFor(const KUserAccepted *contact) const
{
    const auto it = mOutbox.constFind(contact);
    return it == mOutbox.cend() ? 0 : int(it->size());
}

void KBlogMe::post(KUserAccepted *contact, KCnxMsgOut &message)
{
    if (!contact || !contact->isConnected())
        return;
    auto it = mOutbox.find(contact);
    if (it == mOutbox.end()) {
        it = mOutbox.insert(contact, {});
        // Answers wait for the connection to take what it holds; a contact that goes
        // takes his waiting answers with him.
        connect(contact, &KUserAccepted::readyWrite, this, [this, contact] { flush(contact); });
        connect(contact, &KUserAccepted::disconnected, this, [this, contact] { mOutbox[contact].clear(); });
        connect(contact, &QObject::destroyed, this, [this, contact] { mOutbox.remove(contact); });
    }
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
        if (!contact->isConnected() || !cnx) {
            waiting.clear();
            return;
        }
        if (cnx->messagesToWrite() >= PaceWindow)
            return;
        KCnxMsgOut next = std::move(waiting.front());
        waiting.pop_front();
        contact->send(&next, 0);
    }
}
