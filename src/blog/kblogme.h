#pragma once
#include "blog/kblogmessages.h"
#include "blog/kuserblog.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QThreadPool>
#include <QTimer>

#include <deque>

class KUserMe;

// My own blog: read from its file at once, written after its changes, served to each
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

    // Comments of one contact that my blog keeps at most (those not deleted), counted
    // and in bytes of the file (fileBytesOf).
    static constexpr int MaxCommentsPerContact = 2000;
    static constexpr qint64 MaxCommentBytesPerContact = 4 * 1024 * 1024;
    // Changes within this time reach the file in one write, made off the window thread;
    // contacts hear of each once it is written.
    static constexpr int WriteDelayMs = 300;
    void setWriteDelay(int ms) { mWriteTimer.setInterval(ms); }
    // At most what the file will take once what waits is written.
    qint64 fileBytes() const { return mWrittenBytes + mWritingBytes + mAddedBytes; }
    // Times the file was written since sign-in.
    int fileWrites() const { return mFileWrites; }

public slots:
    void blogModified() override;
    // Writes at once what waits for the file (at sign-out and quit), and tells contacts.
    void flushFile();

protected:
    // Messages arrive on the contacts' blogs, never on mine.
    void onChangesRequest(KCnxMsgIn *) override { }
    void onPutComment(KCnxMsgIn *) override { }
    void onTicketsRequest(KCnxMsgIn *) override { }
    void post(KUserAccepted *contact, KCnxMsgOut &message) override;
    bool takeFileRoom(qint64 bytes) override;

private:
    struct TShare
    {
        int count = 0;
        qint64 bytes = 0;
    };
    // What this author's comments on my blog hold now.
    TShare shareOf(qint32 authorId);
    void startWrite();
    void finishWrite();
    void written(const TFileWrite &done, bool tell);
    void flush(bool tell);
    // One BlogModified for each change, to each contact who hears of them.
    void tellContacts(int changes);
    void flush(KUserAccepted *contact);
    bool isServable(const TBlogTicket &ticket, const KUserAccepted *contact) const;
    bool tooManyWaiting(KUserAccepted *contact) const;

    QHash<const KUserAccepted *, std::deque<KCnxMsgOut>> mOutbox;

    QThreadPool mWriter;
    QTimer mWriteTimer;
    QFuture<TFileWrite> mWriting;
    QFutureWatcher<TFileWrite> mWritingWatcher;
    // A change waits for the file; a write is under way.
    bool mChanged = false;
    // Changes not yet in a write, and those the write under way holds.
    int mUntold = 0;
    int mTelling = 0;
    bool mInFlight = false;
    bool mToldFileFull = false;
    int mFileWrites = 0;
    // The text last built, the changes that write carries and those after it.
    qint64 mWrittenBytes = 0;
    qint64 mWritingBytes = 0;
    qint64 mAddedBytes = 0;
    // The share of each author, good for one version of the blog.
    QHash<qint32, TShare> mShares;
    qint32 mSharesVersion = -1;
};
