/*
 * Shows a group's name, creation date, user number, password state and shared folders, with a
 * notice about a pending or refused membership. setPath() swaps the shown group together with its
 * two signal connections and calls updateProfile(), which also runs whenever the group reports a
 * change. The shown object is kept through setObject() and read back through group(); when that is
 * null the texts are emptied. Edits of the folder choice go the other way, through
 * updateSharedFolders() into the group.
 */
#include "profiles/ui/wgroupprofile.h"

#include "core/ktranslator.h"
#include "core/pngpicture.h"

#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kquorl.h"
#include "users/kuserme.h"
#include "users/ui/wchoosesharedfolders.h"
#include "widgets/wgroupbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// Appends a row with a title and an empty value and returns the value label for updateProfile() to
// fill. The labels start without a parent and get one when the grid takes them.
QLabel *groupValueLabel(QGridLayout *grid, const QString &title)
{
    auto *titleLabel = new QLabel(title);
    titleLabel->setEnabled(false);
    titleLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    titleLabel->setWordWrap(true);
    auto *value = new QLabel;
    // Group names and messages come from other users; a long one wraps rather than
    // widening the page.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    // An empty grid already counts one row, so the first title lands in row 1 and the next ones
    // follow in 2, 3 and 4; row 0 stays empty.
    const int at = grid->rowCount();
    // The cell's whole width: placed at its own size hint, narrower than the cell, a
    // wrapped title would break into more lines than the row is high.
    grid->addWidget(titleLabel, at, 0);
    grid->addWidget(value, at, 1);
    return value;
}

} // namespace

WGroupProfile::WGroupProfile(QWidget *parent)
    : WObjectProfile(parent)
{
    auto *privateBox = new WGroupBox(tr("Private information", "Name of the category in the profile"));
    privateBox->setPixmap(pngPixmap(QStringLiteral(":/profile/private.png")));
    privateBox->setVisibility(1);
    auto *column = new QVBoxLayout(privateBox);
    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 145);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    mName = groupValueLabel(grid, tr("Name:"));
    mCreationDate = groupValueLabel(grid, tr("Creation date:"));
    mUserNumber = groupValueLabel(grid, tr("User number:"));
    mHasPassword = groupValueLabel(grid, tr("Has password:"));
    contentLayout()->addWidget(privateBox);

    mFoldersBox = new WGroupBox;
    mFoldersBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *foldersLayout = new QVBoxLayout(mFoldersBox);
    mFolders = new WChooseSharedFolders(nullptr);
    foldersLayout->addWidget(mFolders);
    contentLayout()->addWidget(mFoldersBox);
    connect(mFolders, &WChooseSharedFolders::sharedFoldersChanged, this, &WGroupProfile::updateSharedFolders);
}

// Null both when no object is shown and when the object is not a KGroup.
KGroup *WGroupProfile::group() const
{
    return qobject_cast<KGroup *>(object());
}

void WGroupProfile::showEvent(QShowEvent *event)
{
    // Read when first shown: an icon file asks for its image-format plugin, and the
    // window is made at sign-in whether or not it shows.
    if (mFoldersBox->pixmap().isNull())
        mFoldersBox->setPixmap(QPixmap(QStringLiteral(":/icons/folders.ico")));
    WObjectProfile::showEvent(event);
}

void WGroupProfile::setPath(const QString &path)
{
    // The old group is let go before the path is looked at, so a path that leads to no group ends
    // in an empty page, and setting the same group again does not connect it twice.
    if (KGroup *shown = group()) {
        disconnect(shown, &KObject::modified, this, &WGroupProfile::updateProfile);
        disconnect(shown, &QObject::destroyed, this, &WGroupProfile::groupDeleted);
        setObject(nullptr);
    }
    if (path.startsWith(QLatin1String("profile://"))) {
        if (auto *next = qobject_cast<KGroup *>(KCurrentNetwork::objectFromPath(path))) {
            setObject(next);
            connect(next, &KObject::modified, this, &WGroupProfile::updateProfile);
            connect(next, &QObject::destroyed, this, &WGroupProfile::groupDeleted);
        }
    }
    updateProfile();
}

void WGroupProfile::updateProfile()
{
    if (KGroup *shown = group()) {
        // Null for a group that is not a KQuorl, which then gets no notice and no extra user in
        // the count.
        auto *quorl = qobject_cast<KQuorl *>(shown);
        QString notice;
        if (quorl && quorl->membershipState() == QuorlInvited) {
            notice = tr("You have asked to join this community.");
            if (!quorl->message().isEmpty())
                notice +=
                    QLatin1Char(' ') + tr("You sent this message with the invitation: \"%1\"").arg(quorl->message());
        } else if (quorl && quorl->membershipState() == QuorlRefused) {
            notice = tr("This community has refused your invitation.");
            if (!quorl->message().isEmpty())
                notice += QLatin1Char(' ')
                    + tr("There is the following message with the answer: \"%1\"").arg(quorl->message());
        }
        // An empty notice must hide the label, or the one of the group shown before would remain.
        if (notice.isEmpty()) {
            setNoticeVisible(false);
        } else {
            setNotice(notice);
            setNoticeVisible(true);
        }
        mName->setText(shown->title());
        QDate created = shown->creationDate();
        // A group without a valid date shows the creation date of my own account instead; with
        // nobody signed in, dateText() receives an invalid date.
        if (!created.isValid()) {
            KUserMe *me = KUserMe::me();
            created = me ? me->creationDate() : QDate();
        }
        mCreationDate->setText(KTranslator::dateText(created));
        // A KQuorl counts one more than its list: with 4 entries in users() the page shows 5, and
        // for another group 4.
        mUserNumber->setText(QString::number(shown->users().size() + (quorl ? 1 : 0)));
        if (quorl && quorl->isLeader())
            mHasPassword->setText(tr("Unknown"));
        else
            mHasPassword->setText(shown->hasPassword() ? tr("Yes") : tr("No"));
        mFoldersBox->setTitle(shown->groupType() == GroupPlain ? tr("Shared folders for this category")
                                                               : tr("Shared folders for this community"));
        mFolders->setGroup(shown);
    } else {
        mName->clear();
        mCreationDate->clear();
        mHasPassword->clear();
        mUserNumber->clear();
    }
    refreshActions();
}

void WGroupProfile::groupDeleted()
{
    // destroyed is emitted from the QObject destructor, when the KGroup part is already gone. The
    // object is therefore cleared first, so that updateProfile() takes its empty branch instead of
    // reading the group.
    setObject(nullptr);
    updateProfile();
}

void WGroupProfile::updateSharedFolders()
{
    // Without a shown group there is nothing to apply the choice to, and the change is dropped.
    if (KGroup *shown = group())
        mFolders->applyToGroup(shown);
}
