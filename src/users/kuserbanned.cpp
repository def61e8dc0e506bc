#include "users/kuserbanned.h"
#include "core/kactionid.h"

KUserBanned::KUserBanned(KNetwork *network, int id)
    : KUser(network, UserBanned, id)
{ }

QIcon KUserBanned::icon() const
{
    return userIcon(80, 8, gender());
}

QList<qint32> KUserBanned::actions() const
{
    if (isBusy())
        return {};
    return {ActionCancelBanishment};
}

bool KUserBanned::execAction(int id, QWidget *view)
{
    if (id == ActionCancelBanishment) {
        // TODO(KCmdDeleteObjects): the delete-and-unblock confirmation.
        return false;
    }
    return KUser::execAction(id, view);
}
