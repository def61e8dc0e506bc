/*
 * Searches users by name and optional filters, and hands the first page of results to the wizard
 * for the users page. validatePage() is entered twice for one search: the first time it starts the
 * command and returns false, and when results arrive searchDone() calls next(), which enters it
 * again to move the records over and let the wizard go on. Whether mSearch holds results is what
 * tells the two passes apart.
 */
#include "users/ui/winviteusername.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "users/kuserme.h"
#include "users/ui/winviteuser.h"
#include "widgets/werror.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
QString nameMyCommunity()
{
    KUserMe *me = KCurrentNetwork::me();
    return me ? me->communityName() : QString();
}

KTranslator *nameTranslator()
{
    KMainServices *services = KMainServices::instance();
    return services ? services->translator() : nullptr;
}
} // namespace

WInviteUserName::WInviteUserName(WInviteUser *wizard, const QString &name)
    : QWizardPage(wizard)
    , mWizard(wizard)
    , mNameGiven(!name.isEmpty())
{
    setSubTitle(tr("Enter the name of your friend"));
    mNameEdit = new QLineEdit(this);
    mNameEdit->setMaxLength(MaxNameLength);
    if (!name.isEmpty())
        mNameEdit->setText(name);
    connect(mNameEdit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);

    mRecentBox = new QCheckBox(tr("Only search users connected during the last 7 days"), this);
    const QString community = nameMyCommunity();
    mThemeBox = new QCheckBox(tr("Only search users using your theme: %1").arg(community), this);
    // Without a community name there is nothing to filter by, so the box stays hidden and
    // therefore unticked.
    mThemeBox->setVisible(!community.isEmpty());
    KTranslator *words = nameTranslator();
    mLanguageBox = new QCheckBox(tr("Only search users with the same software language: %1")
                                     .arg(words ? words->systemLanguageText() : QString()),
                                 this);
    connect(&mSearch, &KServerCommand::done, this, &WInviteUserName::searchDone);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("${PRODUCTNAME} user name:"), this));
    row->addWidget(mNameEdit);
    layout->addLayout(row);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(mRecentBox);
    layout->addWidget(mThemeBox);
    layout->addWidget(mLanguageBox);
    layout->addStretch();
    setFocusProxy(mNameEdit);
}

WInviteUserName::~WInviteUserName()
{
    // A command abandoned with its page must not come back to it.
    disconnect(&mSearch, nullptr, this, nullptr);
    mSearch.abort(false);
}

int WInviteUserName::nextId() const
{
    return WInviteUser::PageUsers;
}

bool WInviteUserName::validatePage()
{
    // No results waiting means this is the first pass, from the button or from the wizard's queued
    // next().
    if (mSearch.results().isEmpty()) {
        TUserSearchCriteria criteria;
        criteria.name = mNameEdit->text().trimmed();
        // A filter whose box is not ticked is sent as an empty string. The criteria are also
        // stored in the wizard, because the users page repeats the same search for further users.
        criteria.community = mThemeBox->isChecked() ? nameMyCommunity() : QString();
        KTranslator *words = nameTranslator();
        criteria.language = mLanguageBox->isChecked() && words ? words->languageCode() : QString();
        criteria.access = mRecentBox->isChecked();
        mWizard->setCriteria(criteria);
        mWizard->startProgress(mNameGiven ? tr("Searching %1...").arg(criteria.name) : tr("Searching users..."));
        mSearch.search(criteria, 0, !mNameGiven);
        emit completeChanged();
        return false;
    }
    mWizard->clearUsers();
    // The server answers one record more than a page when others remain. With 51 results this is
    // false, 50 are moved to the wizard and the last only serves as the sign; with 50 or fewer all
    // are found. It has to be read before takeResult() shortens the list.
    mWizard->setAllFound(mSearch.results().size() <= PageSize);
    for (int i = 0; i < PageSize; ++i) {
        TUserDetails *user = mSearch.takeResult();
        if (!user)
            break;
        mWizard->addUser(user);
    }
    // Drops the surplus record and leaves the results empty, so that coming back to this page and
    // pressing Next starts a new search.
    mSearch.clearResults();
    return true;
}

void WInviteUserName::searchDone()
{
    mWizard->deleteProgress();
    emit completeChanged();
    if (!mSearch.results().isEmpty()) {
        // Enters validatePage() again, which now finds the results and accepts the page.
        mWizard->next();
        return;
    }
    const EServerCommandError status = mSearch.status();
    if (status != EServerCommandError::OK && status != EServerCommandError::ABORTED)
        WError::showCommandError(qint32(status), mWizard, mNameEdit, true);
}
