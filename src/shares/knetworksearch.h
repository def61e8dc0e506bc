#pragma once
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KNetwork;
class KSearch;
class KUserAccepted;

// The search service of the signed-in network: every search made since sign-in by id,
// the "search://" paths that name them, and the search messages of the contacts (codes
// 0x500-0x5FF): their requests to search my folders, and the hits and ends of mine.
class KNetworkSearch : public QObject
{
    Q_OBJECT
public:
    enum ESearchMessage : qint16 {
        ItemSearchRequest = 0x501,
        ItemSearchResult = 0x502,
        ItemSearchEnd = 0x503
    };

    // Contacts' searches of my folders that may wait at once, per contact and in all; a
    // request beyond them, or with a longer text, hears at once that nothing was found.
    struct TRequestLimits
    {
        int perContact = 2;
        int total = 64;
    };
    static TRequestLimits &requestLimits();
    static constexpr int MaxRequestText = 256;

    explicit KNetworkSearch(KNetwork *network);
    ~KNetworkSearch() override;

    KNetwork *network() const { return mNetwork; }
    int searchCount() const { return int(mSearches.size()); }

    // Makes a search for a text over the scope of a "folders://" path; it starts at once.
    KSearch *newSearch(const QString &text, const QString &scopePath);
    KSearch *searchById(qint32 id) const { return mSearches.value(id); }
    // The search a "search://" path names by the id that begins its last segment.
    KSearch *searchFromPath(const QString &path) const;

    // Takes every code 0x500-0x5FF; the sender is the message's peer.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message);

    // The end of a contact's search of my folders.
    static void sendItemSearchEnd(KUserAccepted *contact, qint32 searchId);

private:
    void handleRequest(KCnxMsgIn *message, KUserAccepted *from);

    KNetwork *mNetwork;
    QMap<qint32, KSearch *> mSearches;
    // Contacts' searches of my folders not ended yet, by asker id.
    QHash<qint32, int> mWaitingByContact;
    int mWaiting = 0;
};
