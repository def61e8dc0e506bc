/*
 * Asks for a password, reports it through signals and keeps the secret store in line with the save
 * box. The constructor builds the form and requests a remembered password, which fills the field
 * when the answer arrives. Ok runs acceptPassword, which updates the store, emits both
 * passwordAccepted overloads and then closes the dialog; cancelling runs reject, which emits
 * passwordRejected first. Receivers may destroy the dialog during these signals, so both paths
 * check that it still exists before going on.
 */
#include "widgets/wrequestpassword.h"

#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "platform/ksecretstore.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Remembered passwords belong to the signed-in user, as that user's settings group does.
QString secretKey(const QString &settingsKey)
{
    // Reading, writing and removing must build the key here, or they would address different
    // entries.
    return KCurrentNetwork::settingsKey(settingsKey);
}

} // namespace

WRequestPassword::WRequestPassword(const QList<TRequestPasswordFile> &files, const QString &path, qint32 code,
                                   QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
    , mPath(path)
    , mCode(code)
    , mFiles(files)
{
    // Without a backslash lastIndexOf gives -1, and the whole path is the name. It is shortened
    // before it is escaped, since cutting afterwards could split an HTML entity.
    const QString name =
        fontMetrics().elidedText(path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1), Qt::ElideRight, 300);
    // Skips the two leading backslashes, then keys the password by the first two segments:
    // \\host\docs\sub gives host|docs, so folders below the same share use one password. value()
    // yields an empty string for a segment that is not there.
    const QStringList segments = path.mid(2).split(QLatin1Char('\\'));
    mSettingsKey = QStringLiteral("WRequestPassword\\") + segments.value(0) + QLatin1Char('|') + segments.value(1);

    const QString bold = QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>");
    // A nonzero code selects the wording for a repeated attempt, and it is handed back unchanged
    // with the answer.
    auto *message = new QLabel(code != 0 ? tr("The password you have entered for %1 is wrong. Please fix it.").arg(bold)
                                         : tr("%1 is protected by password. You must know it.").arg(bold),
                               this);
    message->setTextFormat(Qt::RichText);
    message->setWordWrap(true);

    mPasswordEdit = new QLineEdit(this);
    mPasswordEdit->setEchoMode(QLineEdit::Password);
    mPasswordEdit->setMaxLength(16);
    auto *label = new QLabel(tr("Password:"), this);
    label->setBuddy(mPasswordEdit);
    mSaveBox = new QCheckBox(tr("Save password"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(label);
    layout->addWidget(mPasswordEdit);
    layout->addWidget(mSaveBox);
    // textChanged also fires for setText, so a password filled in from the store enables Ok as
    // well.
    connect(mPasswordEdit, &QLineEdit::textChanged, this, &WRequestPassword::setOkEnabled);

    setTitle(tr("Authentication"));
    setSubTitle(tr("Enter password"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/requestpassword")));
    setMinimumWidth(300);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WRequestPassword::acceptPassword);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WRequestPassword::reject);

    // Ok waits for a password: an empty field never answers the contact.
    setOkEnabled();
    // The answer may come after the user has started typing; typed text then wins and the box
    // stays as it is.
    KSecretStore::instance()->readSecret(secretKey(mSettingsKey), this, [this](const QString &secret) {
        if (secret.isEmpty() || !mPasswordEdit->text().isEmpty())
            return;
        mPasswordEdit->setText(secret);
        mSaveBox->setChecked(true);
    });
}

WRequestPassword *WRequestPassword::showRequest(const QString &path, qint32 code, QWidget *parent)
{
    return showRequest({}, path, code, parent);
}

WRequestPassword *WRequestPassword::showRequest(const QList<TRequestPasswordFile> &files, const QString &path,
                                                qint32 code, QWidget *parent)
{
    auto *dialog = new WRequestPassword(files, path, code, parent);
    dialog->show();
    return dialog;
}

void WRequestPassword::setOkEnabled()
{
    if (QPushButton *ok = buttonBox()->button(QDialogButtonBox::Ok))
        ok->setEnabled(!mPasswordEdit->text().isEmpty());
}

void WRequestPassword::acceptPassword()
{
    const QString password = mPasswordEdit->text();
    // Accepting with the box unchecked also forgets a password remembered earlier.
    if (mSaveBox->isChecked())
        KSecretStore::instance()->writeSecret(secretKey(mSettingsKey), password);
    else
        KSecretStore::instance()->removeSecret(secretKey(mSettingsKey));
    // The guard turns null if a slot deletes the dialog; the second signal and accept are then
    // skipped, as they would use freed members.
    QPointer<WRequestPassword> guard(this);
    emit passwordAccepted(mPath, password, mCode);
    if (guard)
        emit passwordAccepted(mFiles, mPath, password, mCode);
    if (guard)
        accept();
}

// Being an override, this also runs when QDialog itself rejects, for instance on Escape, so that
// counts as a refusal too.
void WRequestPassword::reject()
{
    QPointer<WRequestPassword> guard(this);
    emit passwordRejected(mPath);
    if (guard)
        WDialog::reject();
}
