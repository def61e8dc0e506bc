/*
 * Draws one user's blog as an HTML page and turns toolbar and link clicks into operations on its
 * KUserBlog. setPath picks blog and ticket, and openBlog either asks the blog to refresh or draws
 * what it holds; the blog's updateDisplay then leads through blogModified to renderPage. mTicketId
 * is shared by drawing, actions and links: -1 means the whole blog, another value a single ticket.
 * Changes that arrive while the view is hidden are noted in mUpdatePending and drawn at the next
 * show.
 */
#include "blog/ui/wuserblog.h"

#include "blog/kuserblog.h"
#include "blog/ui/wcommentedit.h"
#include "blog/ui/wticketedit.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwebview.h"

#include <QAction>
#include <QDir>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString kPrefix = QStringLiteral("blog://");

} // namespace

WUserBlog::WUserBlog(QWidget *parent)
    : QWidget(parent)
    , mViewBox(new QWidget(this))
{
    auto *box = new QVBoxLayout(mViewBox);
    box->setContentsMargins(0, 0, 0, 0);
    // The overlay is not added to the layout, so it can lie over the web view instead of taking
    // space beside it.
    mProgress = new WProgress(mViewBox);

    mHome = new QAction(pngIcon(QStringLiteral(":/actions/home.png")), tr("Home"), this);
    mSeparator1 = new QAction(this);
    mSeparator1->setSeparator(true);
    mAddTicket = new QAction(pngIcon(QStringLiteral(":/actions/addticket")), tr("Add ticket"), this);
    mEditTicket = new QAction(pngIcon(QStringLiteral(":/actions/rename.png")), tr("Edit ticket"), this);
    mDeleteTicket = new QAction(pngIcon(QStringLiteral(":/actions/delete.png")), tr("Delete ticket"), this);
    mSeparator2 = new QAction(this);
    mSeparator2->setSeparator(true);
    mAddComment = new QAction(pngIcon(QStringLiteral(":/actions/addcomment")), tr("Add comment"), this);
    connect(mHome, &QAction::triggered, this, &WUserBlog::homeClicked);
    connect(mAddTicket, &QAction::triggered, this, &WUserBlog::addTicketClicked);
    connect(mEditTicket, &QAction::triggered, this, &WUserBlog::editTicketClicked);
    connect(mDeleteTicket, &QAction::triggered, this, &WUserBlog::deleteTicketClicked);
    connect(mAddComment, &QAction::triggered, this, &WUserBlog::addCommentClicked);

    mToolBar = new WToolBar(Qt::ToolButtonTextBesideIcon, this);
    mToolBar->addActions({mHome, mSeparator1, mAddTicket, mEditTicket, mDeleteTicket, mSeparator2, mAddComment});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mViewBox, 1);
    updateActions();
}

void WUserBlog::createView()
{
    mWebView = WWebView::create(mViewBox);
    // Nothing a contact writes runs here, and the page loads only what it names itself.
    mWebView->setScriptsEnabled(false);
    // The filter reads mContext at each request, so it follows the latest rendering without being
    // set again.
    mWebView->setLoadFilter([this](const QUrl &url) { return KBlogHtml::mayLoad(url, mContext); });
    connect(mWebView, &WWebView::linkClicked, this, &WUserBlog::linkClicked);
    mViewBox->layout()->addWidget(mWebView);
    // Made while the page is being shown: shown at once, under the overlay.
    mWebView->show();
    // The view is created after the overlay and would otherwise cover it.
    mProgress->raise();
    if (!mHtml.isEmpty())
        mWebView->setDocument(mHtml, mBase);
}

WUserBlog::~WUserBlog()
{
    detach();
}

QStringList WUserBlog::segmentsOf(const QString &path)
{
    QString rest = path;
    rest.remove(kPrefix, Qt::CaseSensitive);
    return rest.split(u'/', Qt::KeepEmptyParts);
}

bool WUserBlog::isMine() const
{
    const KUser *user = mBlog ? mBlog->user() : nullptr;
    return user && user->isMe();
}

void WUserBlog::setPath(const QString &path)
{
    // The path is kept even if the same blog and ticket stay on show, because homeClicked and
    // linkClicked build their paths from it.
    mPath = path;
    const QStringList segments = segmentsOf(path);
    qint32 ticketId = -1;
    if (segments.size() > 3) {
        bool ok = false;
        // "45:Trip" gives ticket 45. A segment that does not start with a number gives -1, the
        // whole blog.
        const qint32 id = segments.at(3).section(u':', 0, 0).toInt(&ok);
        ticketId = ok ? id : -1;
    }
    auto *user = qobject_cast<KUserMore *>(KCurrentNetwork::objectFromPath(path));
    if (!user)
        return;
    if (mBlog && mBlog == user->blog() && ticketId == mTicketId)
        return;
    if (!user->isMe() && !user->isAccepted())
        return;
    if (!user->blog())
        return;
    // Another ticket of the same blog also comes this way; without detaching first, each of its
    // signals would then be handled twice. The ticket id must be set before openBlog, which may
    // draw at once.
    detach();
    attach(user->blog());
    mTicketId = ticketId;
    updateActions();
    openBlog();
}

void WUserBlog::attach(KUserBlog *blog)
{
    mBlog = blog;
    // The handles are kept so that detach can cut exactly these connections, those of the contact
    // included.
    mConnections << connect(blog, &KUserBlog::blogVersionChanged, this, &WUserBlog::loadBlog)
                 << connect(blog, &KUserBlog::userAboutToBeDeleted, this, &WUserBlog::userblogDeleted)
                 << connect(blog, &KUserBlog::updateDisplay, this, &WUserBlog::blogModified);
    if (auto *contact = qobject_cast<KUserAccepted *>(blog->user())) {
        mConnections << connect(contact, &KUserAccepted::connected, this, &WUserBlog::loadBlog)
                     << connect(contact, &KUserAccepted::disconnected, this, &WUserBlog::userDisconnection);
    }
}

void WUserBlog::detach()
{
    for (const QMetaObject::Connection &connection : std::as_const(mConnections))
        disconnect(connection);
    mConnections.clear();
    mBlog = nullptr;
}

bool WUserBlog::isProgressShowing() const
{
    // An overlay that is fading out counts as gone, so a new load may start during the fade.
    return !mProgress->isHidden() && mProgress->state() != WProgress::FADING_OUT;
}

void WUserBlog::startProgress(const QString &text)
{
    mProgress->start(text);
}

void WUserBlog::openBlog()
{
    if (!mBlog)
        return;
    auto *contact = qobject_cast<KUserAccepted *>(mBlog->user());
    // Only my blog or a connected contact's can be refreshed. For a contact who is away, or when
    // an overlay is already up, the tickets at hand are drawn instead.
    if ((isMine() || (contact && contact->isConnected())) && !isProgressShowing()) {
        // The overlay starts before the refresh, so that even an immediate answer finds it up and
        // can fade it out.
        startProgress(tr("Loading blog..."));
        mBlog->refresh();
        return;
    }
    renderPage();
    mProgress->fadeOut();
}

void WUserBlog::renderPage()
{
    if (!mBlog)
        return;
    // The document, the load filter and the token check in linkClicked must agree, so all three
    // use this one stored context.
    mContext = KBlogHtml::contextFor(mBlog);
    mHtml = KBlogHtml::document(mBlog->tickets(), &mTicketId, mContext);
    // Dropping the last part turns "/app/style/blog.css" into "/app/style/". The closing slash
    // matters: without it, relative addresses would resolve against "/app/".
    mBase = QUrl::fromLocalFile(mContext.styleSheet.toLocalFile().section(u'/', 0, -2) + u'/');
    // A page not shown yet hands the document to its view when it makes it.
    if (mWebView)
        mWebView->setDocument(mHtml, mBase);
    // The actions follow each drawing because callers such as deleteTicketClicked change mTicketId
    // just before it.
    updateActions();
}

// My whole blog offers adding a ticket; one ticket of mine adds editing, deleting and commenting.
// In a contact's blog only the comment action appears, and only on a single ticket. Home is
// enabled just when there is a ticket to leave.
void WUserBlog::updateActions()
{
    const bool mine = isMine();
    const bool alone = mTicketId != -1;
    mHome->setEnabled(alone);
    mSeparator1->setVisible(mine || alone);
    mAddTicket->setVisible(mine);
    mEditTicket->setVisible(mine && alone);
    mDeleteTicket->setVisible(mine && alone);
    mSeparator2->setVisible(mine && alone);
    mAddComment->setVisible(alone);
}

void WUserBlog::loadBlog()
{
    if (!mBlog)
        return;
    // A contact's blog is refreshed only while it is on screen, my own at any time.
    if ((mWebView && mWebView->isVisible()) || isMine())
        mBlog->refresh();
}

void WUserBlog::blogModified()
{
    if (!mBlog)
        return;
    if (!mWebView || !mWebView->isVisible()) {
        mUpdatePending = true;
        return;
    }
    // The mark for new content is cleared only here, where the page is really visible; the hidden
    // case above leaves it set.
    mBlog->setHasNewContent(false);
    renderPage();
    mProgress->fadeOut();
    mUpdatePending = false;
}

void WUserBlog::showEvent(QShowEvent *event)
{
    // The web engine is large: the view is made when the blog is first shown.
    if (!mWebView)
        createView();
    QWidget::showEvent(event);
    // This must follow createView: without a visible view blogModified would only set the flag
    // again.
    if (mUpdatePending && mBlog)
        blogModified();
}

void WUserBlog::userDisconnection()
{
    // Nothing is fetched: the page is redrawn from the tickets at hand, and the overlay of a load
    // that was cut off fades out.
    blogModified();
}

void WUserBlog::userblogDeleted()
{
    // With mBlog null, the slots that work on a blog return at their first check. The page keeps
    // its last document, while updateActions hides the ticket and comment actions.
    detach();
    mTicketId = -1;
    mUpdatePending = false;
    updateActions();
}

void WUserBlog::callPutTicket(TBlogTicket *ticket)
{
    // Tickets are written in my own blog only.
    if (!ticket || !mBlog || !isMine())
        return;
    // The editor gives -1 for a new ticket, so -1 adds and 17 modifies ticket 17.
    const bool adding = ticket->id < 0;
    // The kind of operation is set first, because executePendingOperation is given only the
    // record.
    mBlog->setPendingOperation(adding ? AddTicket : ModifyTicket);
    startProgress(adding ? tr("Adding ticket...") : tr("Modifying ticket..."));
    mBlog->executePendingOperation(*ticket);
}

void WUserBlog::callPutComment(TBlogComment *comment)
{
    // There is no isMine check here, unlike for tickets: comments are also written in a contact's
    // blog.
    if (!comment || !mBlog)
        return;
    const bool adding = comment->id < 0;
    mBlog->setPendingOperation(adding ? AddComment : ModifyComment);
    startProgress(adding ? tr("Adding comment...") : tr("Modifying comment..."));
    mBlog->executePendingOperation(*comment);
}

void WUserBlog::callDeleteTicket(qint32 id)
{
    if (!mBlog || !isMine())
        return;
    mBlog->setPendingOperation(DeleteTicket);
    startProgress(tr("Deleting ticket..."));
    mBlog->executePendingOperation(id);
}

void WUserBlog::callDeleteComment(qint32 id)
{
    // Deleting a comment is kept to my own blog; elsewhere the call does nothing, whoever wrote
    // the comment.
    if (!mBlog || !isMine())
        return;
    mBlog->setPendingOperation(DeleteComment);
    startProgress(tr("Deleting comment..."));
    mBlog->executePendingOperation(id);
}

void WUserBlog::homeClicked()
{
    if (segmentsOf(mPath).size() > 3)
        emit urlRequested(mPath.left(mPath.lastIndexOf(u'/')));
}

void WUserBlog::openTicketEditor(const TBlogTicket *ticket)
{
    WTicketEdit *editor = ticket ? WTicketEdit::editTicket(ticket, this) : WTicketEdit::newTicket(this);
    connect(editor, &WTicketEdit::ticketAccepted, this, &WUserBlog::callPutTicket);
}

void WUserBlog::openCommentEditor(qint32 ticketId)
{
    WCommentEdit *editor = WCommentEdit::newComment(mBlog, ticketId, this);
    connect(editor, &WCommentEdit::commentAccepted, this, &WUserBlog::callPutComment);
}

void WUserBlog::addTicketClicked()
{
    if (mBlog && isMine())
        openTicketEditor(nullptr);
}

void WUserBlog::editTicketClicked()
{
    if (!mBlog || !isMine())
        return;
    // The ticket is looked up by id at the moment of the click, so one that has left the blog
    // opens no editor.
    if (const TBlogTicket *ticket = mBlog->findTicket(mTicketId))
        openTicketEditor(ticket);
}

void WUserBlog::deleteTicketClicked()
{
    if (mTicketId == -1)
        return;
    callDeleteTicket(mTicketId);
    // The page returns to the whole blog at once, without waiting for the deletion to finish. The
    // id is reset after the call that still needs it and before the drawing that must not use it.
    mTicketId = -1;
    renderPage();
}

void WUserBlog::addCommentClicked()
{
    if (mBlog && mTicketId != -1)
        openCommentEditor(mTicketId);
}

void WUserBlog::linkClicked(const QUrl &url)
{
    if (!mBlog)
        return;
    const QUrlQuery query(url);
    const QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    // This kind of link only moves to another ticket, so it is handled before the host and token
    // checks.
    if (url.path() == QLatin1String("/showticket")) {
        if (items.isEmpty())
            return;
        bool ok = false;
        // The id is the value of the first query item, whatever that item is called.
        const qint32 id = items.first().second.toInt(&ok);
        const TBlogTicket *ticket = ok ? mBlog->findTicket(id) : nullptr;
        if (!ticket)
            return;
        const QStringList segments = segmentsOf(mPath);
        // Keeping three segments replaces an open ticket instead of adding a fifth segment: from
        // "12:Ann/45:Trip", a link to ticket 46 "Sea" leads to "12:Ann/46:Sea".
        emit urlRequested(kPrefix + segments.mid(0, 3).join(u'/') + u'/' + QString::number(id) + u':' + ticket->title);
        return;
    }
    // Links to other hosts are not commands of this page and go to KLinkOpener; a false result is
    // only logged.
    if (url.host() != QLatin1String("internal")) {
        if (!KLinkOpener::open(url))
            qCInfo(lcBlog) << "a link of an unknown kind in a blog was not opened";
        return;
    }
    // A command acts only when this rendering wrote it.
    if (url.scheme() != QLatin1String("http") || mContext.token.isEmpty()
        || query.queryItemValue(QStringLiteral("k")) != mContext.token) {
        qCWarning(lcBlog) << "a blog command that this page did not write was refused";
        return;
    }
    // With the token removed, the number of items left tells the commands apart: none for going
    // home or adding a ticket, exactly one for a command on an id. Two or more are ignored.
    QList<QPair<QString, QString>> arguments;
    for (const auto &item : items) {
        if (item.first != QLatin1String("k"))
            arguments << item;
    }
    const QString command = url.path();
    const bool mine = isMine();
    if (arguments.isEmpty()) {
        if (command == QLatin1String("/gotoindex"))
            homeClicked();
        else if (command == QLatin1String("/addticket") && mine)
            openTicketEditor(nullptr);
        return;
    }
    if (arguments.size() != 1)
        return;
    bool ok = false;
    const qint32 id = arguments.first().second.toInt(&ok);
    if (!ok)
        return;
    if (command == QLatin1String("/editticket") && mine) {
        if (const TBlogTicket *ticket = mBlog->findTicket(id))
            openTicketEditor(ticket);
    } else if (command == QLatin1String("/addcomment")) {
        // The page moves to the ticket first, so it is on show behind the editor. Like the toolbar
        // action, this works in a contact's blog too.
        mTicketId = id;
        renderPage();
        openCommentEditor(id);
    } else if (command == QLatin1String("/deletecomment") && mine) {
        callDeleteComment(id);
    } else if (command == QLatin1String("/deleteticket") && mine) {
        callDeleteTicket(id);
        mTicketId = -1;
        renderPage();
    }
}
