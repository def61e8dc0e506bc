/*
 * Asks the server to mail a forgotten password and shows how that went. OK sends the typed name
 * through mCommand; its done signal then brings either a closing message or an error that leaves
 * the dialog open for another try. Cancel and the destructor both abort the command, which belongs
 * to the dialog and is used again for each try.
 */
#include "network/ui/wretrievepassword.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "widgets/werror.h"
#include "widgets/wlinkbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const int kUserNameMaxLength = 16;
const int kTextWidth = 350;
} // namespace

WRetrievePassword::WRetrievePassword(const QString &userName, QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    connect(&mCommand, &KServerCommand::done, this, &WRetrievePassword::on_mServerCommand_done);

    auto *sent = new QLabel(tr("Your password will be sent to your email address"), this);
    auto *warning = new QLabel(tr("Warning: You can retrieve your password only if you provided a valid email "
                                  "address when you registered"),
                               this);
    for (QLabel *label : {sent, warning}) {
        // Translated text is shown as it stands, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setEnabled(false);
        label->setWordWrap(true);
        label->setFixedWidth(kTextWidth);
    }
    mUserName = new QLineEdit(this);
    // A longer name handed in is cut as well: of 20 characters the first 16 stay.
    mUserName->setMaxLength(kUserNameMaxLength);
    mUserName->setText(userName);
    // With the whole name selected, the first key typed replaces it.
    mUserName->selectAll();
    mContactLink = new WLinkButton(tr("If you prefer to contact us..."), this);
    connect(mContactLink, &WLinkButton::clicked, this, &WRetrievePassword::contactUs);

    auto *layout = new QVBoxLayout(this);
    auto *nameLabel = new QLabel(tr("Username"), this);
    nameLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(nameLabel);
    layout->addWidget(mUserName);
    layout->addSpacing(8);
    layout->addWidget(sent);
    layout->addSpacing(8);
    layout->addWidget(warning);
    layout->addWidget(mContactLink);

    setTitle(tr("Password"));
    setSubTitle(tr("Enter your username"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/retrievepassword")));

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WRetrievePassword::on_buttons_accepted);
    // Cancel ends the request at once, so that no late answer shows anything.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, [this] { mCommand.abort(false); });
    // Qt calls slots in the order they were connected, so the abort above runs before the dialog
    // is rejected.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

WRetrievePassword::~WRetrievePassword()
{
    // Disconnected first, so that a done signal caused by the abort cannot reach a dialog that is
    // being destroyed.
    disconnect(&mCommand, nullptr, this, nullptr);
    mCommand.abort(false);
}

WRetrievePassword *WRetrievePassword::showDialog(const QString &userName, QWidget *parent)
{
    auto *dialog = new WRetrievePassword(userName, parent);
    dialog->show();
    return dialog;
}

void WRetrievePassword::contactUs()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("help_contact"))));
}

void WRetrievePassword::on_buttons_accepted()
{
    // A second OK while a request runs is ignored; going on would reset the command under it.
    if (mCommand.isPending())
        return;
    startProgress(tr("Retrieving your password..."), QDialogButtonBox::Cancel);
    // The same command object serves a retry after a failure, so it is reset before the name is
    // added.
    mCommand.reset();
    // The name goes as it was typed, blanks and all.
    mCommand.addParam(QStringLiteral("u"), mUserName->text());
    mCommand.startCommand(QStringLiteral("RetrievePassword"));
}

void WRetrievePassword::on_mServerCommand_done()
{
    const EServerCommandError status = mCommand.status();
    if (status == EServerCommandError::OK) {
        finishProgress(tr("Your password just sent to your email address, you should receive it soon (An average "
                          "of 5 minutes)."),
                       QDialogButtonBox::Close);
        return;
    }
    // The user has cancelled, so there is nothing to report.
    if (status == EServerCommandError::ABORTED)
        return;
    // Any other status ends the progress first, then shows the error with the name field passed
    // along, so the name can be corrected and sent again.
    deleteProgress();
    WError::showCommandError(qint32(status), this, mUserName, true);
}
