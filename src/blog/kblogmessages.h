#pragma once
#include "blog/kuserblog.h"

#include <QDateTime>
#include <QList>
#include <QString>

class KCnxMsgIn;
class KCnxMsgOut;

// Codes of the blog messages; every code 2048-2303 belongs to the blogs.
enum EBlogMessage : qint16 {
    BlogChangesRequest = 2049,
    BlogPutComment = 2050,
    BlogVersion = 2051,
    BlogTicket = 2052,
    BlogComment = 2053,
    BlogModified = 2054,
    BlogTicketsVisible = 2055,
    BlogTicketsRequest = 2056,
    BlogTicketsHidden = 2058,
    BlogSummaryRequest = 2059,
    BlogSummary = 2060
};

// A comment as a contact puts it on one of my tickets.
struct TBlogPutComment
{
    qint32 authorId = 0;
    QString authorName;
    QDateTime date;
    qint32 ticketId = 0;
    QString text;
};

// What a blog summary says.
struct TBlogSummary
{
    bool hasNew = false;
    QDateTime lastModification;
    QString lastPostTitle;
};

// Writers and readers of the blog messages. Writers write the code; readers start after
// it and give false, having changed nothing, for a message that is short or whose count
// cannot fit in what is left.
namespace KBlogMessages {

bool isBlogCode(qint16 code);

// BlogChangesRequest, BlogVersion, BlogSummaryRequest: one i32.
void writeNumber(KCnxMsgOut &out, EBlogMessage code, qint32 value);
bool readNumber(KCnxMsgIn &in, qint32 *value);
void writeBare(KCnxMsgOut &out, EBlogMessage code);

// BlogTicketsVisible, BlogTicketsRequest, BlogTicketsHidden: a count, then the ids.
void writeIds(KCnxMsgOut &out, EBlogMessage code, const QList<qint32> &ids);
bool readIds(KCnxMsgIn &in, QList<qint32> *ids);

// BlogTicket: the ticket's fields without its comments (only the id when deleted).
void writeTicket(KCnxMsgOut &out, const TBlogTicket &ticket);
bool readTicket(KCnxMsgIn &in, TBlogTicket *ticket);

void writeComment(KCnxMsgOut &out, const TBlogComment &comment);
bool readComment(KCnxMsgIn &in, TBlogComment *comment);

void writePutComment(KCnxMsgOut &out, const TBlogPutComment &comment);
bool readPutComment(KCnxMsgIn &in, TBlogPutComment *comment);

void writeSummary(KCnxMsgOut &out, const TBlogSummary &summary);
bool readSummary(KCnxMsgIn &in, TBlogSummary *summary);

} // namespace KBlogMessages
