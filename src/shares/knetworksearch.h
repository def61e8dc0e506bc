#pragma once
#include <QMap>
#include <QObject>

class KCnxMsgIn;
class KNetwork;

// The search manager of the signed-in network: my searches across contacts' shares by
// id, and the answers to contacts' searches of mine.
class KNetworkSearch : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkSearch(KNetwork *network);
    ~KNetworkSearch() override;

    KNetwork *network() const { return mNetwork; }
    int searchCount() const { return int(mSearches.size()); }

    // Takes every code 0x500-0x5FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message);

private:
    KNetwork *mNetwork;
    QMap<qint32, QObject *> mSearches;
};
