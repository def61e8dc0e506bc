/*
 * Checks the three password fields, sends the change to the server and, on success, updates a
 * remembered password in the keychain. Save runs checkAndUpdatePassword(), which stops at the
 * first bad field or goes on to updatePassword(). The command's done signal leads to
 * onChangePasswdDone(), which shows an error, or remembers the password and emits
 * acceptChangePassword() after a delay. mCommand is set while a request is under way, and
 * mNewPassword holds the password that was sent until the answer is handled.
 */
#include "profiles/ui/wchangepasswd.h"

#include "core/pngpicture.h"
#include "network/commands/kservercommand.h"
#include "network/knetwork.h"
#include "platform/ksecretstore.h"
#include "users/kuserme.h"
#include "widgets/kvalidator.h"
#include "widgets/werror.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int maxPasswordLength = 16;
const QString rememberedUsersGroup = QStringLiteral("WOpenNetwork/users");
const QString rememberedWithPassword = QStringLiteral("yes;");

// Letters A to Z in either case, digits and ".-*_": spelt out rather than matched without
// regard to case, which would also let in the Kelvin sign and the long s.
QRegularExpression passwordCharacters()
{
    // The anchors make the whole text match, and \z, unlike $, does not let a trailing line break
    // through.
    return QRegularExpression(QStringLiteral("\\A[A-Za-z0-9.\\-*_]+\\z"));
}

QLineEdit *passwordField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    // Typed or pasted text is cut at this length by the field itself.
    field->setMaxLength(maxPasswordLength);
    return field;
}

} // namespace

WChangePasswd::WChangePasswd(QWidget *parent)
    : WDialog(QDialogButtonBox::Save | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    mCurrent = passwordField(this);
    mNew = passwordField(this);
    mConfirmation = passwordField(this);
    // Only the two new fields get a validator, so a current password with other characters can
    // still be typed. Each validator is a child of its field and goes with it.
    auto *newValidator = new KValidator(passwordCharacters(), mNew);
    mNew->setValidator(newValidator);
    connect(newValidator, &KValidator::invalid, this, &WChangePasswd::on_NewPassword_invalid);
    auto *confirmationValidator = new KValidator(passwordCharacters(), mConfirmation);
    mConfirmation->setValidator(confirmationValidator);
    connect(confirmationValidator, &KValidator::invalid, this, &WChangePasswd::on_VerifPassword_invalid);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType, Qt::Vertical) + 1);
    layout->addWidget(new QLabel(tr("Current password"), this));
    layout->addWidget(mCurrent);
    layout->addWidget(new QLabel(tr("New password"), this));
    layout->addWidget(mNew);
    layout->addWidget(new QLabel(tr("Confirm the new password"), this));
    layout->addWidget(mConfirmation);
    auto *spacing = new QWidget(this);
    spacing->setObjectName(QStringLiteral("Spacing widget (WChangePasswd)"));
    spacing->setMinimumHeight(20);
    layout->addWidget(spacing);

    setMinimumWidth(300);
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/editpassword.png")));
    setTitle(tr("Password", "title of the dialog box"));
    setSubTitle(tr("Modify your password", "subtitle of the dialog box"));
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WChangePasswd::checkAndUpdatePassword);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

WChangePasswd::~WChangePasswd()
{
    // The signals are cut before the abort, so that a done emitted by it cannot reach a dialog
    // that is being destroyed.
    if (mCommand) {
        disconnect(mCommand.get(), nullptr, this, nullptr);
        mCommand->abort(false);
    }
}

void WChangePasswd::checkAndUpdatePassword()
{
    // A second Save while the answer is awaited is ignored; otherwise updatePassword() would
    // replace the running command.
    if (mCommand)
        return;
    for (QLineEdit *field : {mCurrent, mNew, mConfirmation}) {
        if (field->text().isEmpty()) {
            WError::showError(tr("Empty field"), tr("You must fill that field to change your password"), this, field,
                              true);
            return;
        }
    }
    // An empty text means the password is acceptable; anything else is the message to show.
    const QString error = checkPassword(mNew->text());
    if (!error.isEmpty()) {
        WError::showError(QString(), error, this, mNew, true);
        return;
    }
    if (mConfirmation->text() != mNew->text()) {
        WError::showError(tr("Invalid password"), tr("The password confirmation is different."), this, mConfirmation,
                          true);
        return;
    }
    startProgress(tr("Updating password..."), QDialogButtonBox::Cancel);
    updatePassword(mNew->text());
}

QString WChangePasswd::checkPassword(const QString &password)
{
    return KNetwork::passwordError(password);
}

void WChangePasswd::updatePassword(const QString &newPassword)
{
    mCommand = std::make_unique<KServerCommand>();
    connect(mCommand.get(), &KServerCommand::done, this, &WChangePasswd::onChangePasswdDone);
    KUserMe *me = KUserMe::me();
    // Kept apart from the field, so that what rememberNewPassword() stores is exactly what was
    // sent.
    mNewPassword = newPassword;
    mCommand->addParam(QStringLiteral("id"), QString::number(me ? me->id() : 0));
    // The current password goes as the 32 hexadecimal digits of an MD5 over its Latin-1 bytes.
    // Another encoding would give another digest for a letter such as é, which is one byte in
    // Latin-1 and two in UTF-8.
    mCommand->addParam(
        QStringLiteral("currentpassword"),
        QString::fromLatin1(QCryptographicHash::hash(mCurrent->text().toLatin1(), QCryptographicHash::Md5).toHex()));
    mCommand->addParam(QStringLiteral("newpassword"), newPassword);
    mCommand->startCommand(QStringLiteral("changepassword"));
}

void WChangePasswd::onChangePasswdDone()
{
    if (!mCommand || mCommand->isPending())
        return;
    // The status must be read before the command is given up. The command is the sender of the
    // signal being handled, so deleteLater() leaves its deletion to the event loop; release() also
    // empties mCommand, which lets Save start a new attempt after an error.
    const EServerCommandError status = mCommand->status();
    mCommand.release()->deleteLater();
    if (status != EServerCommandError::OK) {
        mNewPassword.clear();
        stopProgress();
        if (status == EServerCommandError::WRONG_PASSWORD)
            WError::showError(tr("Invalid password"), tr("The password you specified doesn't match."), this, mCurrent,
                              true);
        else
            WError::showCommandError(qint32(status), this);
        return;
    }
    rememberNewPassword();
    finishProgress(tr("Your password has been successfully changed"), QDialogButtonBox::Close);
    // The timer is bound to this dialog, so nothing is emitted if the dialog is destroyed before
    // the delay is over.
    QTimer::singleShot(mCloseDelayMs, this, &WChangePasswd::acceptChangePassword);
}

QString WChangePasswd::rememberedEntry(const QString &name)
{
    QSettings settings;
    settings.beginGroup(rememberedUsersGroup);
    // The sign-in dialog keeps the name as typed; these keys tell letter cases apart.
    const QStringList names = settings.childKeys();
    // The stored spelling is returned, not the one asked for: "anna" finds "Anna", and the caller
    // needs that form to address the settings key and the keychain entry.
    for (const QString &entry : names) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

void WChangePasswd::rememberNewPassword()
{
    // The member is emptied before the early returns below, so that no path leaves the password in
    // it.
    const QString password = mNewPassword;
    mNewPassword.clear();
    KUserMe *me = KUserMe::me();
    const QString entry = me ? rememberedEntry(me->name()) : QString();
    if (entry.isEmpty())
        return;
    const QString key = rememberedUsersGroup + QLatin1Char('/') + entry;
    // Only a value that begins with "yes;" marks a remembered password; with any other value the
    // keychain is left alone.
    if (!QSettings().value(key).toString().startsWith(rememberedWithPassword))
        return;
    // The settings keep only that a password is remembered; the keychain keeps it.
    KSecretStore::instance()->saveSecret(entry, password, KSecretStore::instance(), [key](bool kept, const QString &) {
        // The store, not the dialog, is the context, so the answer is handled even when the dialog
        // has closed by then. For that reason the lambda holds a copy of key and does not touch
        // this. A failed save turns the mark to "no;", so that the settings do not promise a
        // password the keychain did not keep.
        if (!kept)
            QSettings().setValue(key, QStringLiteral("no;"));
    });
}

void WChangePasswd::on_NewPassword_invalid()
{
    WError::showError(tr("Invalid password"),
                      tr("The password must have between 6 and 16 characters. It can only has latin characters, "
                         "figures or the following characters: .-*_"),
                      this, mNew, true);
}

void WChangePasswd::on_VerifPassword_invalid()
{
    WError::showError(tr("Invalid password"),
                      tr("The password must have between 6 and 16 characters. It can only has latin characters, "
                         "figures or the following characters: .-*_"),
                      this, mConfirmation, true);
}
