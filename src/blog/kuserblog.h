#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KCnxMsgOut;
class KGroup;
class QDomElement;
class KUser;
class KUserAccepted;

// One comment under a ticket. A deleted comment keeps its id, ticket and version only.
struct TBlogComment
{
    bool deleted = false;
    // Negative in a comment that an editor hands in for adding.
    qint32 id = -1;
    // The blog's version at the comment's last change.
    qint32 version = 0;
    qint32 ticketId = 0;
    QDateTime creationDate;
    QString text;
    qint32 authorId = 0;
    QString authorName;
};

// One ticket (a post) with its comments, newest first after each sort.
struct TBlogTicket
{
    bool deleted = false;
    // Negative in a ticket that an editor hands in for adding.
    qint32 id = -1;
    qint32 version = 0;
    // Every contact may see it; otherwise the members of the groups below.
    bool forall = false;
    QList<qint32> groups;
    QDateTime creationDate;
    QString title;
    QString text;
    QList<TBlogComment> comments;

    TBlogComment *findComment(qint32 commentId);
};

// The local edits the pages ask for through executePendingOperation.
enum EBlogOperation {
    NoBlogOperation = 0,
    ModifyTicket = 1,
    AddTicket = 2,
    DeleteTicket = 3,
    ModifyComment = 4,
    AddComment = 5,
    DeleteComment = 6
};

// A user's blog: tickets with their comments, one counter for their ids and one version
// that every change takes. Mine (KBlogMe) lives in a file and is served to contacts; a
// contact's (KBlogAccepted) is a copy filled over the peer connection. The blog's parent
// is its user, which owns it.
class KUserBlog : public QObject
{
    Q_OBJECT
public:
    explicit KUserBlog(KUser *user);
    ~KUserBlog() override;

    KUser *user() const;

    qint32 blogVersion() const { return mVersion; }
    // Emits blogVersionChanged() when the value changes.
    void setBlogVersion(qint32 version);
    const QList<TBlogTicket> &tickets() const { return mTickets; }
    // The first ticket with that id, or null; valid until the blog changes.
    const TBlogTicket *findTicket(qint32 id) const;
    qint32 lastId() const { return mLastId; }
    // The newest ticket's title, or the translation of "No posts".
    QString lastPostTitle() const;
    void setLastPostTitle(const QString &title) { mLastPostTitle = title; }
    static QString noPostsText();
    QDateTime lastModification() const { return mLastModification; }
    bool hasNewContent() const { return mHasNewContent; }
    // Only a change to false stores the version seen.
    void setHasNewContent(bool value);

    EBlogOperation pendingOperation() const { return mPendingOperation; }
    void setPendingOperation(EBlogOperation operation) { mPendingOperation = operation; }
    void executePendingOperation(const TBlogTicket &ticket);
    void executePendingOperation(const TBlogComment &comment);
    void executePendingOperation(qint32 id);

    // Takes every code 2048-2303 (whether or not it has a handler); refuses the others.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message);

    static bool isVisibleTo(const TBlogTicket &ticket, const KUser *user);
    // Whether a ticket the contact may see, or one of its comments, changed after v.
    bool hasNewContentFor(qint32 v, const KUser *contact) const;
    // The ticket names the group, and no other group of the user.
    static bool isVisibleOnlyThrough(const TBlogTicket &ticket, const KGroup *group, const KUser *user);

    // The blog file of the owner: "Blog_<id>.xml" in "blogs" of the application data folder.
    QString blogFilePath() const;
    // Writes the whole blog with version v; false when nothing could be written.
    bool writeFile(qint32 v);
    // Reads the file into the blog; the version it holds, 0 when there is none to read.
    qint32 readFile();
    // The name a file that exists but cannot be read is kept under before it is replaced.
    static QString unreadableSuffix() { return QStringLiteral(".unreadable"); }

    // A contact's copy holds at most this much; more is dropped.
    static constexpr int MaxTickets = 10000;
    static constexpr int MaxComments = 100000;
    // A blog file larger than this is not read, so none larger is written.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    // A copy's texts in UTF-8: no more than the owner's own file could hold.
    static constexpr qint64 MaxCopyBytes = MaxFileBytes;
    // What a record's elements, numbers and dates take in the file beside its texts, at most.
    static constexpr qint64 RecordFileBytes = 512;

    // What a text takes in UTF-8, and at most in the file once escaped.
    static qint64 utf8Bytes(const QString &text);
    static qint64 escapedBytes(const QString &text);
    // At most what a record takes in the file (a ticket without its comments).
    static qint64 fileBytesOf(const TBlogComment &comment);
    static qint64 fileBytesOf(const TBlogTicket &ticket);
    // The whole file's text for these tickets with version v, and writing it as writeFile does.
    static QByteArray fileText(const QList<TBlogTicket> &tickets, qint32 v);
    struct TFileWrite
    {
        // The size of the text built, whether or not it was written.
        qint64 bytes = 0;
        bool written = false;
        // The unreadable file that waited is kept aside now (or there was none).
        bool keptAside = false;
    };
    static TFileWrite writeText(const QString &path, const QByteArray &text, bool keepUnreadable);

    virtual void refresh() = 0;
    virtual void onChangesRequest(KCnxMsgIn *message) = 0;
    virtual void onPutComment(KCnxMsgIn *message) = 0;
    virtual void onVersion(KCnxMsgIn *message);
    virtual void onComment(KCnxMsgIn *message);
    virtual void onTicket(KCnxMsgIn *message);
    virtual void onModified();
    virtual void onTicketsVisible(KCnxMsgIn *message);
    virtual void onTicketsRequest(KCnxMsgIn *message) = 0;
    virtual void onTicketsHidden(KCnxMsgIn *message);
    virtual void onSummaryRequest(KCnxMsgIn *message);
    virtual void onSummary(KCnxMsgIn *message);
    virtual void notifyTicketVisibility(KUserAccepted *contact, KGroup *group, qint16 code, const TBlogTicket *ticket);
    virtual void modifyTicket(const TBlogTicket &ticket);
    void addTicket(const TBlogTicket &ticket);
    virtual void deleteTicket(qint32 id, bool takeNewVersion);
    virtual void addComment(const TBlogComment &comment) = 0;
    virtual void modifyComment(const TBlogComment &comment);
    virtual bool deleteCommentIn(qint32 id, TBlogTicket *ticket);
    virtual void deleteComment(qint32 id);
    virtual void ticketGroupsChanged(const QList<qint32> &oldGroups, const QList<qint32> &newGroups,
                                     const TBlogTicket &ticket);

    // The writers of BlogTicket and BlogComment: what changed after v goes to the contact.
    void sendTicket(const TBlogTicket *ticket, qint32 v, KUserAccepted *contact);
    void sendComment(const TBlogComment *comment, qint32 v, KUserAccepted *contact, bool force);

signals:
    void blogVersionChanged();
    void blogModification();
    void updateDisplay();
    void hasNewContentChanged(bool hasNewContent);
    void updateGroupDisplay();
    void userAboutToBeDeleted(KUser *user);

public slots:
    virtual void blogModified();
    void removeGroup(KGroup *group);
    void addUserToGroup(KUser *user, KGroup *group);
    void removeUserFromGroup(KUser *user, KGroup *group);

protected:
    // Every blog message to a contact leaves through here (nothing when he is not connected).
    virtual void post(KUserAccepted *contact, KCnxMsgOut &message);
    TBlogTicket *ticketById(qint32 id);
    // Tickets newest first, and the comments of each.
    void sortTickets();
    static void sortComments(TBlogTicket *ticket);
    void raiseLastModification(const QDateTime &date);
    void saveSeenVersion();
    // The settings key of the version of this blog that the signed-in user has seen.
    QString seenVersionKey() const;
    qint32 takeVersion() { return ++mVersion; }
    qint32 takeId() { return ++mLastId; }
    void noteId(qint32 id) { mLastId = qMax(mLastId, id); }
    void setVersionQuietly(qint32 version) { mVersion = version; }
    // Marks a comment deleted; a copy marks without taking a version.
    void markCommentDeleted(TBlogComment *comment, bool takeNewVersion);
    // Whether a contact's copy can take these new records and bytes; told once when not.
    bool copyHasRoom(int tickets, int comments, qint64 bytes);
    // A copy takes tickets and comments only in answer to its own requests.
    virtual bool wasAskedFor(qint32 ticketId) const;
    // My blog: whether the file has room for a change of at most these bytes, which it
    // then counts; a copy has no file.
    virtual bool takeFileRoom(qint64 bytes);
    bool keepUnreadable() const { return mKeepUnreadable; }
    void keptAside() { mKeepUnreadable = false; }

    QList<TBlogTicket> mTickets;

private:
    void readTicket(const QDomElement &element);
    void readComment(const QDomElement &element, TBlogTicket *ticket);
    // Whether a ticket or comment of that ticket is taken: told once when not.
    bool takesAnswerFor(qint32 ticketId);
    void dropCopyBytes(qint64 bytes) { mCopyBytes = qMax<qint64>(0, mCopyBytes - bytes); }

    EBlogOperation mPendingOperation = NoBlogOperation;
    bool mHasNewContent = false;
    QDateTime mLastModification;
    QString mLastPostTitle;
    qint32 mVersion = 0;
    qint32 mLastId = 0;
    // A file that exists but could not be read waits to be kept aside at the first write.
    bool mKeepUnreadable = false;
    // Over-long copies are told once.
    bool mToldFull = false;
    bool mToldUnasked = false;
    // Comments a contact's copy has taken, and the UTF-8 bytes of the texts it holds.
    int mCopyComments = 0;
    qint64 mCopyBytes = 0;
};
