/*
 * Shows the quorl picked in the wizard and sends the request to join it. Entering the page writes
 * the texts at once and fetches the picture with one command, whose end reaches updateAvatar. The
 * finish button goes through validatePage, which sends a second command and holds the wizard open;
 * inviteDone then either reports the error, leaving the page ready for another try, or turns the
 * button into one that closes the wizard.
 */
#include "users/ui/wjoinquorlinvite.h"

#include "core/kobject.h"
#include "core/ktranslator.h"
#include "network/commands/kcmdputavatar.h"
#include "users/kquorl.h"
#include "users/ui/wjoinquorl.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

WJoinQuorlInvite::WJoinQuorlInvite(WJoinQuorl *wizard)
    : QWizardPage(wizard)
    , mWizard(wizard)
    , mAvatar()
    , mJoin(false)
{
    setSubTitle(tr("Enter a message to join the community"));
    mPicture = new WLabelMovie(3, this);
    mPicture->setFixedSize(KCmdPutAvatar::avatarSize());
    mDetails = new QLabel(this);
    mDetails->setTextFormat(Qt::RichText);
    mDetails->setWordWrap(true);
    mDescription = new QLabel(this);
    mDescription->setTextFormat(Qt::RichText);
    mDescription->setWordWrap(true);
    mMessage = new QLineEdit(this);
    mMessage->setMaxLength(MaxMessageLength);
    connect(&mAvatar, &KServerCommand::done, this, &WJoinQuorlInvite::updateAvatar);
    connect(&mJoin, &KServerCommand::done, this, &WJoinQuorlInvite::inviteDone);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(mPicture, 0, Qt::AlignTop);
    top->addWidget(mDetails, 1, Qt::AlignTop);
    layout->addLayout(top);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(mDescription);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Message:"), this));
    row->addWidget(mMessage);
    layout->addLayout(row);
    setFocusProxy(mMessage);
}

WJoinQuorlInvite::~WJoinQuorlInvite()
{
    // A command abandoned with its page must not come back to it.
    disconnect(&mAvatar, nullptr, this, nullptr);
    disconnect(&mJoin, nullptr, this, nullptr);
    mAvatar.abort(false);
    mJoin.abort(false);
}

// Wraps text in the palette's disabled text colour. The text goes in as markup, so callers must
// escape server text first. Both values are filled in by a single arg call, so a "%1" inside the
// text is left as it is.
QString WJoinQuorlInvite::greyed(const QString &text) const
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>")
        .arg(palette().color(QPalette::Disabled, QPalette::Text).name(), text);
}

void WJoinQuorlInvite::initializePage()
{
    const TQuorlSearchResult quorl = mWizard->selectedQuorl();
    // The animation stands in for the picture until updateAvatar replaces it.
    mPicture->setMovieFile(QStringLiteral(":/icons/updating_16x16.gif"));
    // The page can be entered again for another quorl while the earlier picture is still on its
    // way, so that request is dropped before the command is reused.
    if (mAvatar.isPending())
        mAvatar.abort(false);
    mAvatar.getAvatar(quorl.id, KObject::GROUP);

    // Every text told by the server is shown as text, never as markup.
    QString leader = quorl.leadername.toLower();
    // The first letter is indexed directly, so an empty name must be skipped. A leader told as
    // "ANNA" becomes "anna" and then "Anna".
    if (!leader.isEmpty())
        leader[0] = leader[0].toUpper();
    QString details = QStringLiteral("<b>%1</b><br>").arg(quorl.name.toHtmlEscaped());
    details += greyed(tr("%n user(s)", nullptr, quorl.userscount)) + QStringLiteral("<br>");
    // A community whose day of creation the server did not tell has no such line.
    if (quorl.creationdate.isValid())
        details += greyed(tr("Created %1").arg(KTranslator::relativeDayText(quorl.creationdate).toHtmlEscaped()))
            + QStringLiteral("<br>");
    details += greyed(tr("Led by %1").arg(leader.toHtmlEscaped())) + QStringLiteral("<br>");
    details += greyed(quorl.tags.isEmpty() ? tr("No tags") : tr("Tags: %1").arg(quorl.tags.toHtmlEscaped()));
    mDetails->setText(details);
    mDescription->setText(greyed(tr("Description:")) + QLatin1Char(' ')
                          + (quorl.description.isEmpty() ? tr("No description") : quorl.description.toHtmlEscaped()));
}

// A failed request and an empty answer both end in the default picture, so the waiting animation
// does not stay.
void WJoinQuorlInvite::updateAvatar()
{
    const QByteArray data = mAvatar.data();
    if (mAvatar.status() == EServerCommandError::OK && !data.isEmpty())
        mPicture->setMovie(data, mAvatar.format());
    else
        mPicture->setMovie(KQuorl::defaultAvatar(), QByteArray());
}

// Runs at each press of the finish button. The first press sends the request and returns false to
// keep the wizard open; once the request has succeeded, the next press returns true and the wizard
// closes.
bool WJoinQuorlInvite::validatePage()
{
    if (mJoin.status() == EServerCommandError::OK)
        return true;
    mJoin.reset();
    mJoin.addParam(QStringLiteral("id"), QString::number(mWizard->selectedQuorl().id));
    mJoin.addParam(QStringLiteral("message"), mMessage->text().trimmed());
    mJoin.startCommand(QStringLiteral("InviteQuorl"));
    mWizard->startProgress(tr("Sending invitation..."));
    // Makes the wizard ask isComplete again, which is false while the request is pending, so the
    // button cannot send it twice.
    emit completeChanged();
    return false;
}

void WJoinQuorlInvite::inviteDone()
{
    emit completeChanged();
    const EServerCommandError status = mJoin.status();
    if (status != EServerCommandError::OK) {
        mWizard->deleteProgress();
        // An aborted request ends without a message; other failures are shown.
        if (status != EServerCommandError::ABORTED)
            WError::showCommandError(qint32(status), mWizard, nullptr, true);
        return;
    }
    mJoin.updateObjectsFromXml();
    mWizard->finishProgress(tr("Invitation sent. Answer will generate notification."));
    // After success there is nothing left to go back to or cancel, so just the closing button
    // remains. These options replace the whole set the wizard had.
    mWizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
    mWizard->setButtonText(QWizard::FinishButton, tr("Close"));
}
