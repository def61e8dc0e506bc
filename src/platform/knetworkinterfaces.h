#pragma once
#include <QHostAddress>
#include <QList>
#include <QString>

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

// This computer's address in its local network, or an empty text. The setting
// "Network/PrivateAddress" (an IPv4 literal) replaces what the interfaces give: tests and
// demonstrations set 127.0.0.1 so that clients behind one address reach each other over
// loopback only.
QString localPrivateAddress();
QString localPrivateAddress(const KNetworkInterfaces &interfaces, const QString &chosen = QString());
