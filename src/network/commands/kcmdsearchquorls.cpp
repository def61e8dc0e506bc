/*
 * Searches communities page by page and gathers the results in one list. search() stores the
 * criteria and offset and starts the request, run() parses a successful answer through
 * readResults(), and searchNext() repeats the same criteria one page further on.
 */
#include "network/commands/kcmdsearchquorls.h"

#include <QDomElement>

KCmdSearchQuorls::KCmdSearchQuorls()
    : KServerCommand(false)
{ }

KCmdSearchQuorls::~KCmdSearchQuorls()
{
    abort(false);
}

void KCmdSearchQuorls::search(const TQuorlSearchCriteria &criteria, qint32 offset)
{
    // A first page starts a new result set; further pages add to it.
    if (offset == 0)
        mResults.clear();
    reset();
    addParam(QStringLiteral("name"), criteria.name);
    addParam(QStringLiteral("searchlg"), criteria.language);
    addParam(QStringLiteral("searchaccess"), criteria.access);
    addParam(QStringLiteral("offset"), int(offset));
    mCriteria = criteria;
    mOffset = offset;
    mMore = false;
    startCommand(QStringLiteral("SearchQuorls"));
}

void KCmdSearchQuorls::searchNext()
{
    // Offsets go 0, 5, 10; as the new one is not 0, search() keeps the earlier pages.
    search(mCriteria, mOffset + PageSize);
}

void KCmdSearchQuorls::run()
{
    KServerCommand::run();
    // A failed page leaves the results gathered so far in place, with mMore still false from
    // search().
    if (status() != EServerCommandError::OK)
        return;
    readResults(answerDocument());
}

void KCmdSearchQuorls::readResults(const QDomDocument &doc)
{
    int count = 0;
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("group")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("group"))) {
        // The sixth element only sets the flag and is not stored; the next page starts at offset
        // 5, where it stands.
        if (++count > PageSize) {
            mMore = true;
            break;
        }
        // A missing child reads as empty text, which gives 0 for numbers and an invalid date.
        auto text = [&e](const char *tag) { return e.firstChildElement(QLatin1String(tag)).text(); };
        TQuorlSearchResult r;
        r.id = text("id").toInt();
        r.name = text("name");
        r.description = text("description");
        r.tags = text("tags");
        r.creationdate = QDate::fromString(text("creationdate"), Qt::ISODate);
        r.leader = text("leader").toInt();
        r.leadername = text("leadername");
        r.exdirectory = text("exdirectory").toInt() != 0;
        r.userscount = text("userscount").toInt();
        mResults.append(r);
    }
}
