/*
 * Fills a page about one user in two stages. setPath() shows at once what the user object already
 * holds and connects to its changes, then starts a search by id, whose answer goes through
 * updateProfile() to showDetails(). One search command serves the whole page, so a new load first
 * aborts a pending one. The constructor files the value labels in mValues under untranslated keys
 * and the sections in mSections in order of creation, and the other methods rely on those keys and
 * positions.
 */
#include "profiles/ui/wuserprofile.h"

#include "core/kclock.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/kcurrentnetwork.h"
#include "profiles/ui/wusermoreinfos.h"
#include "users/kuser.h"
#include "users/kuserinvited.h"
#include "users/kuserinviteme.h"
#include "users/kuserme.h"
#include "widgets/wgroupbox.h"
#include "widgets/wprogress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Every value shown here may come from the server or another user: plain text only. Any
// value may be longer than the page is wide: it wraps rather than widening the page.
QLabel *profileValueLabel()
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// A row title: in a translation it may be longer than its column.
QLabel *profileRowTitle(const QString &text)
{
    auto *title = new QLabel(text);
    // Disabled only for the greyed look; a title takes no input.
    title->setEnabled(false);
    title->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    title->setWordWrap(true);
    return title;
}

void styleNotice(QLabel *label)
{
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    // No colour group is given, so the grey holds for the active, inactive and disabled states
    // alike.
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128, 255));
    label->setPalette(palette);
}

// The message is not escaped: a text ending in "message:" and the message Hi give message: "Hi".
// The notice labels are plain text, so markup in a message shows as typed.
QString quoted(const QString &text, const QString &message)
{
    return text + QLatin1String(" \"") + message + QLatin1Char('"');
}

} // namespace

WUserProfile::WUserProfile(QWidget *parent)
    : WObjectProfile(parent)
    , mSearch(std::make_unique<KCmdSearchUsers>())
{
    // Made once for the life of the page, as the same command is reused for each user; setPath()
    // only drops connections from the user.
    connect(mSearch.get(), &KServerCommand::done, this, &WUserProfile::updateProfile);
    QVBoxLayout *content = contentLayout();

    mKindContainer = new QWidget;
    mKindNotice = noticeLabel(mKindContainer, QMargins(2, 3, -2, -3));
    content->addWidget(mKindContainer);
    mLimitContainer = new QWidget;
    mLimitNotice = noticeLabel(mLimitContainer, QMargins(2, 0, -2, -3));
    content->addWidget(mLimitContainer);
    // Both stay hidden until they have a text: updateUserType() shows the first, showDetails() the
    // second.
    mKindContainer->hide();
    mLimitContainer->hide();

    QGridLayout *grid = nullptr;
    // The order of creation matters: setPath() treats section 0 as this one and 1 as the private
    // one, and shows those from 2 on for any user. Each call also points grid at the new section,
    // so the rows added next belong to it.
    addSection(tr("Local information", "Name of the category in the profile"), QStringLiteral(":/profile/local.png"),
               true, &grid);
    // The key is the English title, not the translated one, so lookups work in any language. An
    // unknown key gives a null label, so a renamed key has to be changed wherever it is used.
    mValues.insert(QStringLiteral("Surname:"), addRow(grid, tr("Surname:")));
    mValues.insert(QStringLiteral("Notes:"), addRow(grid, tr("Notes:")));
    mValues.insert(QStringLiteral("Status:"), addRow(grid, tr("Status:")));

    WGroupBox *privateBox = addSection(tr("Private information", "Name of the category in the profile"),
                                       QStringLiteral(":/profile/private.png"), true, &grid);
    mValues.insert(QStringLiteral("Email:"), addRow(grid, tr("Email:")));
    // The cast relies on addSection() giving the box a QVBoxLayout. The two texts are whole
    // sentences without a title, so they go below the grid over its full width.
    auto *boxLayout = static_cast<QVBoxLayout *>(privateBox->layout());
    for (const char *name : {"directory", "news"}) {
        QLabel *text = profileValueLabel();
        boxLayout->addWidget(text);
        mValues.insert(QLatin1String(name), text);
    }

    addSection(tr("Public information", "Name of the category in the profile"), QStringLiteral(":/profile/public.png"),
               false, &grid);
    mValues.insert(QStringLiteral("User name:"), addRow(grid, tr("User name:")));
    mValues.insert(QStringLiteral("Full name:"), addRow(grid, tr("Full name:")));
    mValues.insert(QStringLiteral("Description:"), addRow(grid, tr("Description:")));
    mValues.insert(QStringLiteral("User since:"), addRow(grid, tr("User since:")));
    {
        // Built by hand because addRow() makes only one label, while this cell holds flag and
        // name. The name gets the stretch, so the flag does not grow.
        QLabel *title = profileRowTitle(tr("Country:"));
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        mFlag = new QLabel;
        mFlag->hide();
        mCountry = profileValueLabel();
        rowLayout->addWidget(mFlag);
        rowLayout->addWidget(mCountry, 1);
        const int at = grid->rowCount();
        grid->addWidget(title, at, 0);
        grid->addWidget(row, at, 1);
        mValues.insert(QStringLiteral("Country:"), mCountry);
    }
    mValues.insert(QStringLiteral("Gender:"), addRow(grid, tr("Gender:")));
    mValues.insert(QStringLiteral("Age:"), addRow(grid, tr("Age:")));

    addSection(tr("Availability", "Name of the category in the profile"), QStringLiteral(":/profile/availability.png"),
               false, &grid);
    mValues.insert(QStringLiteral("Last connection:"), addRow(grid, tr("Last connection:")));
    mValues.insert(QStringLiteral("Frequency:"), addRow(grid, tr("Frequency:")));

    addSection(tr("Hobbies", "Name of the category in the profile"), QStringLiteral(":/profile/hobbies.png"), false,
               &grid);
    mValues.insert(QStringLiteral("Hobbies:"), addRow(grid, tr("Hobbies:")));
    mValues.insert(QStringLiteral("Music:"), addRow(grid, tr("Music:")));
    mValues.insert(QStringLiteral("Movies:"), addRow(grid, tr("Movies:")));

    addSection(tr("Other information", "Name of the category in the profile"), QString(), false, &grid);
    mValues.insert(QStringLiteral("Number of contacts:"), addRow(grid, tr("Number of contacts:")));
    mValues.insert(QStringLiteral("Maximum number of contacts:"), addRow(grid, tr("Maximum number of contacts:")));
    mValues.insert(QStringLiteral("Version:"), addRow(grid, tr("Version:")));

    content->addStretch(0);
}

WUserProfile::~WUserProfile()
{
    // A load still pending is aborted with the command: nothing is left to fill.
    disconnect(mSearch.get(), nullptr, this, nullptr);
}

QLabel *WUserProfile::noticeLabel(QWidget *container, const QMargins &margins)
{
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(margins);
    auto *label = new QLabel;
    styleNotice(label);
    layout->addWidget(label);
    return label;
}

// The index in mSections is how setPath() finds a section, so a new one belongs after the existing
// ones unless setPath() changes too. The grid handed back is owned through the layout of the box;
// the caller must not delete it.
WGroupBox *WUserProfile::addSection(const QString &title, const QString &picture, bool nobody, QGridLayout **grid)
{
    auto *box = new WGroupBox(title);
    if (!picture.isEmpty())
        box->setPixmap(pngPixmap(picture));
    if (nobody)
        box->setVisibility(1);
    auto *column = new QVBoxLayout(box);
    *grid = new QGridLayout;
    (*grid)->setColumnMinimumWidth(0, 145);
    (*grid)->setColumnStretch(1, 1);
    column->addLayout(*grid);
    contentLayout()->addWidget(box);
    mSections.append(box);
    return box;
}

QLabel *WUserProfile::addRow(QGridLayout *grid, const QString &title)
{
    QLabel *titleLabel = profileRowTitle(title);
    QLabel *value = profileValueLabel();
    // Read once for both widgets: adding the title makes the count grow, so a second call would
    // put the value one row lower.
    const int at = grid->rowCount();
    // The cell's whole width: placed at its own size hint, narrower than the cell, a
    // wrapped title would break into more lines than the row is high.
    grid->addWidget(titleLabel, at, 0);
    grid->addWidget(value, at, 1);
    return value;
}

// Null when the page has no object or one that is not a KUser, so callers have to check.
KUser *WUserProfile::user() const
{
    return qobject_cast<KUser *>(object());
}

// Switches to another user, or empties the page when the path leads to no KUser. The old
// connections go first, then setObject() is called, and only then updateUserType() and
// launchUpdate(), since both read the new user through user().
void WUserProfile::setPath(const QString &path)
{
    KUser *next = qobject_cast<KUser *>(KCurrentNetwork::objectFromPath(path));
    KUser *shown = user();
    // Setting the same user again keeps the page and a load in progress.
    if (next && next == shown)
        return;
    if (shown) {
        // Surname and notes are connected straight to their labels, so disconnecting only this
        // page would leave the old user writing into them.
        disconnect(shown, nullptr, this, nullptr);
        disconnect(shown, nullptr, mValues.value(QStringLiteral("Surname:")), nullptr);
        disconnect(shown, nullptr, mValues.value(QStringLiteral("Notes:")), nullptr);
    }
    setObject(next);
    if (next) {
        connect(next, &KUser::userAboutToBeDeleted, this, &WUserProfile::userDeleted);
        connect(next, &KUser::surnameChanged, mValues.value(QStringLiteral("Surname:")), &QLabel::setText);
        connect(next, &KUser::commentsChanged, mValues.value(QStringLiteral("Notes:")), &QLabel::setText);
        // Which signals can change the notice depends on the kind of user. For my own user, a
        // changed profile loads the whole record again instead.
        if (auto *invited = qobject_cast<KUserInvited *>(next)) {
            connect(invited, &KUserInvited::messageModified, this, &WUserProfile::updateUserType);
            connect(invited, &KObject::modified, this, &WUserProfile::updateUserType);
        } else if (auto *inviting = qobject_cast<KUserInviteMe *>(next)) {
            connect(inviting, &KUserInviteMe::messageModified, this, &WUserProfile::updateUserType);
        } else if (auto *me = qobject_cast<KUserMe *>(next)) {
            connect(me, &KUserMe::profileChanged, this, &WUserProfile::launchUpdate);
        }
        // The signals only bring later changes, so the present values have to be set here.
        mValues.value(QStringLiteral("Surname:"))->setText(next->surname());
        mValues.value(QStringLiteral("Notes:"))->setText(next->comments());
        mValues.value(QStringLiteral("Status:"))
            ->setText(KTranslator::userTypeText(next->type(), next->creationDate()));
        mSections.at(0)->setVisible(next->isAccepted());
        mSections.at(1)->setVisible(next->isMe());
        for (int i = 2; i < mSections.size(); ++i)
            mSections.at(i)->show();
        updateUserType();
        launchUpdate();
    } else {
        // Nobody left to load for: a pending load would only fill a page about no one.
        mSearch->abort(false);
        // updateProfile() returns early for an aborted search and leaves the progress alone, so it
        // is taken away here.
        progress()->hide();
        mKindNotice->clear();
        mLimitNotice->clear();
        mKindContainer->hide();
        mLimitContainer->hide();
        for (const char *row :
             {"Last connection:", "Frequency:", "Version:", "Hobbies:", "Music:", "Movies:", "Email:", "directory",
              "news", "Surname:", "Notes:", "Status:", "Number of contacts:", "Maximum number of contacts:"})
            mValues.value(QLatin1String(row))->clear();
    }
    refreshActions();
}

// The progress starts before the search, so an answer can only come after it and end it, by an
// error text or by fading out.
void WUserProfile::launchUpdate()
{
    progress()->start(tr("Loading profile..."));
    loadProfile();
}

void WUserProfile::loadProfile()
{
    KUser *shown = user();
    if (!shown)
        return;
    // The pending search may still be for the user shown before, and its record must not fill this
    // page.
    if (mSearch->isPending())
        mSearch->abort(false);
    mSearch->searchById(shown->id());
}

void WUserProfile::updateProfile()
{
    if (mSearch->isPending())
        return;
    const EServerCommandError status = mSearch->status();
    // An abort comes from a newer load or from emptying the page. The progress is left as it is,
    // since it may already belong to the newer load.
    if (status == EServerCommandError::ABORTED)
        return;
    // An id has to bring exactly one record, so none or several count as a failure too. The size
    // check is also what makes constFirst() valid below.
    if (status != EServerCommandError::OK || mSearch->results().size() != 1) {
        progress()->finish(tr("An error occurred during profile loading"));
        return;
    }
    showDetails(*mSearch->results().constFirst());
    progress()->fadeOut();
}

// Writes the record without comparing it with user(), so the caller has to see that they belong
// together. Only the private rows and the limit notice depend on the user shown.
void WUserProfile::showDetails(const TUserDetails &d)
{
    mValues.value(QStringLiteral("User name:"))->setText(d.name);
    mValues.value(QStringLiteral("Full name:"))->setText(d.fullname);
    mValues.value(QStringLiteral("Description:"))->setText(d.description);
    mValues.value(QStringLiteral("Version:"))->setText(d.version);
    mCountry->setText(KTranslator::countryName(d.country));
    // Without a country no flag is looked up; the null pixmap then hides the label, which would
    // otherwise keep the previous flag.
    const QPixmap flag = d.country.isEmpty() ? QPixmap() : KTranslator::countryFlag(d.country);
    if (flag.isNull()) {
        mFlag->hide();
    } else {
        mFlag->setPixmap(flag);
        // The size is in layout units: a pixmap of 32 by 24 pixels with a device pixel ratio of 2
        // gives a label of 16 by 12.
        mFlag->setFixedSize(flag.deviceIndependentSize().toSize());
        mFlag->show();
    }
    mValues.value(QStringLiteral("Gender:"))->setText(genderText(d.gender));
    mValues.value(QStringLiteral("Number of contacts:"))->setText(QString::number(d.contactsnb));
    // The server counts no limit as 0.
    mValues.value(QStringLiteral("Maximum number of contacts:"))
        ->setText(d.contactslimit > 0 ? QString::number(d.contactslimit) : tr("No limit"));
    mValues.value(QStringLiteral("Frequency:"))
        ->setText(KCmdSearchUsers::frequencyText(EPresenceFrequency(d.frequency)));
    mValues.value(QStringLiteral("Age:"))->setText(KTranslator::dateWithAgeText(d.birthdate));
    mValues.value(QStringLiteral("User since:"))->setText(KTranslator::sinceText(d.usersince));
    mValues.value(QStringLiteral("Last connection:"))->setText(lastConnectionText(d.lastconnection));
    {
        // Serves only to turn the masks into texts. It lives on the stack and ends with this
        // block, before its parent, so the page never deletes it a second time. The arguments go
        // in as hobbies, movies, music.
        WUserMoreInfos tastes(this, d.hobbies, d.movies, d.musics);
        tastes.hide();
        mValues.value(QStringLiteral("Hobbies:"))->setText(tastes.hobbiesText());
        mValues.value(QStringLiteral("Movies:"))->setText(tastes.moviesText());
        mValues.value(QStringLiteral("Music:"))->setText(tastes.musicText());
    }
    KUser *shown = user();
    // For anyone else these rows keep their text, and setPath() hides their section.
    if (shown && shown->isMe()) {
        mValues.value(QStringLiteral("Email:"))->setText(d.email);
        mValues.value(QStringLiteral("directory"))
            ->setText(d.exdirectory ? tr("Your account is not visible to all users. You cannot be invited unless "
                                         "another user specifically knows your user name.")
                                    : tr("Your account is visible to all users. So you might be invited by other "
                                         "(unknown) users."));
        mValues.value(QStringLiteral("news"))
            ->setText(d.showinnews ? tr("Your public profile can be displayed on the news page of the software.")
                                   : tr("Your public profile cannot be displayed on the news page of the software."));
    }
    // The cast gives null for a null user as well, so both cases end in the branch that hides the
    // notice.
    auto *inviting = qobject_cast<KUserInviteMe *>(shown);
    if (inviting && inviting->isLimitReached()) {
        mLimitNotice->setText(tr("This user has reached his contacts limits"));
        mLimitNotice->show();
        mLimitContainer->show();
    } else {
        mLimitNotice->clear();
        mLimitNotice->hide();
        mLimitContainer->hide();
    }
}

// Counts days from the date up to today. Below 7 the wording comes from relativeDayText(), also
// for a future date, whose count is negative; from 7 on the number is written, so ten days ago
// ends in "(10 days)".
QString WUserProfile::lastConnectionText(const QDate &date)
{
    if (date.isNull())
        return QString();
    const qint64 days = date.daysTo(KClock::today());
    const QString relative = days < 7 ? KTranslator::relativeDayText(date) : tr("%1 days").arg(days);
    return KTranslator::dateText(date) + QLatin1String(" (") + relative + QLatin1Char(')');
}

QString WUserProfile::genderText(int gender)
{
    switch (gender) {
    case GenderMale: return tr("Male");
    case GenderFemale: return tr("Female");
    // Takes in any value without a case above, so an unexpected number from a record still gives a
    // text.
    default: return tr("Unknown");
    }
}

// Works the notice out afresh from the user's present state, so it can be called after any change.
// A ban is tested first and outweighs an invitation. A user of no listed kind leaves the text
// empty, which hides the container.
void WUserProfile::updateUserType()
{
    KUser *shown = user();
    if (!shown)
        return;
    QString text;
    if (shown->isBanned()) {
        text = tr("This is the profile of a banned user, therefore the displayed information may not be complete");
    } else if (auto *invited = qobject_cast<KUserInvited *>(shown)) {
        if (invited->isRefused())
            text = invited->message().isEmpty()
                ? tr("This is the profile of a refused user, therefore the displayed information may not be complete")
                : quoted(tr("This is the profile of a user who refused your invitation with this message:"),
                         invited->message());
        else
            text = invited->message().isEmpty()
                ? tr("This is the profile of an invited user, therefore the displayed information may not be "
                     "complete")
                : quoted(tr("This is the profile of an invited user to whom you sent this message:"),
                         invited->message());
    } else if (auto *inviting = qobject_cast<KUserInviteMe *>(shown)) {
        text = inviting->message().isEmpty()
            ? tr("This is the profile of a user who invites you")
            : quoted(tr("This is the profile of a user who invites you with this message:"), inviting->message());
    }
    mKindNotice->setText(text);
    mKindContainer->setVisible(!text.isEmpty());
}

// Goes through setPath() so that dropping connections, aborting the load and clearing rows stay in
// one place.
void WUserProfile::userDeleted()
{
    setPath(QString());
}
