/*
 * Hands out the replacement while one is set and alive, else a logind object built on first need.
 */
#include "platform/kpoweroff.h"

#include "platform/kpowerofflogind.h"

#include <QPointer>

namespace {
QPointer<KPowerOff> sPowerOff;
} // namespace

KPowerOff *KPowerOff::instance()
{
    if (sPowerOff)
        return sPowerOff;
    static KPowerOffLogind logind;
    return &logind;
}

void KPowerOff::setInstance(KPowerOff *powerOff)
{
    sPowerOff = powerOff;
}
