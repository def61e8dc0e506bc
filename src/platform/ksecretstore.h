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
    // failed: the store did not answer (no keychain service); why says so for the user.
    using LookupCallback = std::function<void(const QString &secret, bool failed, const QString &why)>;
    using SaveCallback = std::function<void(bool saved, const QString &why)>;
    using Maker = KSecretStore *(*)();

    using QObject::QObject;

    // done runs later with the secret, or with an empty text when there is none or the
    // store failed; it does not run once context is gone.
    virtual void readSecret(const QString &key, QObject *context, ReadCallback done) = 0;
    virtual void writeSecret(const QString &key, const QString &secret) = 0;
    virtual void removeSecret(const QString &key) = 0;

    // As readSecret, telling a store that failed from one that holds nothing for the key.
    virtual void lookupSecret(const QString &key, QObject *context, LookupCallback done);
    // As writeSecret; done runs later with whether the store kept the secret.
    virtual void saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done);

    // The system keychain comes with its library (tl_keychain, beside the program), loaded
    // with the first secret asked for; without it, a store where no keychain answers.
    static KSecretStore *instance();
    // The store is not owned; null brings back the system keychain.
    static void setInstance(KSecretStore *store);
    // Called by the keychain library when it is loaded.
    static void setSystemMaker(Maker maker);
};
