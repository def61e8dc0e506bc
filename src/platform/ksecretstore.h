#pragma once
#include <QObject>
#include <functional>

// Where the program keeps secrets it remembers for the user (never in settings or logs).
// The system keychain answers by default; tests put their own store in its place.
class KSecretStore : public QObject
{
    Q_OBJECT
public:
    using ReadCallback = std::function<void(const QString &secret)>;

    using QObject::QObject;

    // done runs later with the secret, or with an empty text when there is none or the
    // store failed; it does not run once context is gone.
    virtual void readSecret(const QString &key, QObject *context, ReadCallback done) = 0;
    virtual void writeSecret(const QString &key, const QString &secret) = 0;
    virtual void removeSecret(const QString &key) = 0;

    static KSecretStore *instance();
    // The store is not owned; null brings back the system keychain.
    static void setInstance(KSecretStore *store);
};
