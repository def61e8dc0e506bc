/*
 * Wraps one text input in a modal dialog and hands the result out as a TBlogComment. While it is
 * open, signals steer it: blogModification makes it check that its ticket still exists, and the
 * contact's connected and disconnected switch the OK button. Its size and position are stored on
 * destruction and read back by the next constructor.
 */
#include "blog/ui/wcommentedit.h"

#include "blog/kuserblog.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"
#include "widgets/wtextinput.h"

#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kCommentEditGeometryKey = QStringLiteral("blog/WCommentEditGeometry");

} // namespace

// A null comment starts a new one with id -1, which WUserBlog::callPutComment takes as an
// addition; an id of 0 or more is a change. The pointer is not kept after the constructor.
WCommentEdit::WCommentEdit(KUserBlog *blog, qint32 ticketId, const TBlogComment *comment, QWidget *parent)
    : WDialog(parent, DELETE_ON_CLOSE | MODAL)
    , mBlog(blog)
    , mTicketId(ticketId)
    , mCommentId(comment ? comment->id : -1)
{
    if (blog) {
        // deleteLater waits for the event loop, so the dialog is not destroyed from inside the
        // blog's own destructor.
        connect(blog, &QObject::destroyed, this, &QObject::deleteLater);
        connect(blog, &KUserBlog::blogModification, this, &WCommentEdit::checkBlog);
        // Only a KUserAccepted has a connection to follow; for other users the OK button is left
        // alone.
        if (auto *contact = qobject_cast<KUserAccepted *>(blog->user())) {
            connect(contact, &KUserAccepted::disconnected, this, &WCommentEdit::userDisconnection);
            connect(contact, &KUserAccepted::connected, this, &WCommentEdit::userConnection);
        }
    }
    mText = new WTextInput(true);
    auto *box = new QVBoxLayout(this);
    box->addWidget(mText);
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/blogcomment.png")));
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WCommentEdit::acceptComment);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WCommentEdit::reject);
    if (comment) {
        setTitle(tr("Edit comment"));
        mText->setText(comment->text);
        mText->selectAll();
    } else {
        setTitle(tr("New comment"));
    }
    setSubTitle(tr("Indicate text for this comment"));
    mText->setFocus();

    QSettings *settings = KCurrentNetwork::settings();
    const QByteArray geometry = settings ? settings->value(kCommentEditGeometryKey).toByteArray() : QByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    setMinimumSize(325, 275);
}

WCommentEdit::~WCommentEdit()
{
    if (QSettings *settings = KCurrentNetwork::settings())
        settings->setValue(kCommentEditGeometryKey, saveGeometry());
}

WCommentEdit *WCommentEdit::newComment(KUserBlog *blog, qint32 ticketId, QWidget *parent)
{
    return editComment(blog, ticketId, nullptr, parent);
}

WCommentEdit *WCommentEdit::editComment(KUserBlog *blog, qint32 ticketId, const TBlogComment *comment, QWidget *parent)
{
    auto *dialog = new WCommentEdit(blog, ticketId, comment, parent);
    dialog->show();
    return dialog;
}

void WCommentEdit::acceptComment()
{
    TBlogComment comment;
    comment.deleted = false;
    comment.id = mCommentId;
    comment.ticketId = mTicketId;
    comment.text = mText->simplifiedHtml();
    // Without a current user the author fields keep the values the record was created with.
    if (KUserMe *me = KCurrentNetwork::me()) {
        comment.authorId = me->id();
        comment.authorName = me->title();
    }
    // The record is on the stack, so a receiver must be called directly and take what it needs
    // before returning; a queued one would get a dangling pointer.
    emit commentAccepted(&comment);
    accept();
}

void WCommentEdit::checkBlog()
{
    // A blog that has gone counts like a missing ticket, since mBlog is then null.
    if (!mBlog || !mBlog->findTicket(mTicketId))
        reject();
}

void WCommentEdit::userConnection()
{
    if (QPushButton *ok = buttonBox()->button(QDialogButtonBox::Ok))
        ok->setEnabled(true);
}

void WCommentEdit::userDisconnection()
{
    if (QPushButton *ok = buttonBox()->button(QDialogButtonBox::Ok))
        ok->setEnabled(false);
}
