/*
 * Collects e-mail addresses and a message, shows a live preview of the mail and has the server
 * send it. Each edit of either field rebuilds the preview from the body template. Finish works in
 * two steps: validatePage() starts the command and returns false to keep the wizard open,
 * inviteDone() reports the outcome, and after a success the next press is let through. The
 * addresses are normalized the same way for the preview and for the command.
 */
#include "users/ui/winviteuseremail.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "users/kuserme.h"
#include "users/ui/winviteuser.h"
#include "widgets/werror.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const char kEmailBodyKey[] = QT_TRANSLATE_NOOP("WInviteUserEmail", "Localized email text");

// The body when no catalogue is loaded at all: the program's own English.
const char kEmailEnglishBody[] =
    "Hello,<br><br>${FROM} uses ${PRODUCTNAME} to share files, chat and keep a blog with friends, and would like "
    "you to join. ${PRODUCTNAME} is free: install it, make your account, and ${FROM} will be among your contacts at "
    "once, so that you can share with ${HIM} right away.<br><br>This invitation was sent to ${EMAIL} at the request "
    "of ${FROM}.";

// The addresses normalized: white space simplified, then every blank removed.
QString normalizedAddresses(const QString &typed)
{
    // Typing "a, b ,, c" gives "a,b,,c" here, and addresses() then makes the three entries a, b
    // and c of it.
    return typed.simplified().remove(QLatin1Char(' '));
}
} // namespace

WInviteUserEmail::WInviteUserEmail(WInviteUser *wizard)
    : QWizardPage(wizard)
    , mWizard(wizard)
{
    connect(&mInvitation, &KServerCommand::done, this, &WInviteUserEmail::inviteDone);
    setSubTitle(tr("Enter your friends' email addresses (20 addresses maximum, separate each one with a comma), and "
                   "an optional message."));
    mAddresses = new QLineEdit(this);
    mMessage = new QLineEdit(this);
    connect(mAddresses, &QLineEdit::textChanged, this, &WInviteUserEmail::updatePreview);
    connect(mMessage, &QLineEdit::textChanged, this, &WInviteUserEmail::updatePreview);

    mPreview = new QTextBrowser(this);
    QFont smaller = font();
    // One pixel smaller than the page font, 13 becoming 12, and at least 1 because Qt rejects a
    // pixel size of zero or less. QFontInfo is asked because QFont itself answers -1 when its size
    // was set in points.
    smaller.setPixelSize(qMax(1, QFontInfo(font()).pixelSize() - 1));
    mPreview->setFont(smaller);
    mPreview->setOpenExternalLinks(true);
    // The preview's own height hint is ignored, so a long mail scrolls in the space left over and
    // does not stretch the wizard.
    mPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Your friends' email addresses:"), this), 0, 0);
    grid->addWidget(mAddresses, 0, 1);
    grid->addWidget(new QLabel(tr("Message (Optional):"), this), 1, 0);
    grid->addWidget(mMessage, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(mPreview);
    setFocusProxy(mAddresses);
}

WInviteUserEmail::~WInviteUserEmail()
{
    // A command abandoned with its page must not come back to it.
    disconnect(&mInvitation, nullptr, this, nullptr);
    mInvitation.abort(false);
}

QStringList WInviteUserEmail::addresses(const QString &typed)
{
    return normalizedAddresses(typed).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// tr() gives the key back unchanged when it finds no translation, so getting the key itself means
// that the English body has to serve.
QString WInviteUserEmail::emailBody()
{
    const QString body = tr(kEmailBodyKey);
    if (body != QLatin1String(kEmailBodyKey))
        return body;
    KMainServices *services = KMainServices::instance();
    KTranslator *translator = services ? services->translator() : nullptr;
    const QString english = QString::fromUtf8(kEmailEnglishBody);
    // The translator expands the placeholders of a text it has no translation for.
    return translator ? translator->translate("WInviteUserEmail", kEmailEnglishBody) : english;
}

void WInviteUserEmail::initializePage()
{
    updatePreview();
}

void WInviteUserEmail::updatePreview()
{
    QString body = emailBody();
    KUserMe *me = KCurrentNetwork::me();
    // Without a signed-in user, or with any gender but female, the text says "him".
    const QString pronoun = me && me->gender() == GenderFemale ? tr("her") : tr("him");
    // Everything typed or told by the server is shown as text, never as markup.
    const QString from = (me ? me->title() : QString()).toHtmlEscaped();
    const QString message = mMessage->text().trimmed().toHtmlEscaped();
    // Only the first address appears in the preview, although the command gets them all.
    const QString first = normalizedAddresses(mAddresses->text()).section(QLatin1Char(','), 0, 0).toHtmlEscaped();

    if (!message.isEmpty()) {
        QString line = tr("Message from ${FROM}: ${MESSAGE}<br><br>");
        line.replace(QStringLiteral("${MESSAGE}"), QStringLiteral("<b>") + message + QStringLiteral("</b>"));
        body.prepend(line);
    }
    // The message line and then the subject bar go in front of the body before the placeholders
    // are replaced, because both contain ${FROM} and the single replacement below has to reach
    // them as well.
    body.prepend(QStringLiteral("<table bgcolor=\"lightgrey\" width=\"100%\"><tr><td><b>") + tr("Subject: ")
                 + QStringLiteral("</b>") + tr("${FROM} invites you to check out ${PRODUCTNAME}")
                 + QStringLiteral("</td></tr></table><br><br>"));
    body.replace(QStringLiteral("${EMAIL}"),
                 QStringLiteral("<b>") + (first.isEmpty() ? tr("email") : first) + QStringLiteral("</b>"));
    body.replace(QStringLiteral("${FROM}"), from);
    body.replace(QStringLiteral("${HIM}"), pronoun);
    mPreviewHtml = body;
    mPreview->setHtml(body);
    // The address field decides isComplete(), so the wizard has to ask again after an edit.
    emit completeChanged();
}

bool WInviteUserEmail::isComplete() const
{
    return !mInvitation.isPending() && !mAddresses->text().isEmpty();
}

// A failed or aborted attempt does not leave the status at OK, so pressing the button again sends
// anew with the fields as they are then.
bool WInviteUserEmail::validatePage()
{
    if (mInvitation.status() == EServerCommandError::OK)
        return true;
    const QStringList list = addresses(mAddresses->text());
    mInvitation.reset();
    mInvitation.addParamList(QStringLiteral("emails"), list);
    mInvitation.addParam(QStringLiteral("message"), mMessage->text().trimmed());
    mWizard->startProgress(list.size() < 2 ? tr("Sending invitation...") : tr("Sending invitations..."));
    mInvitation.startCommand(QStringLiteral("InviteEmails"));
    // The command is pending now, which makes isComplete() false and keeps the button from
    // starting a second one.
    emit completeChanged();
    return false;
}

void WInviteUserEmail::inviteDone()
{
    // Comes first so that the button is usable again on every way out, errors included.
    emit completeChanged();
    const EServerCommandError status = mInvitation.status();
    if (status != EServerCommandError::OK) {
        mWizard->deleteProgress();
        // An aborted command ends quietly; other failures are shown.
        if (status == EServerCommandError::ABORTED)
            return;
        WError::showCommandError(qint32(status), mWizard, nullptr, true);
        return;
    }
    mWizard->finishProgress(tr("Invitation sent."));
    // The mail is out, so there is nothing left to go back to or cancel. This is the last page, as
    // nextId() is -1, so the Back option applies to it, and Finish only closes.
    mWizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
    mWizard->setButtonText(QWizard::FinishButton, tr("Close"));
}
