/*
 * Keeps two process-wide pointers, the live services object and the installed prompts, behind
 * static calls that cope when either is absent.
 */
#include "core/kmainservices.h"

#include "core/kprompts.h"
#include "core/ksession.h"

static KMainServices *sServices = nullptr;
static KPrompts *sPrompts = nullptr;

KMainServices::KMainServices(QObject *parent)
    : QObject(parent)
{
    sServices = this;
}

KMainServices::~KMainServices()
{
    // Only the object still registered clears the pointer, so destroying an older one leaves a
    // newer one reachable.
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

KSession *KMainServices::currentSession()
{
    return sServices ? sServices->session() : nullptr;
}

QString KMainServices::productDomain()
{
    return QStringLiteral("tessaloom.example");
}

KPrompts &KMainServices::prompts()
{
    // Built on the first call and then shared.
    static KNoPrompts none;
    return sPrompts ? *sPrompts : none;
}

void KMainServices::setPrompts(KPrompts *prompts)
{
    sPrompts = prompts;
}
