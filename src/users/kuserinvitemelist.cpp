#include "users/kuserinvitemelist.h"

KUserInviteMeList::KUserInviteMeList(KNetwork *network)
    : KUserKindListOf(network)
{ }
