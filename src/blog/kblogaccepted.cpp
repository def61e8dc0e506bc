/*
 * Keeps the local copy of a contact's blog current and passes the contact's own requests on to my
 * blog. On connecting it asks for a summary; a notice of visible tickets leads to a request for
 * those not held, and refresh asks for every change. Each request for tickets leaves an entry in
 * mAsked, which wasAskedFor consults and onVersion retires, so entries must be added in the order
 * the requests are sent.
 */
#include "blog/kblogaccepted.h"

#include "blog/kblogme.h"
#include "blog/kblogmessages.h"
#include "core/kclock.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

#include <QSet>
#include <QSettings>

#include <algorithm>

KBlogAccepted::KBlogAccepted(KUserAccepted *contact)
    : KUserBlog(contact)
{
    // A request dies with the connection that carried it.
    if (contact)
        connect(contact, &KUserAccepted::disconnected, this, [this] { mAsked.clear(); });
}

KBlogAccepted::~KBlogAccepted() = default;

KUserAccepted *KBlogAccepted::contact() const
{
    return qobject_cast<KUserAccepted *>(parent());
}

// Null when any step from the contact to my blog is missing; the request handlers then drop the
// message.
KBlogMe *KBlogAccepted::myBlog() const
{
    const KUserAccepted *from = contact();
    KNetwork *network = from ? from->network() : nullptr;
    KUserMe *me = network ? network->me() : nullptr;
    return me ? qobject_cast<KBlogMe *>(me->blog()) : nullptr;
}

void KBlogAccepted::sendNumber(qint16 code, qint32 value)
{
    KUserAccepted *to = contact();
    if (!to || !to->isConnected())
        return;
    KCnxMsgOut out(to);
    KBlogMessages::writeNumber(out, EBlogMessage(code), value);
    post(to, out);
}

void KBlogAccepted::refresh()
{
    const KUserAccepted *to = contact();
    // The connection is tested here although sendNumber tests it too: a request that was not sent
    // must leave no entry in mAsked, since no version would come to close it.
    if (to && to->isVersion3OrLater() && to->isConnected()) {
        sendNumber(BlogChangesRequest, blogVersion());
        noteAsked({true, {}});
        return;
    }
    emit updateDisplay();
}

// Takes just the ticket id and the text from the argument; author and date are filled in here, and
// the local copy is not touched.
void KBlogAccepted::addComment(const TBlogComment &comment)
{
    KUserAccepted *to = contact();
    const KNetwork *network = to ? to->network() : nullptr;
    const KUserMe *me = network ? network->me() : nullptr;
    if (!to || !me || !to->isConnected())
        return;
    TBlogPutComment put;
    put.authorId = me->id();
    put.authorName = me->name();
    put.date = KClock::now();
    put.ticketId = comment.ticketId;
    put.text = comment.text;
    KCnxMsgOut out(to);
    KBlogMessages::writePutComment(out, put);
    post(to, out);
}

void KBlogAccepted::onChangesRequest(KCnxMsgIn *message)
{
    if (KBlogMe *mine = myBlog())
        mine->onChangesRequest(message, contact());
}

void KBlogAccepted::onPutComment(KCnxMsgIn *message)
{
    if (KBlogMe *mine = myBlog())
        mine->onPutComment(message, contact());
}

void KBlogAccepted::onTicketsRequest(KCnxMsgIn *message)
{
    if (KBlogMe *mine = myBlog())
        mine->onTicketsRequest(message, contact());
}

void KBlogAccepted::onModified()
{
    // Asks for a summary, not for tickets, so nothing is noted in mAsked.
    sendNumber(BlogSummaryRequest, blogVersion());
    emit blogVersionChanged();
}

void KBlogAccepted::onTicketsVisible(KCnxMsgIn *message)
{
    QList<qint32> ids;
    if (!KBlogMessages::readIds(*message, &ids))
        return;
    QList<qint32> missing;
    QSet<qint32> asked;
    for (qint32 id : ids) {
        // A ticket held as deleted is asked for again, as it may have become visible once more.
        // With 4 held, 9 held as deleted and 7 unknown, the ids 4, 7, 7, 9 give a request for 7
        // and 9.
        const TBlogTicket *held = findTicket(id);
        if ((!held || held->deleted) && !asked.contains(id)) {
            asked.insert(id);
            missing.append(id);
        }
    }
    KUserAccepted *to = contact();
    if (missing.isEmpty() || !to || !to->isConnected())
        return;
    KCnxMsgOut out(to);
    KBlogMessages::writeIds(out, BlogTicketsRequest, missing);
    post(to, out);
    noteAsked({false, missing});
}

void KBlogAccepted::noteAsked(TAsked asked)
{
    // A contact that never answers must not make the list grow.
    if (int(mAsked.size()) >= MaxAsked)
        mAsked.pop_front();
    mAsked.push_back(std::move(asked));
}

bool KBlogAccepted::wasAskedFor(qint32 ticketId) const
{
    // Looks through all waiting requests, not just the oldest; one request for everything covers
    // any id.
    return std::any_of(mAsked.cbegin(), mAsked.cend(),
                       [ticketId](const TAsked &a) { return a.everything || a.ids.contains(ticketId); });
}

void KBlogAccepted::onVersion(KCnxMsgIn *message)
{
    // The version closes the oldest answer.
    if (!mAsked.empty())
        mAsked.pop_front();
    KUserBlog::onVersion(message);
}

void KBlogAccepted::onSummaryRequest(KCnxMsgIn *message)
{
    qint32 seen = 0;
    KUserAccepted *to = contact();
    KBlogMe *mine = myBlog();
    if (!to || !mine || !KBlogMessages::readNumber(*message, &seen) || !to->isConnected())
        return;
    KCnxMsgOut out(to);
    KBlogMessages::writeSummary(out, mine->summaryFor(seen, to));
    post(to, out);
}

void KBlogAccepted::on_user_connected()
{
    const KUserAccepted *to = contact();
    if (!to || !to->isVersion3OrLater())
        return;
    // The number comes from the settings, 0 when none is stored, whereas onModified sends the
    // version of the copy.
    sendNumber(BlogSummaryRequest, QSettings().value(seenVersionKey(), 0).toInt());
}
