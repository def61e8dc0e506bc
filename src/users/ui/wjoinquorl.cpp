/*
 * Sets up the wizard's pages and runs the searches they ask for. A page calls search or
 * searchNext, naming itself and one of its slots; when the command is done, searchDone removes the
 * progress display and calls that slot.
 */
#include "users/ui/wjoinquorl.h"

#include "core/pngpicture.h"
#include "users/ui/wjoinquorlinvite.h"
#include "users/ui/wjoinquorlresults.h"
#include "users/ui/wjoinquorlsearch.h"

WJoinQuorl::WJoinQuorl(QWidget *parent)
    : WWizard(parent)
{
    setPage(PageSearch, new WJoinQuorlSearch(this));
    setPage(PageResults, new WJoinQuorlResults(this));
    setPage(PageInvite, new WJoinQuorlInvite(this));
    setTitle(tr("Join community"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/joinquorl")));
    setMinimumWidth(450);
    setButtonText(QWizard::FinishButton, tr("Join"));
    connect(&mSearch, &KServerCommand::done, this, &WJoinQuorl::searchDone);
}

WJoinQuorl::~WJoinQuorl()
{
    // A search abandoned with its wizard must not come back to it.
    disconnect(&mSearch, nullptr, this, nullptr);
    mSearch.abort(false);
}

void WJoinQuorl::search(const TQuorlSearchCriteria &criteria, QObject *receiver, const char *member)
{
    // Stored before the command starts, so that searchDone knows whom to call. The receiver is a
    // QPointer and turns null if the object is deleted meanwhile.
    mReceiver = receiver;
    mMember = member;
    startProgress(tr("Searching communities..."));
    mSearch.search(criteria, 0);
}

void WJoinQuorl::searchNext(QObject *receiver, const char *member)
{
    mReceiver = receiver;
    mMember = member;
    startProgress(tr("Searching next communities..."));
    mSearch.searchNext();
}

void WJoinQuorl::searchDone()
{
    // Progress goes first, as the slot may show an error or turn the page. The slot is found by
    // name, so it must be invokable without arguments.
    deleteProgress();
    if (mReceiver && !mMember.isEmpty())
        QMetaObject::invokeMethod(mReceiver, mMember.constData(), Qt::DirectConnection);
}
