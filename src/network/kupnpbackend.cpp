/*
 * Gives KUPnPBackend its destructor, which does nothing beyond the default.
 */
#include "network/kupnpbackend.h"

KUPnPBackend::~KUPnPBackend() = default;
