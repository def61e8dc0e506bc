#pragma once
#include "platform/knetworkinterfaces.h"

// Interface addresses as the Linux kernel lists them.
class KNetworkInterfacesLinux : public KNetworkInterfaces
{
public:
    QList<QHostAddress> allAddresses() const override;
};
