#include "platform/ksecretstore.h"

#include "platform/ksecretstorekeychain.h"

#include <QPointer>

namespace {
QPointer<KSecretStore> sReplacement;
} // namespace

KSecretStore *KSecretStore::instance()
{
    if (sReplacement)
        return sReplacement;
    static KSecretStoreKeychain keychain;
    return &keychain;
}

void KSecretStore::setInstance(KSecretStore *store)
{
    sReplacement = store;
}
