#pragma once
#include "platform/ksecretstore.h"

// The secret store of a program whose keychain library could not be loaded: it answers as
// a system keychain that no service stands behind, later and never with a secret.
class KSecretStoreUnavailable : public KSecretStore
{
    Q_OBJECT
public:
    using KSecretStore::KSecretStore;

    void readSecret(const QString &key, QObject *context, ReadCallback done) override;
    void writeSecret(const QString &key, const QString &secret) override;
    void removeSecret(const QString &key) override;
    void lookupSecret(const QString &key, QObject *context, LookupCallback done) override;
    void saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done) override;

    // Why nothing is read or kept, for the user.
    static QString why();
};
