#include "platform/kpoweroff.h"

#include "platform/kpowerofflogind.h"

#include <QPointer>

namespace {
QPointer<KPowerOff> sReplacement;
} // namespace

KPowerOff *KPowerOff::instance()
{
    if (sReplacement)
        return sReplacement;
    static KPowerOffLogind logind;
    return &logind;
}

void KPowerOff::setInstance(KPowerOff *powerOff)
{
    sReplacement = powerOff;
}
