/*
 * Converts between page names and tab numbers, and between folders paths and network paths. Both
 * path conversions look the user up first and return an empty string when there is none. Going to
 * a network path drops the set and group segments, so the way back has to supply them again, from
 * the path on show or from the user's own groups.
 */
#include "mainwindow/navigationpaths.h"

#include "core/kmainservices.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "shares/kshareditem.h"
#include "users/kgroup.h"
#include "users/kuserlist.h"
#include "users/kusermore.h"

#include <QStringList>

namespace {
// Tab order of the object page.
const char *const pageNames[] = {"news", "profile", "users", "folders", "traffics", "chat", "blog"};
constexpr int pageCount = int(sizeof pageNames / sizeof *pageNames);
// These two are positions in pageNames and must follow any change in its order.
constexpr int profileIndex = 1;
constexpr int foldersIndex = 3;
const QLatin1String foldersPrefix("folders://");

// The id comes first and is read up to the first colon, so a title may itself contain colons.
QString objectSegment(const KObject *object)
{
    return QString::number(object->id()) + u':' + object->title();
}
} // namespace

int pageIndex(const QString &page)
{
    if (page == QLatin1String("search"))
        return foldersIndex;
    for (int i = 0; i < pageCount; ++i) {
        if (page == QLatin1String(pageNames[i]))
            return i;
    }
    return profileIndex;
}

QString pageName(int index)
{
    if (index < 0 || index >= pageCount)
        return QString();
    return QLatin1String(pageNames[index]);
}

QString networkPathOfFolderPath(const QString &folderPath)
{
    if (!folderPath.startsWith(foldersPrefix))
        return QString();
    QStringList parts = folderPath.mid(foldersPrefix.size()).split(u'/');
    if (parts.size() < 3)
        return QString();
    const QString userPart = parts.at(2);
    const qsizetype colon = userPart.indexOf(u':');
    // A segment that is not a number, such as "?", converts to 0, and the lookup then decides.
    const int id = (colon < 0 ? userPart : userPart.left(colon)).toInt();
    KUserList *users = KCurrentNetwork::users();
    KUser *user = users ? users->userById(id) : nullptr;
    if (!user)
        return QString();
    QString result = QStringLiteral("\\\\") + user->name();
    parts = parts.mid(3);
    if (!parts.isEmpty())
        result += u'\\' + parts.join(u'\\');
    return result;
}

QString folderPathOfNetworkPath(const QString &networkPath, const QString &shownPath)
{
    KUserMore *user = KSharedItem::userFromPath(networkPath);
    if (!user)
        return QString();
    const QString userPart = objectSegment(user);
    // The name as the path spells it, whatever its letter case.
    const qsizetype nameEnd = networkPath.indexOf(u'\\', 2);
    QString rest = nameEnd < 0 ? QString() : networkPath.mid(nameEnd);
    rest.replace(u'\\', u'/');
    if (user->isMe())
        return foldersPrefix + QLatin1String("?/?/") + userPart + rest;
    const QList<KGroup *> groups = user->groups();
    // Outside the own share a user needs a group, even when the shown path already names one.
    if (groups.isEmpty())
        return QString();

    QString prefix;
    bool hasGroup = false;
    if (shownPath.startsWith(foldersPrefix)) {
        const qsizetype first = shownPath.indexOf(u'/', foldersPrefix.size());
        if (first < 0) {
            prefix = shownPath;
        } else {
            const qsizetype second = shownPath.indexOf(u'/', first + 1);
            prefix = second < 0 ? shownPath : shownPath.left(second);
            hasGroup = true;
        }
    } else {
        KNetwork *network = KMainServices::currentNetwork();
        KObject *all = network ? network->rootObject(-1) : nullptr;
        // Without the network tree there is no set of all users: the resolver goes by the
        // user segment anyway.
        prefix = foldersPrefix + (all ? objectSegment(all) : QStringLiteral("?"));
    }
    prefix += u'/';
    if (!hasGroup)
        prefix += objectSegment(groups.first()) + u'/';
    return prefix + userPart + rest;
}
