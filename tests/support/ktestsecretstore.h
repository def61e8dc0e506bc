#pragma once
#include "platform/ksecretstore.h"

#include <QHash>
#include <QTimer>

// An in-memory secret store that takes the keychain's place while it lives; reads answer
// from the event loop, as the keychain does.
class KTestSecretStore : public KSecretStore
{
public:
    KTestSecretStore() { KSecretStore::setInstance(this); }
    ~KTestSecretStore() override { KSecretStore::setInstance(nullptr); }

    void readSecret(const QString &key, QObject *context, ReadCallback done) override
    {
        const QString secret = secrets.value(key);
        QTimer::singleShot(0, context, [done, secret] { done(secret); });
    }
    void writeSecret(const QString &key, const QString &secret) override { secrets.insert(key, secret); }
    void removeSecret(const QString &key) override { secrets.remove(key); }

    QHash<QString, QString> secrets;
};
