#pragma once
#include "network/commands/kservercommand.h"

#include <QDate>
#include <QList>
#include <QString>

struct TQuorlSearchCriteria
{
    QString name;
    QString language;
    bool access = false;
};

struct TQuorlSearchResult
{
    qint32 id = 0;
    qint32 userscount = 0;
    QString name;
    QString description;
    QString tags;
    QDate creationdate;
    qint32 leader = 0;
    QString leadername;
    bool exdirectory = false;
};

// "SearchQuorls": communities five at a time; the results of every page of the current
// search are kept, and a sixth element in an answer says there are more.
class KCmdSearchQuorls : public KServerCommand
{
    Q_OBJECT
public:
    KCmdSearchQuorls();
    ~KCmdSearchQuorls() override;

    void search(const TQuorlSearchCriteria &criteria, qint32 offset);
    void searchNext();
    // Forgets the results, so that the next search starts anew.
    void clearResults()
    {
        mResults.clear();
        mMore = false;
    }

    QList<TQuorlSearchResult> results() const { return mResults; }
    bool hasMore() const { return mMore; }
    qint32 offset() const { return mOffset; }

    static constexpr int PageSize = 5;

    // Takes the "group" elements of an answer: at most PageSize of them, a further one
    // saying that there are more.
    void readResults(const QDomDocument &answer);

protected:
    void run() override;

private:
    QList<TQuorlSearchResult> mResults;
    TQuorlSearchCriteria mCriteria;
    qint32 mOffset = 0;
    bool mMore = false;
};
