/*
 * Keeps a user's blog as tickets with comments and moves it between memory, the wire and an XML
 * file. Incoming messages enter through dispatchMessage; answers build up a copy record by record
 * until a version message closes them with a sort and a signal. Local changes take a version and
 * emit blogModification, which runs the virtual blogModified slot. Versions decide what is new to
 * a contact: what stands above the number he already has. Deleted records stay as emptied markers,
 * so that their removal can be passed on as well.
 */
#include "blog/kuserblog.h"

#include "blog/kblogmessages.h"
#include "core/klog.h"
#include "core/kclock.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kgroup.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const char kBlogDateForm[] = "yyyy-MM-dd'T'HH:mm:ss";

// Newest first; records without a date go last.
bool blogNewerThan(const QDateTime &a, const QDateTime &b)
{
    // Validity is compared first, so the date comparison below never sets a missing date against a
    // real one.
    if (a.isValid() != b.isValid())
        return a.isValid();
    return a > b;
}

QString blogChildText(const QDomElement &parent, const char *tag)
{
    return parent.firstChildElement(QLatin1String(tag)).text();
}

qint32 blogChildNumber(const QDomElement &parent, const char *tag)
{
    // Text that is not a number counts as 0.
    return blogChildText(parent, tag).trimmed().toInt();
}

QDateTime blogChildDate(const QDomElement &parent, const char *tag)
{
    // Text without an offset is taken as local time, the form fileText writes. A missing or
    // malformed date becomes an invalid one, which sorts last.
    const QDateTime date = QDateTime::fromString(blogChildText(parent, tag).trimmed(), Qt::ISODate);
    return date.isValid() ? date.toLocalTime() : QDateTime();
}

// Characters XML 1.0 cannot hold: a contact's comment holding one would make the whole
// file unreadable.
QString blogXmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A well-formed pair is one character above U+FFFF and is kept whole; ++i steps over its
        // second half. A lone half falls through to the next test and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        out.append(c);
    }
    return out;
}

} // namespace

// The pointer leads into the list, so adding or removing comments can make it invalid.
TBlogComment *TBlogTicket::findComment(qint32 commentId)
{
    for (TBlogComment &comment : comments) {
        if (comment.id == commentId)
            return &comment;
    }
    return nullptr;
}

// The user becomes the QObject parent: he deletes the blog along with himself, and user() finds
// him through parent().
KUserBlog::KUserBlog(KUser *user)
    : QObject(user)
{
    // The slot is virtual, so a derived blog's own blogModified runs at each emission.
    connect(this, &KUserBlog::blogModification, this, &KUserBlog::blogModified);
    if (user)
        connect(user, &KUser::userAboutToBeDeleted, this, &KUserBlog::userAboutToBeDeleted);
}

KUserBlog::~KUserBlog() = default;

KUser *KUserBlog::user() const
{
    return qobject_cast<KUser *>(parent());
}

void KUserBlog::setBlogVersion(qint32 version)
{
    if (version == mVersion)
        return;
    mVersion = version;
    emit blogVersionChanged();
}

const TBlogTicket *KUserBlog::findTicket(qint32 id) const
{
    for (const TBlogTicket &ticket : mTickets) {
        if (ticket.id == id)
            return &ticket;
    }
    return nullptr;
}

// Writable twin of findTicket. The pointer may go stale when mTickets changes, which is why
// deleteTicket looks its ticket up again after signals have run.
TBlogTicket *KUserBlog::ticketById(qint32 id)
{
    for (TBlogTicket &ticket : mTickets) {
        if (ticket.id == id)
            return &ticket;
    }
    return nullptr;
}

QString KUserBlog::noPostsText()
{
    return tr("No posts");
}

QString KUserBlog::lastPostTitle() const
{
    return mLastPostTitle.isEmpty() ? noPostsText() : mLastPostTitle;
}

void KUserBlog::setHasNewContent(bool value)
{
    if (value == mHasNewContent)
        return;
    // The value is set before the save and the signal, so listeners find the new state. Only the
    // step from new to seen stores a version; a repeated false has already returned above.
    mHasNewContent = value;
    if (!value)
        saveSeenVersion();
    emit hasNewContentChanged(value);
}

QString KUserBlog::seenVersionKey() const
{
    const KUser *owner = user();
    const KNetwork *network = owner ? owner->network() : nullptr;
    const qint32 me = network ? network->myId() : 0;
    // Both ids are in the key, so two accounts on one computer keep separate marks: account 12
    // reading the blog of user 34 uses "12/blog/version_34". An id that cannot be found counts as
    // 0.
    return QStringLiteral("%1/blog/version_%2").arg(me).arg(owner ? owner->id() : 0);
}

void KUserBlog::saveSeenVersion()
{
    QSettings().setValue(seenVersionKey(), mVersion);
}

// Runs the operation held in mPendingOperation on this ticket. An operation of another kind does
// nothing here; the overloads for comments and ids take those. The field is read and left as it
// was.
void KUserBlog::executePendingOperation(const TBlogTicket &ticket)
{
    switch (mPendingOperation) {
    case ModifyTicket: modifyTicket(ticket); break;
    case AddTicket: addTicket(ticket); break;
    default: break;
    }
}

void KUserBlog::executePendingOperation(const TBlogComment &comment)
{
    switch (mPendingOperation) {
    case ModifyComment: modifyComment(comment); break;
    case AddComment: addComment(comment); break;
    default: break;
    }
}

void KUserBlog::executePendingOperation(qint32 id)
{
    switch (mPendingOperation) {
    case DeleteTicket: deleteTicket(id, true); break;
    case DeleteComment: deleteComment(id); break;
    default: break;
    }
}

// True means that the code belongs to the blogs and needs no other taker, even if the message is
// null or malformed or its code has no handler. It does not say that a handler succeeded.
bool KUserBlog::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    if (!KBlogMessages::isBlogCode(code))
        return false;
    if (!message)
        return true;
    switch (code) {
    case BlogChangesRequest: onChangesRequest(message); break;
    case BlogPutComment: onPutComment(message); break;
    case BlogVersion: onVersion(message); break;
    case BlogTicket: onTicket(message); break;
    case BlogComment: onComment(message); break;
    case BlogModified: onModified(); break;
    case BlogTicketsVisible: onTicketsVisible(message); break;
    case BlogTicketsRequest: onTicketsRequest(message); break;
    case BlogTicketsHidden: onTicketsHidden(message); break;
    case BlogSummaryRequest: onSummaryRequest(message); break;
    case BlogSummary: onSummary(message); break;
    default:
        // 2048, 2057 and 2061-2303: taken and ignored.
        break;
    }
    return true;
}

bool KUserBlog::isVisibleTo(const TBlogTicket &ticket, const KUser *user)
{
    // forall wins over the groups, so even a null user passes. Otherwise one shared group is
    // enough.
    if (ticket.forall)
        return true;
    if (!user)
        return false;
    const QList<KGroup *> groups = user->groups();
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&](const KGroup *group) { return group && ticket.groups.contains(group->id()); });
}

// Deleted records are not skipped: a deletion that takes a new version is news too. With v = 7, a
// visible ticket of version 5 still counts when one of its comments has version 8.
bool KUserBlog::hasNewContentFor(qint32 v, const KUser *contact) const
{
    for (const TBlogTicket &ticket : mTickets) {
        if (!isVisibleTo(ticket, contact))
            continue;
        if (ticket.version > v)
            return true;
        for (const TBlogComment &comment : ticket.comments) {
            if (comment.version > v)
                return true;
        }
    }
    return false;
}

// Tells whether this group is the user's only way to the ticket. For a ticket of groups 3 and 5,
// asking about 3 gives true for a user in 3 alone and false for one in both. Neither forall nor
// the user's membership of the group itself is looked at, so the caller must account for them.
bool KUserBlog::isVisibleOnlyThrough(const TBlogTicket &ticket, const KGroup *group, const KUser *user)
{
    if (!group || !ticket.groups.contains(group->id()))
        return false;
    if (!user)
        return true;
    const QList<KGroup *> groups = user->groups();
    return std::none_of(groups.cbegin(), groups.cend(), [&](const KGroup *other) {
        return other && other->id() != group->id() && ticket.groups.contains(other->id());
    });
}

void KUserBlog::sortComments(TBlogTicket *ticket)
{
    // The sort is stable, so comments with the same date keep the order they had.
    std::stable_sort(
        ticket->comments.begin(), ticket->comments.end(),
        [](const TBlogComment &a, const TBlogComment &b) { return blogNewerThan(a.creationDate, b.creationDate); });
}

void KUserBlog::sortTickets()
{
    // Callers rely on the first ticket being the newest afterwards: onVersion takes the last
    // post's title from it.
    std::stable_sort(mTickets.begin(), mTickets.end(), [](const TBlogTicket &a, const TBlogTicket &b) {
        return blogNewerThan(a.creationDate, b.creationDate);
    });
    for (TBlogTicket &ticket : mTickets)
        sortComments(&ticket);
}

void KUserBlog::raiseLastModification(const QDateTime &date)
{
    // The date only moves forward. An invalid date changes nothing, and the first valid one
    // replaces an unset value.
    if (date.isValid() && (!mLastModification.isValid() || date > mLastModification))
        mLastModification = date;
}

// Takes differences, not totals: a ticket that replaces another passes 0 tickets and a byte
// difference that may be negative. It only answers; the caller updates the counts once he stores
// something. mToldFull keeps the log to one warning.
bool KUserBlog::copyHasRoom(int tickets, int comments, qint64 bytes)
{
    const bool room = mTickets.size() + tickets <= MaxTickets && mCopyComments + comments <= MaxComments
        && mCopyBytes + bytes <= MaxCopyBytes;
    if (!room && !mToldFull) {
        mToldFull = true;
        qCWarning(lcBlog) << "the copy of the blog of user" << (user() ? user()->id() : 0)
                          << "is full: further tickets and comments are dropped";
    }
    return room;
}

bool KUserBlog::wasAskedFor(qint32) const
{
    return true;
}

// The base has no limit to keep. KBlogMe overrides this, and a false answer makes addTicket give
// up before it changes anything.
bool KUserBlog::takeFileRoom(qint64)
{
    return true;
}

// Counts without encoding: "é" gives 2, "€" gives 3, and an emoji stored as a surrogate pair gives
// 2 + 2 = 4.
qint64 KUserBlog::utf8Bytes(const QString &text)
{
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair takes four bytes, two for each half.
        bytes += u < 0x80 ? 1 : (u < 0x800 || c.isSurrogate()) ? 2 : 3;
    }
    return bytes;
}

qint64 KUserBlog::escapedBytes(const QString &text)
{
    // This is an upper bound, not the exact size: "a<b" counts 3 + 5 = 8 bytes, though with "&lt;"
    // it takes 6.
    qint64 bytes = utf8Bytes(text);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // "&quot;" is the longest escape a writer uses for one character.
        if (u < 0x20 || u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'')
            bytes += 5;
    }
    return bytes;
}

qint64 KUserBlog::fileBytesOf(const TBlogComment &comment)
{
    return RecordFileBytes + escapedBytes(comment.text) + escapedBytes(comment.authorName);
}

qint64 KUserBlog::fileBytesOf(const TBlogTicket &ticket)
{
    // Each group adds a flat 32 bytes: its two tags take 15 and a qint32 at most 11 characters,
    // which leaves 6 for the line break and the indent.
    return RecordFileBytes + escapedBytes(ticket.title) + escapedBytes(ticket.text) + 32 * qint64(ticket.groups.size());
}

void KUserBlog::addTicket(const TBlogTicket &ticket)
{
    qint64 bytes = fileBytesOf(ticket);
    for (const TBlogComment &comment : ticket.comments)
        bytes += fileBytesOf(comment);
    // The ticket and the comments it brings are asked for as one sum, so either all of it is
    // stored or nothing.
    if (!takeFileRoom(bytes))
        return;
    TBlogTicket stored = ticket;
    // Version and id are taken only once the file has room, so a refused ticket uses up neither.
    // Whatever the caller put in these fields, in deleted or in creationDate is overwritten.
    stored.version = takeVersion();
    stored.id = takeId();
    stored.deleted = false;
    stored.creationDate = KClock::now();
    mLastModification = stored.creationDate;
    // Dated now, the ticket counts as the newest, so its title becomes the last post's without a
    // look at the sorted list.
    mLastPostTitle = stored.title;
    // The comments came in before the ticket had its id and must point to the new one.
    for (TBlogComment &comment : stored.comments)
        comment.ticketId = stored.id;
    mTickets.append(stored);
    sortTickets();
    emit blogModification();
}

void KUserBlog::markCommentDeleted(TBlogComment *comment, bool takeNewVersion)
{
    // The bytes are counted before the texts are cleared, since their length is gone afterwards.
    // Id, ticketId and date stay, so the marker keeps its place and can still be found.
    dropCopyBytes(utf8Bytes(comment->text) + utf8Bytes(comment->authorName));
    comment->deleted = true;
    comment->authorId = 0;
    comment->authorName.clear();
    comment->text.clear();
    if (takeNewVersion)
        comment->version = takeVersion();
}

// False means that this ticket does not hold the comment, which lets deleteComment go on to the
// next. The signal goes out only when something was marked.
bool KUserBlog::deleteCommentIn(qint32 id, TBlogTicket *ticket)
{
    if (!ticket)
        return false;
    TBlogComment *comment = ticket->findComment(id);
    if (!comment)
        return false;
    markCommentDeleted(comment, true);
    emit blogModification();
    return true;
}

void KUserBlog::deleteComment(qint32 id)
{
    for (TBlogTicket &ticket : mTickets) {
        if (deleteCommentIn(id, &ticket))
            return;
    }
}

void KUserBlog::deleteTicket(qint32 id, bool takeNewVersion)
{
    TBlogTicket *ticket = ticketById(id);
    if (!ticket)
        return;
    // The ids are copied because a deletion may emit a signal, and a slot that changes the
    // comments would upset a walk through the list itself.
    const QList<qint32> commentIds = [&] {
        QList<qint32> ids;
        for (const TBlogComment &comment : ticket->comments)
            ids.append(comment.id);
        return ids;
    }();
    for (qint32 commentId : commentIds) {
        // Pointers may move while the signals run: look the ticket up again.
        TBlogTicket *holder = ticketById(id);
        if (!holder)
            return;
        if (takeNewVersion) {
            deleteCommentIn(commentId, holder);
        } else if (TBlogComment *comment = holder->findComment(commentId)) {
            // A copy marks what its owner hid without taking versions of its own: the
            // version it holds is the owner's, and a raised one would skip his changes.
            markCommentDeleted(comment, false);
        }
    }
    ticket = ticketById(id);
    if (!ticket)
        return;
    // The ticket takes its version after its comments have taken theirs. On a copy no version is
    // taken, and the ticket gets the one the copy already holds.
    if (takeNewVersion)
        takeVersion();
    dropCopyBytes(utf8Bytes(ticket->title) + utf8Bytes(ticket->text));
    ticket->deleted = true;
    ticket->title.clear();
    ticket->text.clear();
    ticket->version = mVersion;
    emit blogModification();
}

void KUserBlog::modifyTicket(const TBlogTicket &) { }

void KUserBlog::modifyComment(const TBlogComment &) { }

void KUserBlog::ticketGroupsChanged(const QList<qint32> &, const QList<qint32> &, const TBlogTicket &) { }

void KUserBlog::notifyTicketVisibility(KUserAccepted *, KGroup *, qint16, const TBlogTicket *) { }

void KUserBlog::blogModified()
{
    emit updateDisplay();
}

// A message for a null or disconnected contact is dropped silently. sendTicket and sendComment
// both go through here, so an override such as KBlogMe's decides how their messages leave.
void KUserBlog::post(KUserAccepted *contact, KCnxMsgOut &message)
{
    if (contact && contact->isConnected())
        contact->send(&message, 0);
}

void KUserBlog::sendTicket(const TBlogTicket *ticket, qint32 v, KUserAccepted *contact)
{
    if (!ticket || !contact || !contact->isConnected())
        return;
    // With v = 7, a ticket of version 9 is sent, and so is its comment of version 3, because the
    // contact may be getting this ticket for the first time. A ticket of version 5 is not sent,
    // yet its comment of version 8 is.
    const bool sent = v < ticket->version;
    if (sent) {
        KCnxMsgOut out(contact);
        KBlogMessages::writeTicket(out, *ticket);
        post(contact, out);
    }
    // The comments follow their ticket: onComment at the other end drops a comment whose ticket it
    // does not hold.
    for (const TBlogComment &comment : ticket->comments)
        sendComment(&comment, v, contact, sent);
}

void KUserBlog::sendComment(const TBlogComment *comment, qint32 v, KUserAccepted *contact, bool force)
{
    if (!comment || !contact || !contact->isConnected())
        return;
    if (v >= comment->version && !force)
        return;
    KCnxMsgOut out(contact);
    KBlogMessages::writeComment(out, *comment);
    post(contact, out);
}

void KUserBlog::onVersion(KCnxMsgIn *message)
{
    qint32 w = 0;
    if (!KBlogMessages::readNumber(*message, &w))
        return;
    // The version only rises here; a repeated or lower number leaves it alone. It must be set
    // before setHasNewContent, which may save it as the version seen.
    if (mVersion < w) {
        mVersion = w;
        setHasNewContent(false);
    }
    // onTicket and onComment append records as they come, so the order is restored once, here,
    // before the first ticket is read as the newest.
    sortTickets();
    if (!mTickets.isEmpty())
        mLastPostTitle = mTickets.first().title;
    // An answer is whole: whoever holds one of its tickets looks again (the base slot
    // updates the display).
    emit blogModification();
}

void KUserBlog::onTicket(KCnxMsgIn *message)
{
    TBlogTicket read;
    if (!KBlogMessages::readTicket(*message, &read) || !takesAnswerFor(read.id))
        return;
    TBlogTicket *ticket = ticketById(read.id);
    // Only the difference is charged: a ticket of 100 bytes replaced by one of 140 needs 40 more.
    // For a deletion the difference is 0, because the texts held are left in place below.
    const qint64 held = ticket ? utf8Bytes(ticket->title) + utf8Bytes(ticket->text) : 0;
    const qint64 bytes = read.deleted ? held : utf8Bytes(read.title) + utf8Bytes(read.text);
    if (!copyHasRoom(ticket ? 0 : 1, 0, bytes - held))
        return;
    if (!ticket) {
        TBlogTicket fresh;
        fresh.id = read.id;
        // The message carries neither forall nor groups, so a ticket that reached this copy counts
        // as visible to everyone.
        fresh.forall = true;
        mTickets.append(fresh);
        // The pointer is taken after the append, which may move the list's storage.
        ticket = &mTickets.last();
    }
    mCopyBytes += bytes - held;
    if (read.deleted) {
        // A deleted ticket's message ends at its id, so there is no version or date to copy.
        ticket->deleted = true;
        return;
    }
    ticket->version = read.version;
    ticket->creationDate = read.creationDate;
    ticket->title = read.title;
    ticket->text = read.text;
    ticket->deleted = false;
    raiseLastModification(read.creationDate);
}

void KUserBlog::onComment(KCnxMsgIn *message)
{
    TBlogComment read;
    if (!KBlogMessages::readComment(*message, &read) || !takesAnswerFor(read.ticketId))
        return;
    TBlogTicket *ticket = ticketById(read.ticketId);
    // A comment that comes ahead of its ticket has nowhere to go and is dropped.
    if (!ticket)
        return;
    TBlogComment *held = ticket->findComment(read.id);
    const qint64 heldBytes = held ? utf8Bytes(held->text) + utf8Bytes(held->authorName) : 0;
    const qint64 bytes = utf8Bytes(read.text) + utf8Bytes(read.authorName);
    if (!copyHasRoom(0, held ? 0 : 1, bytes - heldBytes))
        return;
    if (!read.deleted)
        raiseLastModification(read.creationDate);
    // A deletion arrives with empty texts, so bytes is 0 and the difference gives back what the
    // comment held. With 60 bytes held, the count falls by 60.
    mCopyBytes += bytes - heldBytes;
    if (held) {
        *held = read;
        return;
    }
    ticket->comments.append(read);
    ++mCopyComments;
}

// Both onTicket and onComment pass through this gate before they store anything. The log gets one
// warning per blog object, however many records are dropped.
bool KUserBlog::takesAnswerFor(qint32 ticketId)
{
    if (wasAskedFor(ticketId))
        return true;
    if (!mToldUnasked) {
        mToldUnasked = true;
        qCWarning(lcBlog) << "user" << (user() ? user()->id() : 0)
                          << "sends blog tickets or comments nobody asked for: dropped";
    }
    return false;
}

void KUserBlog::onModified()
{
    // The message carries no number, so mVersion stays as it is; listeners learn only that
    // something changed.
    emit blogVersionChanged();
}

void KUserBlog::onTicketsVisible(KCnxMsgIn *) { }

void KUserBlog::onTicketsHidden(KCnxMsgIn *message)
{
    QList<qint32> ids;
    if (!KBlogMessages::readIds(*message, &ids))
        return;
    // A hidden ticket is emptied and marked like a deleted one. Ids the copy does not hold are
    // passed over.
    for (qint32 id : ids)
        deleteTicket(id, false);
}

void KUserBlog::onSummaryRequest(KCnxMsgIn *) { }

void KUserBlog::onSummary(KCnxMsgIn *message)
{
    TBlogSummary summary;
    if (!KBlogMessages::readSummary(*message, &summary))
        return;
    // mVersion is left alone: a summary describes tickets and comments that this copy may not hold
    // yet.
    mLastModification = summary.lastModification;
    // The owner says "No posts" in English; the reader shows it in his own language.
    mLastPostTitle = summary.lastPostTitle == QLatin1String("No posts") ? noPostsText() : summary.lastPostTitle;
    setHasNewContent(summary.hasNew);
    emit updateGroupDisplay();
}

void KUserBlog::removeGroup(KGroup *group)
{
    if (!group)
        return;
    // Members are told first, while the tickets still name the group: once its id is removed,
    // isVisibleOnlyThrough would answer false for each of them.
    for (KUser *member : group->users())
        removeUserFromGroup(member, group);
    for (TBlogTicket &ticket : mTickets)
        ticket.groups.removeAll(group->id());
}

void KUserBlog::addUserToGroup(KUser *user, KGroup *group)
{
    // A null user, or one who is not a KUserAccepted, fails the cast and is passed over. The null
    // ticket means that the notice names no single ticket.
    if (auto *contact = qobject_cast<KUserAccepted *>(user))
        notifyTicketVisibility(contact, group, BlogTicketsVisible, nullptr);
}

void KUserBlog::removeUserFromGroup(KUser *user, KGroup *group)
{
    if (auto *contact = qobject_cast<KUserAccepted *>(user))
        notifyTicketVisibility(contact, group, BlogTicketsHidden, nullptr);
}

// The blog file.

QString KUserBlog::blogFilePath() const
{
    const KMainServices *app = KMainServices::instance();
    QString base = app ? app->dataLocation() : QString();
    // Never a folder at the root of the file system.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return base + QStringLiteral("/blogs/Blog_%1.xml").arg(user() ? user()->id() : 0);
}

// Builds the whole document in memory. readFile, readTicket and readComment look for these same
// tags, so both sides must change together. A deleted record is written without its texts but
// keeps its id and version, so a contact with an older version can still be told of the deletion
// after a restart.
QByteArray KUserBlog::fileText(const QList<TBlogTicket> &tickets, qint32 v)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("blog"));
    const auto number = [&](const char *tag, qint32 value) {
        xml.writeTextElement(QLatin1String(tag), QString::number(value));
    };
    const auto flag = [&](const char *tag, bool value) {
        xml.writeTextElement(QLatin1String(tag), value ? QStringLiteral("1") : QStringLiteral("0"));
    };
    // Free text goes through this one helper, which takes out what XML cannot hold; the stream
    // writer then escapes "&", "<" and the like.
    const auto text_ = [&](const char *tag, const QString &value) {
        xml.writeTextElement(QLatin1String(tag), blogXmlSafe(value));
    };
    const auto date = [&](const char *tag, const QDateTime &value) {
        // An invalid date gives an empty element, which blogChildDate reads back as invalid.
        xml.writeTextElement(QLatin1String(tag),
                             value.isValid() ? value.toLocalTime().toString(QLatin1String(kBlogDateForm)) : QString());
    };
    number("version", v);
    for (const TBlogTicket &ticket : tickets) {
        xml.writeStartElement(QStringLiteral("blogticket"));
        number("id", ticket.id);
        number("version", ticket.version);
        flag("deleted", ticket.deleted);
        if (!ticket.deleted) {
            date("creationdate", ticket.creationDate);
            text_("title", ticket.title);
            text_("text", ticket.text);
            flag("forall", ticket.forall);
            for (qint32 group : ticket.groups)
                number("group", group);
        }
        for (const TBlogComment &comment : ticket.comments) {
            xml.writeStartElement(QStringLiteral("blogcomment"));
            number("id", comment.id);
            number("version", comment.version);
            flag("deleted", comment.deleted);
            if (!comment.deleted) {
                number("authorid", comment.authorId);
                text_("authorname", comment.authorName);
                date("creationdate", comment.creationDate);
                text_("text", comment.text);
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

bool KUserBlog::writeFile(qint32 v)
{
    // The flag is cleared once the old file is aside, even if the write itself then fails. Left
    // on, it would make a later write remove the kept file and put a readable one in its place.
    const TFileWrite done = writeText(blogFilePath(), fileText(mTickets, v), mKeepUnreadable);
    if (done.keptAside)
        mKeepUnreadable = false;
    return done.written;
}

// Works from its arguments and reports through TFileWrite without touching the blog's fields, so
// the caller must apply the result himself. The text is checked before the unreadable file is
// moved, so a refused text leaves the file on disk where it was.
KUserBlog::TFileWrite KUserBlog::writeText(const QString &path, const QByteArray &text, bool keepUnreadable)
{
    TFileWrite done;
    done.bytes = text.size();
    // With nothing to keep, this counts as done from the start. Otherwise a return before the
    // rename leaves it false, and writeFile keeps its flag for the next try.
    done.keptAside = !keepUnreadable;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcBlog) << "cannot make the blogs folder";
        return done;
    }
    // Group and others get no access; the owner's execute bit is what lets him reach the files
    // inside.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A file the reader would refuse would lose the whole blog at the next start: the
    // one before stays instead.
    if (text.size() > MaxFileBytes) {
        qCWarning(lcBlog) << "the blog would pass" << MaxFileBytes << "bytes: not written";
        return done;
    }
    // Only a document that reads back is written.
    QDomDocument test;
    if (!test.setContent(text)) {
        qCWarning(lcBlog) << "the blog would not read back: not written";
        return done;
    }
    if (keepUnreadable && QFile::exists(path)) {
        // What could not be read is kept aside rather than overwritten.
        const QString kept = path + unreadableSuffix();
        // QFile::rename does not overwrite, so a file kept earlier has to go first.
        QFile::remove(kept);
        if (!QFile::rename(path, kept)) {
            qCWarning(lcBlog) << "cannot keep the unreadable blog file aside: not written";
            return done;
        }
        qCWarning(lcBlog) << "the unreadable blog file is kept as" << QFileInfo(kept).fileName();
    }
    done.keptAside = true;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an existing blog file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcBlog) << "cannot write the blog file";
        return done;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    done.written = true;
    return done;
}

// Fills mTickets and gives the version stored in the file; setting mVersion is left to the caller.
// A missing file and an unreadable one both give 0, but only the second sets mKeepUnreadable.
qint32 KUserBlog::readFile()
{
    QFile file(blogFilePath());
    if (!file.exists())
        return 0;
    QDomDocument doc;
    // The tests run from left to right: the size is checked before the file is opened, so one that
    // is too large is never parsed.
    const bool readable = file.size() <= MaxFileBytes && file.open(QIODevice::ReadOnly) && doc.setContent(&file)
        && doc.documentElement().tagName() == QLatin1String("blog");
    if (!readable) {
        qCWarning(lcBlog) << "the blog file cannot be read; it is kept aside at the next change";
        mKeepUnreadable = true;
        return 0;
    }
    const QDomElement root = doc.documentElement();
    const qint32 version = blogChildNumber(root, "version");
    for (QDomElement e = root.firstChildElement(QStringLiteral("blogticket")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("blogticket")))
        readTicket(e);
    // Tickets are not sorted here. The first one gives the last post's title because fileText
    // writes them in the order of mTickets.
    if (!mTickets.isEmpty())
        mLastPostTitle = mTickets.first().title;
    return version;
}

void KUserBlog::readTicket(const QDomElement &element)
{
    const qint32 id = blogChildNumber(element, "id");
    // An id met twice ends up as one ticket: the later element overwrites the fields it sets, and
    // the comments of both are merged by id.
    TBlogTicket *ticket = ticketById(id);
    if (!ticket) {
        TBlogTicket fresh;
        fresh.id = id;
        mTickets.append(fresh);
        ticket = &mTickets.last();
    }
    noteId(id);
    ticket->version = blogChildNumber(element, "version");
    ticket->deleted = blogChildNumber(element, "deleted") != 0;
    if (!ticket->deleted) {
        ticket->creationDate = blogChildDate(element, "creationdate");
        ticket->title = blogChildText(element, "title");
        ticket->text = blogChildText(element, "text");
        ticket->forall = blogChildNumber(element, "forall") != 0;
        raiseLastModification(ticket->creationDate);
    } else {
        ticket->title.clear();
        ticket->text.clear();
    }
    // Cleared so that a second element with the same id replaces the groups instead of adding to
    // them.
    ticket->groups.clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("blogcomment")) {
            readComment(child, ticket);
        } else if (tag == QLatin1String("blogcommentnotfound")) {
            const qint32 gone = blogChildNumber(child, "id");
            // This removes only what has been read so far; a blogcomment with the same id further
            // down would add the comment again.
            ticket->comments.removeIf([gone](const TBlogComment &c) { return c.id == gone; });
        } else if (tag == QLatin1String("group")) {
            ticket->groups.append(child.text().trimmed().toInt());
        }
    }
    if (!ticket->comments.isEmpty())
        sortComments(ticket);
}

void KUserBlog::readComment(const QDomElement &element, TBlogTicket *ticket)
{
    TBlogComment read;
    read.id = blogChildNumber(element, "id");
    read.version = blogChildNumber(element, "version");
    read.deleted = blogChildNumber(element, "deleted") != 0;
    // The file gives no ticket id for a comment; its place inside the ticket's element is what
    // links the two.
    read.ticketId = ticket->id;
    // A deleted comment keeps the default values for these fields, since fileText leaves them out.
    if (!read.deleted) {
        read.authorId = blogChildNumber(element, "authorid");
        read.authorName = blogChildText(element, "authorname");
        read.creationDate = blogChildDate(element, "creationdate");
        read.text = blogChildText(element, "text");
        raiseLastModification(read.creationDate);
    }
    noteId(read.id);
    // The last element with a given id wins, so reading never leaves two comments with one id in a
    // ticket.
    if (TBlogComment *held = ticket->findComment(read.id))
        *held = read;
    else
        ticket->comments.append(read);
}
