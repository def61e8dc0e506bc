#pragma once
#include "blog/kuserblog.h"

#include <QList>

#include <deque>

class KBlogMe;

// The copy of a contact's blog, filled over his connection. It also hands the contact's
// requests about my blog to my blog, with him as the asker.
class KBlogAccepted : public KUserBlog
{
    Q_OBJECT
public:
    explicit KBlogAccepted(KUserAccepted *contact);
    ~KBlogAccepted() override;

    KUserAccepted *contact() const;

    // Asks the contact for what changed since the version held.
    void refresh() override;
    // Puts a comment on the contact's ticket, under my own name; the copy learns of it
    // when the contact says his blog changed.
    void addComment(const TBlogComment &comment) override;

    void onChangesRequest(KCnxMsgIn *message) override;
    void onPutComment(KCnxMsgIn *message) override;
    void onTicketsRequest(KCnxMsgIn *message) override;
    void onVersion(KCnxMsgIn *message) override;
    void onModified() override;
    void onTicketsVisible(KCnxMsgIn *message) override;
    void onSummaryRequest(KCnxMsgIn *message) override;

    // Requests sent and not yet answered; past this many the oldest is forgotten.
    static constexpr int MaxAsked = 16;
    int askedCount() const { return int(mAsked.size()); }

public slots:
    void on_user_connected();

protected:
    bool wasAskedFor(qint32 ticketId) const override;

private:
    // One request for tickets: every change, or the tickets of these ids.
    struct TAsked
    {
        bool everything = false;
        QList<qint32> ids;
    };
    void noteAsked(TAsked asked);

    KBlogMe *myBlog() const;
    void sendNumber(qint16 code, qint32 value);

    // Answers come in the order asked, each closed by a version.
    std::deque<TAsked> mAsked;
};
