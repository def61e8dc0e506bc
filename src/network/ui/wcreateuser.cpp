/*
 * Collects a user name, a password and an email address in a form and sends them to the server as
 * one CreateUser command. Validators report unsuitable input while the user types;
 * on_buttons_accepted then checks lengths and confirmations in order, stops at the first failure
 * and otherwise starts mCommand. The answer comes back through done() in on_mCommandCreate_done,
 * which shows either the success text or the error. Cancel and the destructor both abort a request
 * that is still running.
 */
#include "network/ui/wcreateuser.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "users/kuser.h"
#include "widgets/kvalidator.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wlinkbutton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// These limits serve the password as well as the name: the fields stop input at 16 characters, and
// on_buttons_accepted refuses fewer than 6.
const int kNewNameMaxLength = 16;
const int kMinNameLength = 6;
const int kNewEmailMaxLength = 64;
const int kMinimumWidth = 380;

// Letters A to Z in either case, digits, ".", "-", "*" and "_". Spelt out in both cases
// rather than matched without regard to case, which would also let in the Kelvin sign
// and the long s.
QRegularExpression nameRule()
{
    // The anchors make the rule cover the whole text, and \z, unlike $, does not let a trailing
    // line feed through. The hyphen is escaped so that it stands for itself instead of forming a
    // range. One character is enough to match; the length limits are kept elsewhere.
    return QRegularExpression(QStringLiteral("\\A[A-Za-z0-9.\\-*_]+\\z"));
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Works on a copy of the label's own font, so the family and size stay as they were and only
    // the weight changes.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel *stepPicture(int step, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pngPixmap(QStringLiteral(":/wcreateuser/%1").arg(step)));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

QString normalised(const QString &email)
{
    return email.trimmed().toLower();
}
} // namespace

WCreateUser::WCreateUser(QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    connect(&mCommand, &KServerCommand::done, this, &WCreateUser::on_mCommandCreate_done);

    mUserName = new QLineEdit(this);
    mUserName->setMaxLength(kNewNameMaxLength);
    auto *nameValidator = new KValidator(nameRule(), mUserName);
    mUserName->setValidator(nameValidator);
    connect(nameValidator, &KValidator::invalid, this, &WCreateUser::on_wUsername_invalid);

    mPassword = new QLineEdit(this);
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setMaxLength(kNewNameMaxLength);
    auto *passwordValidator = new KValidator(nameRule(), mPassword);
    mPassword->setValidator(passwordValidator);
    connect(passwordValidator, &KValidator::invalid, this, &WCreateUser::on_wPassword_invalid);

    // This field has no validator of its own: on_buttons_accepted takes it only when it equals the
    // password, which has one.
    mPasswordConfirmation = new QLineEdit(this);
    mPasswordConfirmation->setEchoMode(QLineEdit::Password);
    mPasswordConfirmation->setMaxLength(kNewNameMaxLength);
    mEmail = new QLineEdit(this);
    mEmail->setMaxLength(kNewEmailMaxLength);
    mEmailConfirmation = new QLineEdit(this);
    mEmailConfirmation->setMaxLength(kNewEmailMaxLength);
    mMailing = new QCheckBox(tr("Send me the last news of ${PRODUCTNAME}"), this);
    mMailing->setChecked(true);
    mPrivacyLink = new WLinkButton(tr("Consult our privacy statement"), this);
    connect(mPrivacyLink, &WLinkButton::clicked, this, &WCreateUser::on_wPrivacy_clicked);

    mAvatar = new WLabelMovie(0, this);
    mAvatar->setFrameStyle(3);
    mAvatar->setFixedSize(81, 81);
    mAvatar->setMovie(KUser::defaultAvatar(GenderUnknown), "png");

    mConnectionLink = new WLinkButton(pngIcon(QStringLiteral(":/icons/warning_16x16.png")),
                                      tr("If you already have a user name, please sign in instead"), this);
    connect(mConnectionLink, &WLinkButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mConnectionLink);
    layout->addSpacing(8);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(2);
    int row = 0;
    // Each field takes two rows, caption above input, and the picture in column 0 spans them all;
    // a 10 pixel spacer row follows. The picture must be placed before row moves on. Step 1 fills
    // rows 0 and 1 with its spacer in row 2, step 2 fills rows 3 to 6 with its spacer in row 7,
    // and step 3 fills rows 8 to 11 with its spacer in row 12, which leaves row 13 for the mailing
    // box.
    const auto step = [&](int number, const QList<QPair<QString, QLineEdit *>> &fields) {
        grid->addWidget(stepPicture(number, this), row, 0, int(fields.size()) * 2, 1);
        for (const auto &[text, field] : fields) {
            grid->addWidget(caption(text, this), row++, 1);
            grid->addWidget(field, row++, 1);
        }
        grid->setRowMinimumHeight(row++, 10);
    };
    step(1, {{tr("Choose your username"), mUserName}});
    step(2, {{tr("Choose your password"), mPassword}, {tr("Confirm your password"), mPasswordConfirmation}});
    step(3, {{tr("Enter your email address"), mEmail}, {tr("Confirm email address"), mEmailConfirmation}});
    grid->addWidget(mMailing, row++, 1);
    grid->addWidget(mPrivacyLink, row++, 1);
    layout->addLayout(grid);

    setTitle(tr("User creation"));
    setSubTitle(tr("Create a new user"));
    setSideWidget(mAvatar);
    setMinimumWidth(kMinimumWidth);

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WCreateUser::on_buttons_accepted);
    // Cancel ends the request at once, so that no late answer shows anything.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, [this] { mCommand.abort(false); });
    // Qt runs slots in connection order, so this must stay after the abort: the request has ended
    // before the dialog closes.
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

WCreateUser::~WCreateUser()
{
    // Disconnected before the abort, so that a done() sent by it cannot reach
    // on_mCommandCreate_done while the dialog is being destroyed.
    disconnect(&mCommand, nullptr, this, nullptr);
    mCommand.abort(false);
}

void WCreateUser::on_buttons_accepted()
{
    // A second OK must not reset the command while its request is still running.
    if (mCommand.isPending())
        return;
    // The length needs its own check because nameRule already accepts a single character: 'anna1'
    // has 5 and is refused, 'anna12' has 6 and passes.
    if (mUserName->text().size() < kMinNameLength) {
        on_wUsername_invalid();
        return;
    }
    if (mPassword->text().size() < kMinNameLength) {
        // Both entries are emptied, since a confirmation of the refused password would be of no
        // use for the next one.
        mPassword->clear();
        mPasswordConfirmation->clear();
        on_wPassword_invalid();
        return;
    }
    if (mPasswordConfirmation->text() != mPassword->text()) {
        // Only the confirmation is emptied here; the password stays, so the user can retype just
        // the second entry.
        mPasswordConfirmation->clear();
        WError::showError(tr("Invalid password"), tr("The password and the password confirmation are different."), this,
                          mPasswordConfirmation, true);
        return;
    }
    const QString email = normalised(mEmail->text());
    if (!email.contains(u'@')) {
        WError::showError(tr("Invalid email address"),
                          tr("The email address must have the following format : 'x@y.z' and contain at most 64 "
                             "characters."),
                          this, mEmail, true);
        return;
    }
    if (email != normalised(mEmailConfirmation->text())) {
        WError::showError(tr("Invalid email address"), tr("The email and the email confirmation are different."), this,
                          mEmailConfirmation, true);
        return;
    }

    startProgress(tr("Creating user..."), QDialogButtonBox::Cancel);
    // After an error the same command object serves the next try, so it is reset before the new
    // parameters are added.
    mCommand.reset();
    mCommand.addParam(QStringLiteral("u"), mUserName->text());
    mCommand.addParam(QStringLiteral("p"), mPassword->text());
    mCommand.addParam(QStringLiteral("email"), email);
    mCommand.addParam(QStringLiteral("mailing"), mMailing->isChecked());
    // Read from the application's settings at the moment of sending; an unset value goes out as an
    // empty string.
    mCommand.addParam(QStringLiteral("community"), QSettings().value(QStringLiteral("Community")).toString());
    mCommand.startCommand(QStringLiteral("CreateUser"));
}

void WCreateUser::on_mCommandCreate_done()
{
    const EServerCommandError status = mCommand.status();
    if (status == EServerCommandError::OK) {
        finishProgress(tr("Congratulations ! Your user is now created.") + QLatin1Char('\n')
                           + tr("You should receive an email in a few minutes."),
                       QDialogButtonBox::Close);
        return;
    }
    // Comes before the check for an abort, so the progress display goes in that case too; only a
    // real error then brings up a message.
    deleteProgress();
    if (status != EServerCommandError::ABORTED)
        WError::showCommandError(qint32(status), this, mUserName, true);
}

// Tells the two ways into the invalid slots apart by sender(). A validator's signal gives the
// KValidator, hence true. When OK leads there through on_buttons_accepted, the sender is still the
// button box, the cast gives null, and the refused text is selected for retyping. A plain call
// outside any signal has no sender and also gives false.
bool WCreateUser::isTyping() const
{
    // A refused keystroke leaves the text as it was: selecting it all would let the next
    // key wipe out what was typed.
    return qobject_cast<KValidator *>(sender()) != nullptr;
}

void WCreateUser::on_wUsername_invalid()
{
    WError::showError(tr("Invalid user"),
                      tr("The user name must have between 6 and 16 characters. It can only has latin characters, "
                         "figures or the following characters: .-*_"),
                      this, mUserName, !isTyping());
}

void WCreateUser::on_wPassword_invalid()
{
    WError::showError(tr("Invalid password"),
                      tr("The password must have between 6 and 16 characters. It can only has latin characters, "
                         "figures or the following characters: .-*_"),
                      this, mPassword, !isTyping());
}

void WCreateUser::on_wPrivacy_clicked()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("legal"))));
}
