#pragma once
#include "core/kitem.h"

class KUserMore;

// An item of a user's share tree (user root, shared folder, directory, file). A share path
// is two backslashes, the owner's name, then the names from the shared folder down.
class KSharedItem : public KItem
{
public:
    // The user a share path names: me or an accepted contact, looked up by the path's
    // first component without case; null for a path without the two backslashes, for a
    // name that no such user has and outside a signed-in network.
    static KUserMore *userFromPath(const QString &path);

protected:
    // TODO(KSharedItem): the tree itself (kinds, children, counts, records on the wire).
    using KItem::KItem;
};
