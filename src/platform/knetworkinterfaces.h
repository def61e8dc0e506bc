#pragma once
#include <QHostAddress>
#include <QList>

// The addresses of this computer's network interfaces, in the order the system
// reports them. Tests hand in their own list.
class KNetworkInterfaces
{
public:
    virtual ~KNetworkInterfaces();
    virtual QList<QHostAddress> allAddresses() const = 0;

    // The running system's interfaces.
    static const KNetworkInterfaces &system();
};
