#include "core/kmainservices.h"

static KMainServices *sServices = nullptr;

KMainServices::KMainServices(QObject *parent)
    : QObject(parent)
{
    sServices = this;
}

KMainServices::~KMainServices()
{
    if (sServices == this)
        sServices = nullptr;
}

KMainServices *KMainServices::instance()
{
    return sServices;
}

KNetwork *KMainServices::currentNetwork()
{
    return sServices ? sServices->network() : nullptr;
}

QString KMainServices::productDomain()
{
    return QStringLiteral("tessaloom.example");
}
