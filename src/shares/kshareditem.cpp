#include "shares/kshareditem.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "users/kuserlist.h"
#include "users/kusermore.h"

namespace {
// The components of a share path after its two backslashes, empty ones kept (a doubled or
// trailing backslash matches no item); empty without the backslashes.
QStringList pathComponents(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return {};
    return path.mid(2).split(u'\\');
}
} // namespace

KUserMore *KSharedItem::userFromPath(const QString &path)
{
    const QStringList components = pathComponents(path);
    if (components.isEmpty())
        return nullptr;
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->users())
        return nullptr;
    KUser *user = network->users()->userByName(components.first());
    if (!user || (user->type() != UserMe && user->type() != UserAccepted))
        return nullptr;
    return qobject_cast<KUserMore *>(user);
}
