/*
 * Lists the wizard's search results and passes the chosen one on as an index. The results stay in
 * the wizard: fill rebuilds the rows from them, both on entering the page and after a further
 * search, and validatePage stores the selected row's index there for the next page to read.
 * Selecting a row enables the next button, and activating it acts like pressing that button.
 */
#include "users/ui/wjoinquorlresults.h"

#include "network/kcurrentnetwork.h"
#include "users/kuserme.h"
#include "users/ui/wjoinquorl.h"
#include "widgets/werror.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Gives 0 when there is no current user.
qint32 resultsMyId()
{
    KUserMe *me = KCurrentNetwork::me();
    return me ? me->id() : 0;
}
} // namespace

WJoinQuorlResults::WJoinQuorlResults(WJoinQuorl *wizard)
    : QWizardPage(wizard)
    , mWizard(wizard)
{
    setSubTitle(tr("Select the community you want to join"));
    mCount = new QLabel(this);
    mCount->setTextFormat(Qt::PlainText);
    QFont bold = mCount->font();
    bold.setBold(true);
    mCount->setFont(bold);
    mList = new QTreeWidget(this);
    mList->setColumnCount(3);
    mList->setHeaderLabels({tr("Name"), tr("Leader"), tr("Users")});
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setRootIsDecorated(false);
    mList->setAllColumnsShowFocus(true);
    mList->header()->setStretchLastSection(false);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMore = new QPushButton(tr("Search more communities"), this);
    connect(mMore, &QPushButton::clicked, this, &WJoinQuorlResults::searchNextQuorls);
    // isComplete depends on the selection, so the wizard must ask it again whenever that changes.
    connect(mList, &QTreeWidget::itemSelectionChanged, this, &QWizardPage::completeChanged);
    connect(mList, &QTreeWidget::itemActivated, this, &WJoinQuorlResults::activateItem);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mCount);
    layout->addWidget(mList);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(mMore);
    layout->addLayout(row);
}

void WJoinQuorlResults::fill()
{
    const QList<TQuorlSearchResult> results = mWizard->results();
    mCount->setText(mWizard->hasMore() ? tr("Result restricted to the first %1 communities found.").arg(results.size())
                                       : tr("%n communities found", nullptr, int(results.size())));
    // The old rows are deleted and the selection goes with them, so a quorl must be selected again
    // after more are loaded.
    mList->clear();
    const qint32 me = resultsMyId();
    for (int i = 0; i < results.size(); ++i) {
        const TQuorlSearchResult &quorl = results.at(i);
        auto *row = new QTreeWidgetItem;
        // The row carries its position in the results, which validatePage hands to the wizard. It
        // stays valid as long as the rows are rebuilt whenever the results change.
        row->setData(0, Qt::UserRole, i);
        row->setText(0, quorl.name);
        row->setText(1, quorl.leadername);
        row->setText(2, QString::number(quorl.userscount));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // One of my own quorls is listed but cannot be chosen.
        if (quorl.leader == me)
            row->setFlags(Qt::NoItemFlags);
        else
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mList->addTopLevelItem(row);
    }
    mList->resizeColumnToContents(1);
    mList->resizeColumnToContents(2);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The name column takes what the other two leave, so they must be sized first. With a list 420
    // wide, a scroll bar of 16 and columns of 90 and 50, it gets 420 - 16 - 4 - 90 - 50 = 260; at
    // a width of 250 only 90 would be left, and the minimum of 128 applies.
    mList->setColumnWidth(0, qMax(128, mList->width() - scrollBar - 4 - mList->columnWidth(1) - mList->columnWidth(2)));
    mMore->setVisible(mWizard->hasMore());
}

void WJoinQuorlResults::initializePage()
{
    fill();
}

// QWizard calls this when the user goes back. The search page skips searching while results are
// present, so leaving them here would bring the old list up again.
void WJoinQuorlResults::cleanupPage()
{
    // Back on the search page, the next search starts anew.
    mWizard->clearResults();
}

bool WJoinQuorlResults::isComplete() const
{
    return !mList->selectedItems().isEmpty();
}

int WJoinQuorlResults::nextId() const
{
    return WJoinQuorl::PageInvite;
}

bool WJoinQuorlResults::validatePage()
{
    const QList<QTreeWidgetItem *> selected = mList->selectedItems();
    if (selected.size() != 1)
        return false;
    mWizard->setSelectedIndex(selected.first()->data(0, Qt::UserRole).toInt());
    return true;
}

// Goes on only if the activated row is also the selected one. The user's own quorls cannot be
// selected, so activating such a row does nothing.
void WJoinQuorlResults::activateItem(QTreeWidgetItem *item)
{
    const QList<QTreeWidgetItem *> selected = mList->selectedItems();
    if (selected.size() == 1 && selected.first() == item)
        mWizard->next();
}

void WJoinQuorlResults::searchNextQuorls()
{
    // The list stays as it is until the answer comes; searchDone is called by name, so renaming
    // that slot means changing this string too.
    mWizard->searchNext(this, "searchDone");
}

void WJoinQuorlResults::searchDone()
{
    const EServerCommandError status = mWizard->searchCommand()->status();
    if (status != EServerCommandError::OK) {
        if (status != EServerCommandError::ABORTED)
            WError::showCommandError(qint32(status), mWizard, nullptr, true);
        // After a failed or aborted search the rows already shown and their selection are kept.
        return;
    }
    fill();
}
