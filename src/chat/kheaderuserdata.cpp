#include "chat/kheaderuserdata.h"

#include "core/kobject.h"

KHeaderUserData::KHeaderUserData(int start, int length, KObject *object)
    : start(start)
    , length(length)
    , kind(object ? int(object->kind()) : -1)
    , id(object ? object->id() : 0)
{ }
