/*
 * Turns blog records into wire fields and back, in one field order that both ends must share. Each
 * write function puts the message code first; its read partner starts after the code, which the
 * caller has already used to choose the reader. Readers fill a local value and copy it to the
 * caller's only after the whole message has been checked.
 */
#include "blog/kblogmessages.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

namespace KBlogMessages {

bool isBlogCode(qint16 code)
{
    // The high byte names the family: 2060 is 0x080C and gives 8. The cast to unsigned keeps a
    // negative code from shifting in sign bits.
    return (quint16(code) >> 8) == 0x08;
}

void writeNumber(KCnxMsgOut &out, EBlogMessage code, qint32 value)
{
    out << qint16(code) << value;
}

bool readNumber(KCnxMsgIn &in, qint32 *value)
{
    qint32 v = 0;
    in >> v;
    if (in.isBad())
        return false;
    *value = v;
    return true;
}

void writeBare(KCnxMsgOut &out, EBlogMessage code)
{
    out << qint16(code);
}

void writeIds(KCnxMsgOut &out, EBlogMessage code, const QList<qint32> &ids)
{
    out << qint16(code) << qint32(ids.size());
    for (qint32 id : ids)
        out << id;
}

bool readIds(KCnxMsgIn &in, QList<qint32> *ids)
{
    qint32 count = 0;
    in >> count;
    // A count that cannot fit in what is left is refused before anything is reserved.
    const qsizetype left = in.payload().size() - in.position();
    // Each id takes four bytes: with 13 bytes left, 3 ids pass and 4 are refused. Dividing what is
    // left, rather than multiplying the count, cannot overflow.
    if (in.isBad() || count < 0 || qsizetype(count) > left / 4)
        return false;
    QList<qint32> read;
    read.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        read.append(id);
    }
    if (in.isBad())
        return false;
    *ids = read;
    return true;
}

static qint32 blogFlag(bool on)
{
    return on ? 1 : 0;
}

void writeTicket(KCnxMsgOut &out, const TBlogTicket &ticket)
{
    // A deleted ticket ends after its id, so the flag goes first: readTicket must know it before
    // it can tell whether more fields follow.
    out << qint16(BlogTicket) << blogFlag(ticket.deleted) << ticket.id;
    if (!ticket.deleted)
        out << ticket.version << ticket.creationDate << ticket.title << ticket.text;
}

bool readTicket(KCnxMsgIn &in, TBlogTicket *ticket)
{
    TBlogTicket t;
    qint32 deleted = 0;
    in >> deleted >> t.id;
    // Only 1 means deleted; another value makes the reader expect the full set of fields.
    t.deleted = deleted == 1;
    if (!t.deleted)
        in >> t.version >> t.creationDate >> t.title >> t.text;
    if (in.isBad())
        return false;
    *ticket = t;
    return true;
}

void writeComment(KCnxMsgOut &out, const TBlogComment &comment)
{
    // Unlike a deleted ticket, a deleted comment still carries its version, along with the id of
    // the ticket it belongs to.
    out << qint16(BlogComment) << blogFlag(comment.deleted) << comment.id << comment.ticketId << comment.version;
    if (!comment.deleted)
        out << comment.authorId << comment.authorName << comment.creationDate << comment.text;
}

bool readComment(KCnxMsgIn &in, TBlogComment *comment)
{
    TBlogComment c;
    qint32 deleted = 0;
    in >> deleted >> c.id >> c.ticketId >> c.version;
    c.deleted = deleted == 1;
    if (!c.deleted)
        in >> c.authorId >> c.authorName >> c.creationDate >> c.text;
    if (in.isBad())
        return false;
    *comment = c;
    return true;
}

void writePutComment(KCnxMsgOut &out, const TBlogPutComment &comment)
{
    out << qint16(BlogPutComment) << comment.authorId << comment.authorName << comment.date << comment.ticketId
        << comment.text;
}

bool readPutComment(KCnxMsgIn &in, TBlogPutComment *comment)
{
    TBlogPutComment c;
    in >> c.authorId >> c.authorName >> c.date >> c.ticketId >> c.text;
    if (in.isBad())
        return false;
    *comment = c;
    return true;
}

void writeSummary(KCnxMsgOut &out, const TBlogSummary &summary)
{
    out << qint16(BlogSummary) << blogFlag(summary.hasNew) << summary.lastModification << summary.lastPostTitle;
}

bool readSummary(KCnxMsgIn &in, TBlogSummary *summary)
{
    TBlogSummary s;
    qint32 hasNew = 0;
    in >> hasNew >> s.lastModification >> s.lastPostTitle;
    s.hasNew = hasNew == 1;
    if (in.isBad())
        return false;
    *summary = s;
    return true;
}

} // namespace KBlogMessages
