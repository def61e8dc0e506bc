#include "network/upnp/kupnpbackend.h"

KUPnPBackend::~KUPnPBackend() = default;
