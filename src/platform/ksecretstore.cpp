#include "platform/ksecretstore.h"

#include "platform/ksecretstorekeychain.h"

#include <QPointer>
#include <QTimer>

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

void KSecretStore::lookupSecret(const QString &key, QObject *context, LookupCallback done)
{
    readSecret(key, context, [done](const QString &secret) { done(secret, false, QString()); });
}

void KSecretStore::saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done)
{
    writeSecret(key, secret);
    QTimer::singleShot(0, context, [done] { done(true, QString()); });
}
