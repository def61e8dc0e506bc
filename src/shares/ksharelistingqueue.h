#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class KSharedItem;
class KUserAccepted;

// The listings of my containers going to one contact, one after the other, paced by the
// contact's connection: a listing puts a few messages in the send queue and goes on when
// the queue has drained, so that a folder of any size lists whole and the contact's other
// messages keep moving between its parts.
class KShareListingQueue : public QObject
{
    Q_OBJECT
public:
    // Listing messages waiting in the contact's send queue before a listing waits for it.
    static constexpr int MaxQueuedMessages = 64;
    // Listings waiting for one contact; a request past them is not answered.
    static constexpr int MaxListings = 256;
    static constexpr int RecordsPerMessage = 16;

    explicit KShareListingQueue(KUserAccepted *contact);
    ~KShareListingQueue() override;

    // Queues the listing of one of my containers (its children changed since the revision;
    // recursive: then its subtree, depth first); done runs once its last message is queued.
    // False when the contact has too many listings waiting.
    bool add(const KSharedItem *container, quint32 since, bool recursive, std::function<void()> done = {});
    // Drops every listing (the contact went).
    void clear();
    int count() const { return int(mListings.size()); }

private slots:
    void sendMore();

private:
    struct TFrame
    {
        QPointer<KSharedItem> container;
        QString path;
        quint32 revision = 0;
        quint32 since = 0;
        // The children when the container's listing began, by id: one gone since is skipped,
        // one come since is newer than the revision sent.
        QList<qint32> ids;
        qsizetype next = 0;
        bool closed = false;
        qsizetype nextChild = 0;
    };
    struct TListing
    {
        std::vector<TFrame> stack;
        bool recursive = false;
        std::function<void()> done;
    };
    static TFrame frameOf(const KSharedItem *container, quint32 since);
    // One message of the listing at the head, or a step in its tree; false once it is over.
    bool step(TListing &listing);
    bool connectionFull() const;

    KUserAccepted *mContact;
    std::deque<TListing> mListings;
    bool mSending = false;
};
