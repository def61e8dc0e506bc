/*
 * Collects the search criteria and moves the wizard on once something is found. The first press of
 * the next button starts a search and keeps the page; searchDone then calls next itself, which
 * runs validatePage a second time, now with results, so the page is left. With no results or an
 * error the page stays.
 */
#include "users/ui/wjoinquorlsearch.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "users/ui/wjoinquorl.h"
#include "widgets/werror.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

WJoinQuorlSearch::WJoinQuorlSearch(WJoinQuorl *wizard)
    : QWizardPage(wizard)
    , mWizard(wizard)
{
    setSubTitle(tr("Enter the name of the community to search for"));
    mName = new QLineEdit(this);
    mName->setMaxLength(MaxNameLength);
    mLanguage = new QCheckBox(tr("Search only communities in my language"), this);
    mActive = new QCheckBox(tr("Search only active communities"), this);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Community name:"), this));
    row->addWidget(mName);
    layout->addLayout(row);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(mLanguage);
    layout->addWidget(mActive);
    layout->addStretch();
    setFocusProxy(mName);
}

bool WJoinQuorlSearch::validatePage()
{
    // Results are present, so this is the call made from searchDone; without this test it would
    // start the search again and never leave.
    if (!mWizard->results().isEmpty())
        return true;
    TQuorlSearchCriteria criteria;
    criteria.name = mName->text().trimmed();
    KMainServices *services = KMainServices::instance();
    KTranslator *translator = services ? services->translator() : nullptr;
    // The language stays empty, as if the box were unchecked, when no translator is available.
    criteria.language = mLanguage->isChecked() && translator ? translator->languageCode() : QString();
    criteria.access = mActive->isChecked();
    mWizard->search(criteria, this, "searchDone");
    return false;
}

void WJoinQuorlSearch::searchDone()
{
    const EServerCommandError status = mWizard->searchCommand()->status();
    if (status != EServerCommandError::OK) {
        if (status != EServerCommandError::ABORTED)
            WError::showCommandError(qint32(status), mWizard, mName, true);
        return;
    }
    if (!mWizard->results().isEmpty())
        mWizard->next();
}

int WJoinQuorlSearch::nextId() const
{
    // One quorl found: straight to it.
    if (mWizard->results().size() == 1) {
        // The results page, which normally stores the index, is skipped, so it is set here.
        // QWizard may call nextId more than once, and repeating this changes nothing.
        mWizard->setSelectedIndex(0);
        return WJoinQuorl::PageInvite;
    }
    return WJoinQuorl::PageResults;
}
