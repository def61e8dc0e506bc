#pragma once
#include "users/kuserinviteme.h"
#include "users/kuserkindlist.h"

// The users who invite me.
class KUserInviteMeList : public KUserKindListOf<KUserInviteMe>
{
    Q_OBJECT
public:
    explicit KUserInviteMeList(KNetwork *network);
};
