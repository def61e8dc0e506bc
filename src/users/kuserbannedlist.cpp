#include "users/kuserbannedlist.h"

KUserBannedList::KUserBannedList(KNetwork *network)
    : KUserKindListOf(network)
{ }
