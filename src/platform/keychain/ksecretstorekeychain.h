/*
 * Callers get their results only through the callbacks, after the event loop has run;
 * writeSecret() and removeSecret() report nothing back, while saveSecret() tells its caller
 * whether the secret was stored.
 */
#pragma once
#include "platform/ksecretstore.h"

// The system keychain (Secret Service, KWallet) through QtKeychain.
class KSecretStoreKeychain : public KSecretStore
{
    Q_OBJECT
public:
    using KSecretStore::KSecretStore;

    void readSecret(const QString &key, QObject *context, ReadCallback done) override;
    void writeSecret(const QString &key, const QString &secret) override;
    void removeSecret(const QString &key) override;
    void lookupSecret(const QString &key, QObject *context, LookupCallback done) override;
    void saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done) override;
};
