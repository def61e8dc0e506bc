/*
 * Shows registered pages one at a time in a stack and lets each page decide whether and where the
 * user may go on. The current page is whatever the stack shows, and its id is looked up from the
 * page map, so the two cannot drift apart. Moving forward pushes the id being left onto the
 * history and moving back pops it. Page changes end in makeCurrent, and updateButtons works out
 * the buttons afresh from the page, the history, the options and the progress overlay.
 */
#include "widgets/wwizard.h"

#include "widgets/wprogress.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QWizardPage>

WWizard::WWizard(QWidget *parent)
    : WDialog(QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL | WIDE_MARGINS)
{
    mStack = makePageStack();
    mBackButton = buttonBox()->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
    mNextButton = buttonBox()->addButton(tr("&Next >"), QDialogButtonBox::ActionRole);
    mFinishButton = buttonBox()->addButton(tr("&Finish"), QDialogButtonBox::ActionRole);
    connect(mBackButton, &QPushButton::clicked, this, &WWizard::back);
    connect(mNextButton, &QPushButton::clicked, this, &WWizard::next);
    // Finish shares Next's slot: next() validates the page and accepts the dialog when the page's
    // nextId is -1.
    connect(mFinishButton, &QPushButton::clicked, this, &WWizard::next);
    if (QPushButton *cancel = buttonBox()->button(QDialogButtonBox::Cancel))
        connect(cancel, &QPushButton::clicked, this, &WWizard::reject);
}

QAbstractButton *WWizard::button(int which) const
{
    switch (which) {
    case QWizard::BackButton: return mBackButton;
    case QWizard::NextButton: return mNextButton;
    case QWizard::FinishButton: return mFinishButton;
    case QWizard::CancelButton: return buttonBox()->button(QDialogButtonBox::Cancel);
    default: return nullptr;
    }
}

void WWizard::setButtonText(int which, const QString &text)
{
    if (QAbstractButton *b = button(which))
        b->setText(text);
}

void WWizard::setOptions(QWizard::WizardOptions options)
{
    mOptions = options;
    updateButtons();
}

QWizardPage *WWizard::currentPage() const
{
    return qobject_cast<QWizardPage *>(mStack->currentWidget());
}

// Searches the map by page pointer; -1 means that no page is current.
int WWizard::currentId() const
{
    QWizardPage *page = currentPage();
    return page ? mPages.key(page, -1) : -1;
}

// The first page registered becomes current at once, so its initializePage runs inside this call,
// before later pages are known. A null page is ignored.
void WWizard::setPage(int id, QWizardPage *page)
{
    if (!page)
        return;
    const bool first = mPages.isEmpty();
    if (!mPages.contains(id))
        mStack->addWidget(page);
    mPages.insert(id, page);
    if (first)
        makeCurrent(id, true);
}

// Leaves the history alone: after Next from page 1 to 2 and showPage(5), Back leads to 1, not 2.
// The page left gets no cleanupPage.
void WWizard::showPage(int id)
{
    QWizardPage *page = mPages.value(id);
    if (!page || page == currentPage())
        return;
    if (QWizardPage *old = currentPage())
        disconnect(old, &QWizardPage::completeChanged, this, &WWizard::updateButtons);
    makeCurrent(id, true);
}

// The id must be registered, since the page is used unchecked. Back passes false for initialize,
// so a page returned to is not set up a second time.
void WWizard::makeCurrent(int id, bool initialize)
{
    QWizardPage *page = mPages.value(id);
    mStack->setCurrentWidget(page);
    if (initialize)
        page->initializePage();
    setSubTitle(page->subTitle());
    connect(page, &QWizardPage::completeChanged, this, &WWizard::updateButtons, Qt::UniqueConnection);
    updateButtons();
    page->setFocus();
}

void WWizard::next()
{
    QWizardPage *page = currentPage();
    if (!page || !page->validatePage())
        return;
    disconnect(page, &QWizardPage::completeChanged, this, &WWizard::updateButtons);
    const int nextId = page->nextId();
    if (nextId == -1) {
        accept();
        return;
    }
    if (!mPages.contains(nextId)) {
        // A page that names no registered page keeps the wizard where it is.
        connect(page, &QWizardPage::completeChanged, this, &WWizard::updateButtons, Qt::UniqueConnection);
        return;
    }
    // Must come before makeCurrent, after which currentId() would already give the new page.
    mHistory.append(currentId());
    makeCurrent(nextId, true);
}

void WWizard::back()
{
    QWizardPage *page = currentPage();
    if (!page || mHistory.isEmpty())
        return;
    page->cleanupPage();
    disconnect(page, &QWizardPage::completeChanged, this, &WWizard::updateButtons);
    // The id is popped before makeCurrent refreshes the buttons, so Back is already disabled when
    // this was the last entry.
    makeCurrent(mHistory.takeLast(), false);
}

void WWizard::updateButtons()
{
    QWizardPage *page = currentPage();
    const bool final = page && page->isFinalPage();
    const bool complete = page && page->isComplete();
    // An overlay counts until deleteProgress removes it, even once finished, so Back and Next stay
    // disabled until then.
    const bool overlay = mPageProgress != nullptr;
    mBackButton->setEnabled(!mHistory.isEmpty() && !overlay);
    mBackButton->setVisible(!(mOptions.testFlag(QWizard::NoBackButtonOnLastPage) && final));
    mNextButton->setEnabled(complete && !overlay);
    mNextButton->setVisible(!final);
    mFinishButton->setEnabled(complete);
    mFinishButton->setVisible(final);
    if (QAbstractButton *cancel = button(QWizard::CancelButton))
        cancel->setVisible(!mOptions.testFlag(QWizard::NoCancelButton));
    // The box may have no dialog above it yet, which would keep only one default.
    QPushButton *notDefault = final ? mNextButton : mFinishButton;
    notDefault->setDefault(false);
    (final ? mFinishButton : mNextButton)->setDefault(true);
}

void WWizard::showEvent(QShowEvent *event)
{
    // Queued, so the buttons are worked out again after the show event has been handled.
    QMetaObject::invokeMethod(this, &WWizard::updateButtons, Qt::QueuedConnection);
    WDialog::showEvent(event);
}

void WWizard::startProgress(const QString &text)
{
    QWizardPage *page = currentPage();
    if (!page)
        return;
    // A second start over the same page's overlay runs it on with the new text.
    if (mPageProgress && mPageProgress->parentWidget() != page) {
        delete mPageProgress;
        mPageProgress = nullptr;
    }
    if (!mPageProgress)
        mPageProgress = new WProgress(page);
    mPageProgress->start(text);
    setSubTitle(tr("Please wait"));
    updateButtons();
}

void WWizard::finishProgress(const QString &text)
{
    if (mPageProgress)
        mPageProgress->finish(text);
    // Nothing is awaited any more: the page says again what it is.
    if (QWizardPage *page = currentPage())
        setSubTitle(page->subTitle());
}

void WWizard::deleteProgress()
{
    delete mPageProgress;
    // Cleared before updateButtons, which reads this pointer to decide whether Back and Next are
    // blocked.
    mPageProgress = nullptr;
    updateButtons();
    if (QWizardPage *page = currentPage())
        setSubTitle(page->subTitle());
}
