#pragma once
#include <QString>

class KGroupList;
class KNetwork;
class KNetworkCache;
class KNetworkChat;
class KNetworkTraffic;
class KUserList;
class KUserMe;
class QSettings;

// One service or fact of a given network, for code that holds a network (its user's, its
// manager's) and needs no more of it than that. Every function copes with no network by
// giving null, 0 or an empty text. KCurrentNetwork gives the same of the application's.
namespace KNetworkServices {
KUserList *users(const KNetwork *network);
// The signed-in user, null until the user list has me.
KUserMe *me(const KNetwork *network);
qint32 myId(const KNetwork *network);
QString sessionId(const KNetwork *network);
KGroupList *groups(const KNetwork *network);
KNetworkChat *chat(const KNetwork *network);
KNetworkCache *cache(const KNetwork *network);
KNetworkTraffic *traffic(const KNetwork *network);
QSettings *settings(const KNetwork *network);
QString dataPath(const KNetwork *network);
} // namespace KNetworkServices
