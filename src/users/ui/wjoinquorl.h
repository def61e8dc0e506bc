#pragma once
#include "network/commands/kcmdsearchquorls.h"
#include "widgets/wwizard.h"

#include <QPointer>

// The "Join quorl" wizard: search the server's quorls by name, pick one from the results
// (five at a time), read its details and ask to join it. The wizard owns the one search
// its first two pages share and hands its end back to the page that started it.
class WJoinQuorl : public WWizard
{
    Q_OBJECT
public:
    enum EPage {
        PageSearch = 0,
        PageResults = 1,
        PageInvite = 2
    };

    explicit WJoinQuorl(QWidget *parent);
    ~WJoinQuorl() override;

    void search(const TQuorlSearchCriteria &criteria, QObject *receiver, const char *member);
    void searchNext(QObject *receiver, const char *member);
    bool hasMore() const { return mSearch.hasMore(); }
    QList<TQuorlSearchResult> results() const { return mSearch.results(); }
    void clearResults() { mSearch.clearResults(); }
    TQuorlSearchResult selectedQuorl() const { return mSearch.results().value(mSelected); }
    void setSelectedIndex(int index) { mSelected = index; }
    int selectedIndex() const { return mSelected; }
    KCmdSearchQuorls *searchCommand() { return &mSearch; }

public slots:
    void searchDone();

private:
    KCmdSearchQuorls mSearch;
    QPointer<QObject> mReceiver;
    QByteArray mMember;
    int mSelected = 0;
};
