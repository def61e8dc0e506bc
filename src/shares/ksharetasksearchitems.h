#pragma once
#include "shares/ksharetask.h"
#include "shares/kwildcard.h"

#include <QDateTime>
#include <QStringList>

#include <map>

class KSharedItem;

// A search of my folders for a contact or for me: the files and directories whose names
// match the text as a wildcard filter, or whose tags hold one of its words. It keeps the
// most recently appeared hits and answers once, at the end: a contact with the search
// messages (a version-3 contact gets each hit's chain first), me with signals.
class KShareTaskSearchItems : public KShareTask
{
    Q_OBJECT
public:
    // Hits kept: the most recent by first-seen date.
    static constexpr int MaxHits = 100;

    KShareTaskSearchItems(KUser *asker, qint32 requestId, const QString &text);
    ~KShareTaskSearchItems() override;

    QString pattern() const { return mPattern; }
    QStringList words() const { return mWords; }

    // The test of one item's name and tags against the text.
    bool matches(const KSharedItem *item) const;

signals:
    void itemFound(const QString &path);
    void searchFinished();

protected:
    void clearResults() override;
    void sendResults() override;
    void runFolder(KSharedItem *folder) override;
    bool afterFolder() override { return true; }

private:
    void addHit(const KSharedItem *item);

    QString mPattern;
    QStringList mWords;
    KWildcard mWildcard;
    // First-seen date to share path, ascending; a new entry goes before those of its date.
    std::multimap<QDateTime, QString> mHits;
};
