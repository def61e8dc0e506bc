#pragma once
#include "platform/kpoweroff.h"

// logind's PowerOff on the system bus (org.freedesktop.login1), interactive so that
// logind may ask for the rights it wants; the call is sent without waiting for its answer.
class KPowerOffLogind : public KPowerOff
{
    Q_OBJECT
public:
    using KPowerOff::KPowerOff;
    void powerOff() override;
};
