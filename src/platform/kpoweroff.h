#pragma once
#include <QObject>

// Powers the computer off when a transfer asks for it. On Linux logind decides (and may
// ask the user); the answer is not waited for. Tests put a recording stand-in in its place.
class KPowerOff : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the power-off and returns at once; a refusal changes nothing.
    virtual void powerOff() = 0;

    static KPowerOff *instance();
    // Not owned; null brings back logind.
    static void setInstance(KPowerOff *powerOff);
};
