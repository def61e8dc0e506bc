#pragma once
#include "users/kuserbanned.h"
#include "users/kuserkindlist.h"

// The users I blocked.
class KUserBannedList : public KUserKindListOf<KUserBanned>
{
    Q_OBJECT
public:
    explicit KUserBannedList(KNetwork *network);
};
