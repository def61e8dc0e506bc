/*
 * Asks for a password and an email address and sends them, with the user name given at
 * construction, to the server as one ChangeEmail command. The constructor wires OK to
 * acceptNewEmail and Cancel to an abort of mCommand; the answer arrives later through done() in
 * commandDone. All these steps share the one mCommand, so a single request runs at a time, and it
 * is cut off on Cancel and in the destructor.
 */
#include "network/ui/wchangevalidationemail.h"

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
const int kMaxPasswordLength = 16;
const int kMaxEmailLength = 64;
const int kEmailMessageWidth = 300;
} // namespace

WChangeValidationEmail::WChangeValidationEmail(const QString &userName, const QString &email, QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
    , mUserName(userName)
{
    auto *passwordLabel = new QLabel(tr("Your password"), this);
    mPassword = new QLineEdit(this);
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setMaxLength(kMaxPasswordLength);
    auto *emailLabel = new QLabel(tr("New email address"), this);
    mEmail = new QLineEdit(this);
    mEmail->setMaxLength(kMaxEmailLength);
    // The maximum length is set first, so a longer address passed in is cut to 64 characters here.
    mEmail->setText(email);
    for (QLabel *label : {passwordLabel, emailLabel})
        label->setTextFormat(Qt::PlainText);

    // Rich text for the bold name; the name itself comes from the user's typing.
    mMessage = new QLabel(tr("A new validation email for the username %1 will be sent. You will have to read it for "
                             "validating the new email address.")
                              .arg(QStringLiteral("<b>") + userName.toHtmlEscaped() + QStringLiteral("</b>")),
                          this);
    mMessage->setTextFormat(Qt::RichText);
    mMessage->setEnabled(false);
    mMessage->setWordWrap(true);
    mMessage->setMinimumWidth(kEmailMessageWidth);
    mContactLink = new WLinkButton(tr("If you prefer to contact us..."), this);
    connect(mContactLink, &WLinkButton::clicked, this, &WChangeValidationEmail::contactUs);

    // Half a text line, so the gaps grow with the font: a line spacing of 16 pixels gives 8.
    const int space = fontMetrics().lineSpacing() / 2;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(passwordLabel);
    layout->addWidget(mPassword);
    layout->addSpacing(space);
    layout->addWidget(emailLabel);
    layout->addWidget(mEmail);
    layout->addSpacing(space);
    layout->addWidget(mMessage);
    layout->addSpacing(space);
    layout->addWidget(mContactLink);

    setTitle(tr("Validation email"));
    setSubTitle(tr("Enter your password and the new email"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/retrievepassword")));

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WChangeValidationEmail::acceptNewEmail);
    // Cancel ends the request at once, so that no late answer shows anything.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, [this] { mCommand.abort(false); });
    // Connected after the abort above because Qt runs slots in connection order: the request has
    // ended before reject() closes the dialog.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(&mCommand, &KServerCommand::done, this, &WChangeValidationEmail::commandDone);
}

WChangeValidationEmail::~WChangeValidationEmail()
{
    // The members still exist while this body runs. done() is disconnected first, so that an abort
    // that signals cannot run commandDone on a dialog being torn down.
    disconnect(&mCommand, nullptr, this, nullptr);
    mCommand.abort(false);
}

// Returns at once, without waiting for an answer. The dialog is made with DELETE_ON_CLOSE, so the
// returned pointer must not be used after the window has closed.
WChangeValidationEmail *WChangeValidationEmail::showDialog(const QString &userName, const QString &email,
                                                           QWidget *parent)
{
    auto *dialog = new WChangeValidationEmail(userName, email, parent);
    dialog->show();
    return dialog;
}

void WChangeValidationEmail::contactUs()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("help_contact"))));
}

void WChangeValidationEmail::acceptNewEmail()
{
    // Another OK while a request is running is ignored, as the code below would reset the command
    // in use.
    if (mCommand.isPending())
        return;
    const QString password = mPassword->text().trimmed();
    const QString email = mEmail->text().trimmed();
    startProgress(tr("Updating email address..."), QDialogButtonBox::Cancel);
    mCommand.reset();
    mCommand.addParam(QStringLiteral("u"), mUserName);
    mCommand.addParam(QStringLiteral("p"), password);
    mCommand.addParam(QStringLiteral("email"), email);
    mCommand.startCommand(QStringLiteral("ChangeEmail"));
}

void WChangeValidationEmail::commandDone()
{
    const EServerCommandError status = mCommand.status();
    if (status == EServerCommandError::OK) {
        finishProgress(tr("Validation email just sent to you. You should receive it soon."), QDialogButtonBox::Close);
        return;
    }
    // Cancel also closes the dialog through reject(), so an aborted request needs no message.
    if (status == EServerCommandError::ABORTED)
        return;
    deleteProgress();
    WError::showCommandError(qint32(status), this, nullptr, true);
}
