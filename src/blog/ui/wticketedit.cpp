/*
 * Collects a title, a text and the groups allowed to read them on two pages, and packs them into a
 * TBlogTicket. A ticket to edit fills the fields, and its id is carried through unchanged, so the
 * receiver can tell a change from a new ticket, whose id is -1. Callers go through the two static
 * functions, which show the dialog and return it for connecting.
 */
#include "blog/ui/wticketedit.h"

#include "blog/kuserblog.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/ui/wgrouplist.h"
#include "widgets/wtextinput.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kTicketEditGeometryKey = QStringLiteral("blog/WTicketEditGeometry");

} // namespace

WTicketEdit::WTicketEdit(const TBlogTicket *ticket, QWidget *parent)
    : WTabDialog(parent)
    , mTicketId(ticket ? ticket->id : -1)
{
    const int line = fontMetrics().lineSpacing();

    auto *main = new QWidget;
    auto *mainBox = new QVBoxLayout(main);
    mainBox->addWidget(new QLabel(tr("Title:")));
    mTitle = new QLineEdit;
    // The limit also holds for setText below: a stored title of 230 characters comes in cut to
    // 200.
    mTitle->setMaxLength(MaxTitleLength);
    mainBox->addWidget(mTitle);
    mainBox->addSpacing(line);
    mainBox->addWidget(new QLabel(tr("Text:")));
    mText = new WTextInput(true);
    mainBox->addWidget(mText, 1);
    addPage(main, pngIcon(QStringLiteral(":/actions/writeticket")), tr("Main"));

    auto *groups = new QWidget;
    auto *groupsBox = new QVBoxLayout(groups);
    auto *hint = new QLabel(tr("You can limit the ticket visibility for only some groups"));
    QFont bold = font();
    bold.setBold(true);
    hint->setFont(bold);
    hint->setWordWrap(true);
    groupsBox->addWidget(hint);
    groupsBox->addSpacing(line);
    mGroups = new WGroupList(QString());
    groupsBox->addWidget(mGroups, 1);
    addPage(groups, pngIcon(QStringLiteral(":/icons/group")), tr("Groups"));

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WTicketEdit::acceptTicket);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WTicketEdit::reject);

    if (ticket) {
        setTitle(tr("Edit ticket"));
        mTitle->setText(ticket->title);
        mText->setText(ticket->text);
        // A ticket for everyone appears as all groups checked, the state that acceptTicket turns
        // back into forall. A new ticket starts the same way, visible to all until groups are
        // unchecked.
        if (ticket->forall)
            mGroups->checkAllGroups();
        else
            mGroups->setCheckedIds(ticket->groups);
        mTitle->selectAll();
    } else {
        setTitle(tr("New ticket"));
        mGroups->checkAllGroups();
    }
    setSubTitle(tr("Indicate title and text for this ticket"));
    mTitle->setFocus();

    QSettings *settings = KCurrentNetwork::settings();
    const QByteArray geometry = settings ? settings->value(kTicketEditGeometryKey).toByteArray() : QByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

WTicketEdit::~WTicketEdit()
{
    // Saving on destruction covers accepted and cancelled dialogs alike; without settings the
    // geometry is dropped.
    if (QSettings *settings = KCurrentNetwork::settings())
        settings->setValue(kTicketEditGeometryKey, saveGeometry());
}

WTicketEdit *WTicketEdit::newTicket(QWidget *parent)
{
    return editTicket(nullptr, parent);
}

WTicketEdit *WTicketEdit::editTicket(const TBlogTicket *ticket, QWidget *parent)
{
    auto *dialog = new WTicketEdit(ticket, parent);
    // show() returns at once, so the caller can connect ticketAccepted before the user has a
    // chance to press OK.
    dialog->show();
    return dialog;
}

void WTicketEdit::acceptTicket()
{
    TBlogTicket ticket;
    ticket.deleted = false;
    ticket.id = mTicketId;
    ticket.title = mTitle->text();
    ticket.text = mText->simplifiedHtml();
    // Both fields are filled: forall says that all groups are checked, while groups lists the
    // checked ids in either case.
    ticket.forall = mGroups->isAllGroupsChecked();
    ticket.groups = mGroups->checkedIds();
    // The receiver works on this stack record during the call, so the signal comes before accept()
    // and must not be queued.
    emit ticketAccepted(&ticket);
    accept();
}
