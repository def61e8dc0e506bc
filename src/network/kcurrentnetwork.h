#pragma once
#include <QStringList>

class KGroupList;
class KNetworkCache;
class KNetworkChat;
class KNetworkSearch;
class KNetworkTraffic;
class KNetworkUpdate;
class KObject;
class KTrafficItem;
class KUserList;
class KUserMe;
class QSettings;
struct TRequestPasswordFile;

// The application's signed-in network as most code needs it: one of its services or
// facts, without the network's class. Every function copes with no network (and with
// services not made yet) by giving null, false or an empty text.
namespace KCurrentNetwork {
bool isOpened();
QString sessionId();
QSettings *settings();
// The key under the signed-in user's settings group (the key itself without one), for
// values kept apart from the settings object.
QString settingsKey(const QString &key);
KUserList *users();
// The signed-in user, null until the user list has me.
KUserMe *me();
KGroupList *groups();
KNetworkTraffic *traffic();
KNetworkChat *chat();
KNetworkCache *cache();
// The shares' road to the transfers (KNetwork's of the same names).
QList<KTrafficItem *> transfersOfSharePath(const QString &remotePath);
KTrafficItem *downloadOfLocalFile(const QString &localPath);
void uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password);
KNetworkSearch *search();
KNetworkUpdate *updater();
// The object a navigation path names (KNetwork::objectFromPath).
KObject *objectFromPath(const QString &path, QStringList *rest = nullptr);
} // namespace KCurrentNetwork
