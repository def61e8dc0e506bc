#pragma once
#include "widgets/wdialog.h"

#include <QPointer>

class KUserBlog;
class WTextInput;
struct TBlogComment;

// Writes a comment on a ticket of my blog or of a contact's. It changes no blog: the
// record goes out with commentAccepted. It cannot be accepted while the contact is away,
// and goes when its ticket leaves the blog.
class WCommentEdit : public WDialog
{
    Q_OBJECT
public:
    ~WCommentEdit() override;

    static WCommentEdit *newComment(KUserBlog *blog, qint32 ticketId, QWidget *parent);
    static WCommentEdit *editComment(KUserBlog *blog, qint32 ticketId, const TBlogComment *comment, QWidget *parent);

    qint32 ticketId() const { return mTicketId; }
    qint32 commentId() const { return mCommentId; }
    WTextInput *textInput() const { return mText; }

signals:
    // The record lives only while the signal is delivered.
    void commentAccepted(TBlogComment *comment);

public slots:
    void acceptComment();
    void checkBlog();
    void userConnection();
    void userDisconnection();

private:
    WCommentEdit(KUserBlog *blog, qint32 ticketId, const TBlogComment *comment, QWidget *parent);

    QPointer<KUserBlog> mBlog;
    qint32 mTicketId = -1;
    qint32 mCommentId = -1;
    WTextInput *mText = nullptr;
};
