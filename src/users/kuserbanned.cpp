#include "users/kuserbanned.h"
#include "core/kactionid.h"

#include "network/commands/kcmddeleteobjects.h"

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
        KCmdDeleteObjects::confirmAndDelete(this, view, false);
        return true;
    }
    return KUser::execAction(id, view);
}
