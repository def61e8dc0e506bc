/*
 * Lists the found users as rows to tick, fetches further ones on request and invites the ticked
 * ones. Each row stores its index into the wizard's users(), so the rows, mListed and that list
 * have to grow in step. Until an invitation has succeeded, a pending search or invitation keeps
 * the page incomplete. Finish works in two steps: validatePage() sends the command and returns
 * false, inviteDone() shows the result and sets mDone, and the next press is accepted.
 */
#include "users/ui/winviteuserusers.h"

#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kuser.h"
#include "users/kuserinvited.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/ui/wgroupcombobox.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteusername.h"
#include "widgets/werror.h"
#include "widgets/wlinkbutton.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace {
KUserList *usersPageList()
{
    return KCurrentNetwork::users();
}

// Looks among the contacts first and then at the signed-in user, whose id the list may not find.
// Null means that the id belongs to neither.
KUser *usersPageUser(qint32 id)
{
    KUserList *users = usersPageList();
    KUser *user = users ? users->userById(id) : nullptr;
    if (!user && users && users->me() && users->me()->id() == id)
        return users->me();
    return user;
}

QString usersPageName(const QString &name)
{
    // Only the display changes: "jOHN" is shown as "John", while the record keeps its spelling.
    return name.left(1).toUpper() + name.mid(1).toLower();
}
} // namespace

WInviteUserUsers::WInviteUserUsers(WInviteUser *wizard, const QString &message)
    : QWizardPage(wizard)
    , mWizard(wizard)
{
    setSubTitle(tr("Select users you want to invite"));
    mCount = new QLabel(this);
    mCount->setTextFormat(Qt::PlainText);
    QFont bold = mCount->font();
    bold.setBold(true);
    mCount->setFont(bold);
    mMore = new WLinkButton(tr("Search more users"), this);
    connect(mMore, &WLinkButton::clicked, this, &WInviteUserUsers::searchNextUsers);

    mList = new QTreeWidget(this);
    mList->setColumnCount(3);
    mList->setHeaderLabels({tr("Username"), tr("Full name"), tr("Country")});
    mList->setHeaderHidden(true);
    mList->setIconSize(QSize(24, 16));
    mList->setRootIsDecorated(false);
    mList->setAllColumnsShowFocus(true);
    mList->setMinimumHeight(fontMetrics().height() * 10);
    // Ticking a box arrives as itemChanged, and isComplete() depends on the ticks.
    connect(mList, &QTreeWidget::itemChanged, this, &QWizardPage::completeChanged);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, &WInviteUserUsers::toggleItem);

    KGroup *group = wizard->group();
    // Without a group in the wizard the box offers both kinds, and the label below follows the
    // same choice.
    const EGroupType kind = group ? group->groupType() : GroupBoth;
    mGroupBox = new WGroupComboBox(kind, this);
    // hasGroup() stays true even if the group has been destroyed since, so a destination fixed by
    // the caller never becomes editable.
    mGroupBox->setEnabled(!wizard->hasGroup());
    auto *groupLabel = new QLabel(kind == GroupPlain       ? tr("Category:")
                                      : kind == GroupQuorl ? tr("Community:")
                                                           : tr("Category or community:"),
                                  this);
    groupLabel->setEnabled(mGroupBox->isEnabled());

    mMessage = new QLineEdit(this);
    mMessage->setMaxLength(MaxMessageLength);
    if (!message.isEmpty())
        mMessage->setText(message);

    connect(&mSearch, &KServerCommand::done, this, &WInviteUserUsers::searchDone);
    connect(&mInvitation, &KServerCommand::done, this, &WInviteUserUsers::inviteDone);

    auto *top = new QHBoxLayout;
    top->addWidget(mCount);
    top->addStretch();
    top->addWidget(mMore);
    auto *form = new QFormLayout(this);
    form->addRow(top);
    form->addRow(mList);
    form->addRow(groupLabel, mGroupBox);
    form->addRow(tr("Message (Optional):"), mMessage);
}

WInviteUserUsers::~WInviteUserUsers()
{
    // A command abandoned with its page must not come back to it.
    disconnect(&mSearch, nullptr, this, nullptr);
    disconnect(&mInvitation, nullptr, this, nullptr);
    mSearch.abort(false);
    mInvitation.abort(false);
}

// With a full page of 50 and more to come, the text speaks of the first 50 and the link for more
// is shown. Once all are found the link goes.
void WInviteUserUsers::updateCount()
{
    const int n = mWizard->users().size();
    mCount->setText(mWizard->isAllFound() ? (n == 1 ? tr("1 user found") : tr("%1 users found").arg(n))
                                          : tr("Result restricted to the first %1 users found.").arg(n));
    mMore->setVisible(!mWizard->isAllFound());
}

// Runs on each forward entry and rebuilds the rows, because a new search has deleted the records
// that the old indexes pointed to.
void WInviteUserUsers::initializePage()
{
    if (KGroup *group = mWizard->group())
        mGroupBox->setCurrentIndex(mGroupBox->findData(group->id()));
    updateCount();
    mList->clear();
    const QList<TUserDetails *> users = mWizard->users();
    // Doubles as the index of the next row and as the offset at which the next search starts.
    mListed = users.size();
    for (int i = 0; i < users.size(); ++i)
        addRow(i, *users.at(i));

    // "Invite again" and "Modify the invitation": the one user I invited before comes
    // ticked, with the group and the message of my invitation.
    if (users.size() == 1 && mList->topLevelItemCount() == 1) {
        QTreeWidgetItem *row = mList->topLevelItem(0);
        // A disabled row must stay unticked, since tickedIds() looks at the check state and not at
        // the flags.
        if (row->flags().testFlag(Qt::ItemIsEnabled))
            row->setCheckState(0, Qt::Checked);
        KUser *user = usersPageUser(users.first()->id);
        if (user && user->isInvited()) {
            // A disabled box means that the caller fixed the group, which then wins over the group
            // of the earlier invitation.
            if (!user->groups().isEmpty() && mGroupBox->isEnabled())
                mGroupBox->setCurrentIndex(mGroupBox->findData(user->groups().first()->id()));
            // The cast relies on isInvited() having been true just above; on another kind of user
            // it would be invalid.
            auto *invited = static_cast<KUserInvited *>(user);
            if (!invited->isRefused())
                mMessage->setText(invited->message());
        }
    }
    for (int column : {0, 1}) {
        mList->resizeColumnToContents(column);
        mList->setColumnWidth(column, mList->columnWidth(column) + 16);
    }
    // findData() answers -1 for an id the box does not list, which leaves nothing selected. The
    // entry with id 0 is tried next, and the first entry of the box after that.
    if (mGroupBox->currentIndex() < 0)
        mGroupBox->setCurrentIndex(mGroupBox->findData(0));
    if (mGroupBox->currentIndex() < 0 && mGroupBox->count() > 0)
        mGroupBox->setCurrentIndex(0);
}

// The record has to be in the wizard's list already: the row stores its index there, and the size
// of that list decides whether an invited user can be ticked.
void WInviteUserUsers::addRow(int index, const TUserDetails &record)
{
    KUser *user = usersPageUser(record.id);
    const bool onlyOne = mWizard->users().size() == 1;
    auto *row = new QTreeWidgetItem;
    row->setData(0, Qt::UserRole, index);
    row->setText(0, usersPageName(record.name));
    const EUserGender gender = record.gender == GenderFemale ? GenderFemale
        : record.gender == GenderMale                        ? GenderMale
                                                             : GenderUnknown;
    row->setIcon(0, KUser::userIcon(user && user->isMe() ? 0 : 16, 12, gender));
    row->setText(1, record.fullname);
    row->setText(2, KTranslator::countryName(record.country));
    if (!record.country.isEmpty())
        row->setIcon(2, QIcon(KTranslator::countryFlag(record.country)));
    // Strangers and banned users can be invited. Somebody already invited can be picked only as
    // the sole result, which is the case of repeating or changing an invitation; in a longer list
    // that row is disabled.
    const bool enabled = !user || user->isBanned() || (user->isInvited() && onlyOne);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (enabled)
        flags |= Qt::ItemIsEnabled;
    row->setFlags(flags);
    QString tip;
    // The branches below may use the user without a check, because a null user always makes the
    // row enabled.
    if (enabled)
        tip = QStringLiteral("<p>") + record.description.toHtmlEscaped() + QStringLiteral("</p>");
    else if (user->isAccepted())
        tip = tr("This user is already in your contacts");
    else if (user->isInvited())
        tip = tr("You have already invited this user");
    else if (user->isInviteMe())
        tip = tr("This user has already invited you");
    // Done after the escaping above, which would otherwise turn the inserted tags into visible
    // text.
    tip.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    for (int column = 0; column < 3; ++column)
        row->setToolTip(column, tip);
    row->setCheckState(0, Qt::Unchecked);
    // The row joins the tree only when it is filled, so setting its texts and check state does not
    // emit itemChanged for each step.
    mList->addTopLevelItem(row);
}

// A double click anywhere on a row flips its tick, disabled rows excepted. The change emits
// itemChanged, which refreshes the button.
void WInviteUserUsers::toggleItem(QTreeWidgetItem *item)
{
    if (!item || !item->flags().testFlag(Qt::ItemIsEnabled))
        return;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void WInviteUserUsers::searchNextUsers()
{
    mWizard->startProgress(tr("Searching more users..."));
    // Repeats the stored criteria from the first user not yet listed: with 50 rows, indexes 0 to
    // 49, the search starts at 50.
    mSearch.search(mWizard->criteria(), mListed, true);
    emit completeChanged();
}

void WInviteUserUsers::searchDone()
{
    emit completeChanged();
    mWizard->deleteProgress();
    const EServerCommandError status = mSearch.status();
    if (status == EServerCommandError::OK) {
        // Same rule as on the name page: a 51st result only signals that more remain. It is
        // dropped by clearResults() and comes again with the next search, whose offset does not
        // count it.
        mWizard->setAllFound(mSearch.results().size() <= WInviteUserName::PageSize);
        for (int i = 0; i < WInviteUserName::PageSize; ++i) {
            TUserDetails *user = mSearch.takeResult();
            if (!user)
                break;
            // Added to the wizard before the row is made, so that the index mListed already points
            // to this record and addRow() sees the new size of the list.
            mWizard->addUser(user);
            addRow(mListed++, *user);
        }
        mSearch.clearResults();
        updateCount();
    } else if (status == EServerCommandError::USER_NOT_FOUND) {
        // Nothing more to find.
        updateCount();
    } else if (status != EServerCommandError::ABORTED) {
        WError::showCommandError(qint32(status), mWizard, nullptr, true);
    }
}

// Goes from row to record through the stored index; the range check skips a row whose record is no
// longer in the wizard's list.
QList<qint32> WInviteUserUsers::tickedIds() const
{
    const QList<TUserDetails *> users = mWizard->users();
    QList<qint32> ids;
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = mList->topLevelItem(i);
        const int index = row->data(0, Qt::UserRole).toInt();
        if (row->checkState(0) == Qt::Checked && index >= 0 && index < users.size())
            ids << users.at(index)->id;
    }
    return ids;
}

bool WInviteUserUsers::validatePage()
{
    // After a success the button only closes the wizard and must not send the invitations a second
    // time.
    if (mDone)
        return true;
    QStringList ids;
    for (qint32 id : tickedIds())
        ids << QString::number(id);
    mInvitation.reset();
    mInvitation.addParamList(QStringLiteral("ids"), ids);
    mInvitation.addParam(QStringLiteral("group"), mGroupBox->currentData(Qt::UserRole).toInt());
    mInvitation.addParam(QStringLiteral("message"), mMessage->text().simplified());
    mInvitation.startCommand(QStringLiteral("InviteUsers"));
    mWizard->startProgress(ids.size() < 2 ? tr("Sending invitation...") : tr("Sending invitations..."));
    emit completeChanged();
    return false;
}

bool WInviteUserUsers::isComplete() const
{
    // Tested first, so that the button stays usable after the success whatever is ticked by then.
    if (mDone)
        return true;
    if (mSearch.isPending() || mInvitation.isPending())
        return false;
    return !tickedIds().isEmpty();
}

// Two or more ids get one general text. For a single id the answer depends on the contacts: no
// such user means that no invitation came about, an accepted one is named, and otherwise the
// answer is still awaited.
QString WInviteUserUsers::doneText(const QList<qint32> &ids)
{
    if (ids.size() >= 2)
        return tr("Invitations sent. Answers will generate notifications.");
    KUser *user = ids.isEmpty() ? nullptr : usersPageUser(ids.last());
    if (!user)
        return tr("Invitation has not been sent. Maybe because the user has already invited you.");
    if (user->isAccepted())
        return tr("%1 has accepted your invitation.").arg(user->title());
    return tr("Invitation sent. Answer will generate notification.");
}

void WInviteUserUsers::inviteDone()
{
    // The command is no longer pending, so after an error or an abort the button can be used for
    // another try.
    emit completeChanged();
    const EServerCommandError status = mInvitation.status();
    if (status != EServerCommandError::OK) {
        mWizard->deleteProgress();
        if (status != EServerCommandError::ABORTED)
            WError::showCommandError(qint32(status), mWizard, nullptr, true);
        return;
    }
    // Has to come before doneText(), which looks the invited user up among the contacts and would
    // otherwise judge by their state before the invitation.
    mInvitation.updateObjectsFromXml();
    mWizard->finishProgress(doneText(tickedIds()));
    mWizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
    mWizard->setButtonText(QWizard::FinishButton, tr("Close"));
    mDone = true;
    // Sent again because the first signal went out while mDone was still false, and isComplete()
    // answers differently now.
    emit completeChanged();
}
