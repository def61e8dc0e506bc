#pragma once
#include "blog/kblogmessages.h"
#include "blog/kuserblog.h"

#include <QHash>

#include <deque>

class KUserMe;

// My own blog: read from its file at once, written after every change, served to each
// contact according to what he may see, and the comments contacts put on it.
class KBlogMe : public KUserBlog
{
    Q_OBJECT
public:
    explicit KBlogMe(KUserMe *me);
    ~KBlogMe() override;

    void refresh() override;
    // Requests about my blog come through the asker's own blog object, with the asker.
    void onChangesRequest(KCnxMsgIn *message, KUserAccepted *contact);
    void onTicketsRequest(KCnxMsgIn *message, KUserAccepted *contact);
    void onPutComment(KCnxMsgIn *message, KUserAccepted *contact);
    // What a summary tells this contact: computed over the tickets he may see only.
    TBlogSummary summaryFor(qint32 seenVersion, const KUserAccepted *contact) const;

    void notifyTicketVisibility(KUserAccepted *contact, KGroup *group, qint16 code, const TBlogTicket *ticket) override;
    void modifyTicket(const TBlogTicket &ticket) override;
    void addComment(const TBlogComment &comment) override;
    void modifyComment(const TBlogComment &comment) override;
    void ticketGroupsChanged(const QList<qint32> &oldGroups, const QList<qint32> &newGroups,
                             const TBlogTicket &ticket) override;

    // At most this many messages wait in the connection of one contact; the rest wait
    // here, to go as the connection takes them.
    static constexpr int PaceWindow = 256;
    // A request that finds this many answers still waiting for its contact is dropped.
    static constexpr int MaxWaitingAnswers = 20000;
    int waitingFor(const KUserAccepted *contact) const;

public slots:
    void blogModified() override;

protected:
    // Messages arrive on the contacts' blogs, never on mine.
    void onChangesRequest(KCnxMsgIn *) override { }
    void onPutComment(KCnxMsgIn *) override { }
    void onTicketsRequest(KCnxMsgIn *) override { }
    void post(KUserAccepted *contact, KCnxMsgOut &message) override;

private:
    void flush(KUserAccepted *contact);
    bool isServable(const TBlogTicket &ticket, const KUserAccepted *contact) const;
    bool tooManyWaiting(KUserAccepted *contact) const;

    QHash<const KUserAccepted *, std::deque<KCnxMsgOut>> mOutbox;
};
