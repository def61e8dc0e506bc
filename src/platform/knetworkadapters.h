#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One network adapter of this computer: its IPv4 addresses, its gateways and whether
// its address came by DHCP.
struct TNetworkAdapter
{
    QString name;
    QStringList addresses;
    QStringList gateways;
    bool dhcp = false;
};

// The adapters of this computer, as the system describes them. Tests and the gallery
// install their own list.
class KNetworkAdapters
{
public:
    virtual ~KNetworkAdapters();
    virtual QList<TNetworkAdapter> adapters() const = 0;

    // The running system's adapters, or the replacement installed.
    static const KNetworkAdapters &system();
    // Not owned; null puts the system's own back.
    static void setReplacement(const KNetworkAdapters *replacement);

    // The router and DHCP flag of the first adapter holding the address (exact text);
    // false, with an empty router and no DHCP, when none does.
    static bool findAdapter(const QList<TNetworkAdapter> &adapters, const QString &address, QString *router,
                            bool *dhcp);
};
