#include "users/kuserbanned.h"

KUserBanned::KUserBanned(KNetwork *network, int id)
    : KUser(network, UserBanned, id)
{
}

QIcon KUserBanned::icon() const
{
    return userIcon(80, 8, gender());
}

QList<qint32> KUserBanned::actions() const
{
    if (isBusy())
        return {};
    return {48};
}

bool KUserBanned::execAction(int id, QWidget *view)
{
    if (id == 48) {
        // The delete-and-unblock confirmation opens here with the object commands.
        return true;
    }
    return KUser::execAction(id, view);
}
