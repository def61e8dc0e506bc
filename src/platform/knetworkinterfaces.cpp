#include "platform/knetworkinterfaces.h"

#include "platform/knetworkinterfaceslinux.h"

KNetworkInterfaces::~KNetworkInterfaces() = default;

const KNetworkInterfaces &KNetworkInterfaces::system()
{
    static const KNetworkInterfacesLinux interfaces;
    return interfaces;
}
