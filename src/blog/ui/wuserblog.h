#pragma once
#include "blog/kbloghtml.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class KUserBlog;
class QAction;
class WProgress;
class WToolBar;
class WWebView;
struct TBlogComment;
struct TBlogTicket;

// One user's blog: mine, where I write, edit and delete tickets and delete comments, or
// a connected contact's, which I read and comment. The document comes from KBlogHtml;
// its links come back here as commands, which act only when this rendering wrote them.
class WUserBlog : public QWidget
{
    Q_OBJECT
public:
    explicit WUserBlog(QWidget *parent = nullptr);
    ~WUserBlog() override;

    void setPath(const QString &path);
    void openBlog();
    void renderPage();
    void updateActions();
    void callDeleteTicket(qint32 id);
    void callDeleteComment(qint32 id);

    KUserBlog *blog() const { return mBlog; }
    qint32 ticketId() const { return mTicketId; }
    QString path() const { return mPath; }
    bool isUpdatePending() const { return mUpdatePending; }
    bool isMine() const;
    // The last document handed to the web view, and the token its links carry.
    QString html() const { return mHtml; }
    QString token() const { return mContext.token; }
    const KBlogHtml::TContext &context() const { return mContext; }
    // Null until the blog is first shown.
    WWebView *webView() const { return mWebView; }
    WProgress *progress() const { return mProgress; }
    WToolBar *toolBar() const { return mToolBar; }
    QAction *homeAction() const { return mHome; }
    QAction *addTicketAction() const { return mAddTicket; }
    QAction *editTicketAction() const { return mEditTicket; }
    QAction *deleteTicketAction() const { return mDeleteTicket; }
    QAction *addCommentAction() const { return mAddComment; }

    // The path's segments after "blog://".
    static QStringList segmentsOf(const QString &path);

signals:
    void urlRequested(const QString &path);

public slots:
    void loadBlog();
    void blogModified();
    void userDisconnection();
    void userblogDeleted();
    void callPutTicket(TBlogTicket *ticket);
    void callPutComment(TBlogComment *comment);
    void homeClicked();
    void addTicketClicked();
    void editTicketClicked();
    void deleteTicketClicked();
    void addCommentClicked();
    void linkClicked(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createView();
    void attach(KUserBlog *blog);
    void detach();
    void openTicketEditor(const TBlogTicket *ticket);
    void openCommentEditor(qint32 ticketId);
    bool isProgressShowing() const;
    void startProgress(const QString &text);

    qint32 mTicketId = -1;
    QPointer<KUserBlog> mBlog;
    // Holds the view once made, under the overlay.
    QWidget *mViewBox = nullptr;
    WWebView *mWebView = nullptr;
    WProgress *mProgress = nullptr;
    QAction *mHome = nullptr;
    QAction *mSeparator1 = nullptr;
    QAction *mAddTicket = nullptr;
    QAction *mEditTicket = nullptr;
    QAction *mDeleteTicket = nullptr;
    QAction *mSeparator2 = nullptr;
    QAction *mAddComment = nullptr;
    WToolBar *mToolBar = nullptr;
    bool mUpdatePending = false;
    QString mPath;
    QString mHtml;
    QUrl mBase;
    KBlogHtml::TContext mContext;
    QList<QMetaObject::Connection> mConnections;
};
