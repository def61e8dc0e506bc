/*
 * Loads one account record into the editors of a tabbed dialog and sends them back in a single
 * command. loadDetails() starts the search, whose done signal reaches updateDetails(); a good
 * result goes to setDetails(), which fills the editors and sets mLoaded. acceptDetails() reads
 * that flag: it either loads again or sends the list from detailsParameters(). changeDone() then
 * closes the dialog, or shows the error and leaves it open. The search object is reused for each
 * load, while each save gets a new command that deletes itself.
 */
#include "profiles/ui/wuserdetails.h"

#include "core/kclock.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/commands/kcmdputavatar.h"
#include "network/commands/kcmdsearchusers.h"
#include "profiles/ui/wchangepasswd.h"
#include "profiles/ui/weditnotifications.h"
#include "profiles/ui/wuserprofile.h"
#include "profiles/ui/wusermoreinfos.h"
#include "users/kuserme.h"
#include "widgets/wavatar.h"
#include "widgets/werror.h"
#include "widgets/wlinkbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// QLineEdit applies its limit to text set by code too, so a longer name is cut to 32 characters on
// loading.
constexpr int maxFullNameChars = 32;

QLabel *greyNote(const QString &text, int indent, Qt::TextFormat format)
{
    auto *note = new QLabel(text);
    note->setTextFormat(format);
    note->setWordWrap(true);
    // Disabled just for the grey look; a label takes no input here anyway.
    note->setEnabled(false);
    // With the label's own indent at 0, the left margin alone places the text.
    note->setIndent(0);
    note->setContentsMargins(indent, 0, 0, 0);
    return note;
}

} // namespace

WUserDetails::WUserDetails(QWidget *parent)
    : WTabDialog(parent)
    , mMe(KUserMe::me())
    , mSearch(std::make_unique<KCmdSearchUsers>())
{
    addPage(createPrivatePage(), pngIcon(QStringLiteral(":/profile/private.png")), tr("Private"));
    addPage(createNotificationsPage(), pngIcon(QStringLiteral(":/weditnotifications/email")), tr("Notifications"));
    addPage(createPublicPage(), pngIcon(QStringLiteral(":/profile/public.png")), tr("Public"));
    addPage(createDisponibilityPage(), pngIcon(QStringLiteral(":/profile/availability.png")), tr("Availability"));
    createMoreInfoPages();

    setTitle(tr("My profile"));
    setSubTitle(tr("Modify your information"));

    connect(mSearch.get(), &KServerCommand::done, this, &WUserDetails::updateDetails);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WUserDetails::acceptDetails);
    // Comes last: the editors must exist and done must be connected before a result can arrive.
    loadDetails();
}

WUserDetails::~WUserDetails()
{
    // Cut before the members are destroyed, so that a late done signal cannot run updateDetails()
    // on a dialog that is being torn down.
    disconnect(mSearch.get(), nullptr, this, nullptr);
}

WUserDetails *WUserDetails::showDialog(QWidget *parent)
{
    auto *dialog = new WUserDetails(parent);
    dialog->show();
    return dialog;
}

QWidget *WUserDetails::createPrivatePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    mEmail = new QLineEdit;
    form->addRow(tr("Email:"), mEmail);
    layout->addLayout(form);
    const int line = fontMetrics().lineSpacing();
    layout->addSpacing(line);
    mExDirectory = new QCheckBox(tr("No directory listing"));
    layout->addWidget(mExDirectory);
    // Asks the style where the caption of the check box starts, so that the notes line up with it
    // whatever the width of the tick box.
    QStyleOptionButton option;
    option.initFrom(mExDirectory);
    const int indent = mExDirectory->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, mExDirectory).left();
    layout->addWidget(greyNote(tr("You cannot be invited unless another user specifically know your username."), indent,
                               Qt::PlainText));
    layout->addSpacing(line);
    mShowInNews = new QCheckBox(tr("Display my public profile in the news page of the software"));
    layout->addWidget(mShowInNews);
    layout->addWidget(
        greyNote(tr("Only profile with an avatar will be accepted.<br>The news page is moderated by ${PRODUCTNAME}."),
                 indent, Qt::RichText));
    layout->addSpacing(line);
    auto *password = new WLinkButton(tr("Change password..."));
    connect(password, &WLinkButton::clicked, this, &WUserDetails::changePassword);
    layout->addWidget(password);
    layout->addStretch();
    return page;
}

QWidget *WUserDetails::createNotificationsPage()
{
    mNotifications = new WEditNotifications(nullptr);
    return mNotifications;
}

QWidget *WUserDetails::createPublicPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);

    auto *avatarRow = new QWidget;
    auto *avatarLayout = new QHBoxLayout(avatarRow);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    const QString myPath = mMe ? QStringLiteral("profile://?/?/%1:%2").arg(mMe->id()).arg(mMe->title()) : QString();
    mAvatar = new WAvatar(myPath);
    mAvatar->setFixedSize(KCmdPutAvatar::avatarSize());
    avatarLayout->addWidget(mAvatar);
    auto *select = new WLinkButton(tr("Select a picture..."));
    select->setWordWrap(true);
    // The picture is no part of detailsParameters(): choosing one is left to the avatar widget,
    // apart from the OK button.
    connect(select, &WLinkButton::clicked, mAvatar, &WLabelMovie::browse);
    avatarLayout->addWidget(select, 0, Qt::AlignBottom | Qt::AlignHCenter);
    avatarLayout->addStretch();
    form->addRow(tr("Avatar:"), avatarRow);

    mFullName = new QLineEdit;
    mFullName->setMaxLength(maxFullNameChars);
    form->addRow(tr("Full name:"), mFullName);

    mCountry = new QComboBox;
    QStringList countries = KTranslator::countryNames();
    // Sorted before "Unknown" goes in, so that entry stays at index 0 in any language.
    // setDetails() and detailsParameters() both take index 0 as no country.
    countries.sort();
    mCountry->addItems(countries);
    mCountry->insertItem(0, tr("Unknown"));
    mCountry->setCurrentIndex(0);
    form->addRow(tr("Country:"), mCountry);

    auto *genders = new QWidget;
    auto *genderLayout = new QHBoxLayout(genders);
    genderLayout->setContentsMargins(0, 0, 0, 0);
    mGender.setExclusive(true);
    // The position in this list becomes the button id: 0 male, 1 female, 2 unknown. setDetails()
    // and detailsParameters() use the same numbers, so a new order here means changing both.
    const QList<int> values{GenderMale, GenderFemale, GenderUnknown};
    for (int id = 0; id < values.size(); ++id) {
        auto *button = new QRadioButton(WUserProfile::genderText(values.at(id)));
        mGender.addButton(button, id);
        genderLayout->addWidget(button);
    }
    genderLayout->addStretch();
    form->addRow(tr("Gender:"), genders);

    auto *birthday = new QWidget;
    auto *birthdayLayout = new QHBoxLayout(birthday);
    birthdayLayout->setContentsMargins(0, 0, 0, 0);
    mBirthday = new QCheckBox;
    mBirthday->setFixedSize(mBirthday->sizeHint());
    mBirthDate = new QDateEdit;
    // Matches the unticked box by hand, since toggled is sent only when the state changes.
    mBirthDate->setEnabled(false);
    mBirthDate->setMaximumDate(KClock::today());
    mBirthDate->setDisplayFormat(KTranslator::dateFormat());
    connect(mBirthday, &QCheckBox::toggled, mBirthDate, &QWidget::setEnabled);
    birthdayLayout->addWidget(mBirthday);
    birthdayLayout->addWidget(mBirthDate);
    birthdayLayout->addStretch();
    form->addRow(tr("Birthday:"), birthday);

    mDescription = new QTextEdit;
    // Pasted formatting is dropped at once, as only the plain text is saved.
    mDescription->setAcceptRichText(false);
    mDescription->setFixedHeight(3 * mFullName->sizeHint().height());
    form->addRow(tr("Description:"), mDescription);
    return page;
}

QWidget *WUserDetails::createDisponibilityPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    mFrequency = new QComboBox;
    // The row number is cast straight to EPresenceFrequency on saving, so the texts must come in
    // the order of that enum.
    mFrequency->addItems(KCmdSearchUsers::frequencyTexts());
    form->addRow(tr("Frequency:"), mFrequency);
    return page;
}

void WUserDetails::createMoreInfoPages()
{
    // Stays hidden itself: its three widgets become tabs, and the object is kept to set and read
    // their values as bit sets.
    mMoreInfos = new WUserMoreInfos(this, 0, 0, 0);
    mMoreInfos->hide();
    addPage(mMoreInfos->hobbiesWidget(), pngIcon(QStringLiteral(":/profile/hobbies.png")), tr("Hobbies"));
    addPage(mMoreInfos->musicWidget(), pngIcon(QStringLiteral(":/profile/music.png")), tr("Music"));
    addPage(mMoreInfos->moviesWidget(), pngIcon(QStringLiteral(":/profile/movies.png")), tr("Movies"));
}

void WUserDetails::loadDetails()
{
    // Cleared first, so an earlier good load does not count if this one fails.
    mLoaded = false;
    startProgress(tr("Loading profile..."), QDialogButtonBox::Cancel);
    setPageButtonsEnabled(false);
    // Without an account the search is for id 0.
    mSearch->searchById(mMe ? mMe->id() : 0);
}

void WUserDetails::updateDetails()
{
    if (mSearch->isPending())
        return;
    // The id should match one record, so an empty list or several results count as a failed load,
    // just like an error status.
    const QList<TUserDetails *> results = mSearch->results();
    if (mSearch->status() != EServerCommandError::OK || results.size() != 1) {
        // Saving the editors as built would overwrite the account with empty values: no
        // OK until a load comes back with my one record.
        mLoaded = false;
        finishProgress(tr("Your profile could not be loaded."), QDialogButtonBox::Retry | QDialogButtonBox::Cancel);
        return;
    }
    stopProgress();
    setPageButtonsEnabled(true);
    setDetails(*results.constFirst());
}

void WUserDetails::setDetails(const TUserDetails &d)
{
    mEmail->setText(d.email);
    mExDirectory->setChecked(d.exdirectory);
    mShowInNews->setChecked(d.showinnews);
    mNotifications->setNotifications(d.notifications);
    mFullName->setText(d.fullname);
    // findText() gives -1 for a name that is not in the list; that and an empty code both fall
    // back to entry 0, "Unknown".
    const int country =
        mCountry->findText(KTranslator::countryName(d.country), Qt::MatchExactly | Qt::MatchCaseSensitive);
    mCountry->setCurrentIndex(d.country.isEmpty() || country < 0 ? 0 : country);
    mBirthday->setChecked(d.birthdate.isValid());
    // An invalid date leaves the date editor as it was. The box is unticked then, and saving sends
    // an empty birthdate whatever the editor shows.
    if (d.birthdate.isValid())
        mBirthDate->setDate(d.birthdate);
    // GenderFemale ticks button 1, which is saved as "F"; a value that is neither male nor female
    // ticks button 2, saved as empty text.
    mGender.button(d.gender == GenderMale ? 0 : d.gender == GenderFemale ? 1 : 2)->setChecked(true);
    mDescription->setPlainText(d.description);
    // Keeps the row within the list: with four entries, 7 selects row 3 and -1 selects row 0.
    mFrequency->setCurrentIndex(qBound(0, d.frequency, mFrequency->count() - 1));
    mMoreInfos->setHobbies(d.hobbies);
    mMoreInfos->setMovies(d.movies);
    mMoreInfos->setMusic(d.musics);
    // Set once the editors hold the record; from here on OK saves instead of loading.
    mLoaded = true;
    adjustSize();
}

QList<QPair<QString, QString>> WUserDetails::detailsParameters() const
{
    QList<QPair<QString, QString>> params;
    params.append({QStringLiteral("id"), QString::number(mMe ? mMe->id() : 0)});
    const QMap<QString, QString> notifications = mNotifications->notifications();
    // One parameter per entry, with the key in brackets: key "a" with value "1" is sent as
    // notifications[a] = 1.
    for (auto it = notifications.cbegin(); it != notifications.cend(); ++it)
        params.append({QStringLiteral("notifications[") + it.key() + QLatin1Char(']'), it.value()});
    params.append({QStringLiteral("fullname"), mFullName->text().trimmed()});
    params.append({QStringLiteral("country"),
                   mCountry->currentIndex() > 0 ? KTranslator::countryCode(mCountry->currentText()) : QString()});
    // checkedId() is -1 when no button is ticked, which is sent as empty text, like "Unknown".
    const int gender = mGender.checkedId();
    params.append({QStringLiteral("gender"),
                   gender == 0       ? QStringLiteral("M")
                       : gender == 1 ? QStringLiteral("F")
                                     : QString()});
    params.append(
        {QStringLiteral("birthdate"), mBirthday->isChecked() ? mBirthDate->date().toString(Qt::ISODate) : QString()});
    params.append(
        {QStringLiteral("exdirectory"), mExDirectory->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO")});
    params.append(
        {QStringLiteral("showinnews"), mShowInNews->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO")});
    params.append({QStringLiteral("email"), mEmail->text()});
    params.append({QStringLiteral("description"), mDescription->toPlainText().trimmed()});
    params.append(
        {QStringLiteral("frequency"), KCmdSearchUsers::frequencyKey(EPresenceFrequency(mFrequency->currentIndex()))});
    addMoreInfoParams(&params);
    return params;
}

// Turns each bit set into one parameter per name, bit 0 being the first name of its list. Names a,
// b and c with value 5 (binary 101) give a=1, b=0, c=1. The order of the names must therefore
// match the bits.
void WUserDetails::addMoreInfoParams(QList<QPair<QString, QString>> *params) const
{
    const QList<QPair<const QStringList *, quint64>> sets{{&WUserMoreInfos::hobbyParameters(), mMoreInfos->hobbies()},
                                                          {&WUserMoreInfos::musicParameters(), mMoreInfos->music()},
                                                          {&WUserMoreInfos::movieParameters(), mMoreInfos->movies()}};
    for (const auto &set : sets) {
        // Clear bits are sent too, as "0", so an unticked entry is stated and not just left out.
        // The 1 is widened to 64 bits before the shift, because a plain int could not reach the
        // bits above 31.
        for (int bit = 0; bit < set.first->size(); ++bit)
            params->append(
                {set.first->at(bit), (set.second & (quint64(1) << bit)) ? QStringLiteral("1") : QStringLiteral("0")});
    }
}

void WUserDetails::acceptDetails()
{
    // One command at a time: a second OK during a save or a load does nothing.
    if (mSave || mSearch->isPending())
        return;
    // After a failed load the accepting button is Retry.
    if (!mLoaded) {
        loadDetails();
        return;
    }
    // The dialog is not its parent, so closing the dialog during a save does not destroy the
    // command; it goes away by itself after done.
    auto *save = new KServerCommand;
    mSave = save;
    connect(save, &KServerCommand::done, this, &WUserDetails::changeDone);
    // deleteLater() waits for the event loop, so changeDone() can still read the status and the
    // reply.
    connect(save, &KServerCommand::done, save, &QObject::deleteLater);
    for (const auto &param : detailsParameters())
        save->addParam(param.first, param.second);
    save->startCommand(QStringLiteral("ChangeDetails"));
    startProgress(tr("Updating profile..."), QDialogButtonBox::Cancel);
    setPageButtonsEnabled(false);
}

void WUserDetails::changeDone()
{
    // The finished command is taken from the signal, so a direct call, which has no sender, does
    // nothing.
    auto *save = qobject_cast<KServerCommand *>(sender());
    if (!save || save->isPending())
        return;
    // Lets the next OK send again; the finished command itself is still to be deleted.
    mSave = nullptr;
    deleteProgress();
    setPageButtonsEnabled(true);
    if (save->status() != EServerCommandError::OK) {
        // The dialog stays open with the editors untouched, so the user can correct the input and
        // press OK again.
        WError::showCommandError(qint32(save->status()), this);
        return;
    }
    // Done only for a successful save, and before accept() closes the dialog.
    save->updateObjectsFromXml();
    accept();
}

void WUserDetails::changePassword()
{
    // Has no parent, so it is a window of its own and stays open when this dialog goes. Its
    // acceptChangePassword signal is what closes it.
    auto *dialog = new WChangePasswd(nullptr);
    connect(dialog, &WChangePasswd::acceptChangePassword, dialog, &QDialog::accept);
    dialog->show();
}
