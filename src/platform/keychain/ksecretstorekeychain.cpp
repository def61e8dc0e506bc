/*
 * Turns each call for a stored secret into one QtKeychain job that runs asynchronously, so the
 * calls return before the keychain has answered. A job deletes itself after finishing, hence no
 * pointer to it is kept here. Results come back through the finished signal to the caller's
 * callback, tied to the lifetime of the context object. A static initializer hands the maker
 * function to KSecretStore, so no other code has to name this class.
 */
#include "platform/keychain/ksecretstorekeychain.h"

#include "core/klog.h"

#include <qt6keychain/keychain.h>

namespace {
// Part of the address of every stored entry: with another value, the secrets already saved would
// no longer be found.
const QString kService = QStringLiteral("TessaLoom");

KSecretStore *makeKeychain()
{
    return new KSecretStoreKeychain;
}

// Loading this library is what puts the system keychain behind KSecretStore.
[[maybe_unused]] const bool registered = (KSecretStore::setSystemMaker(&makeKeychain), true);
} // namespace

void KSecretStoreKeychain::readSecret(const QString &key, QObject *context, ReadCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    // With context as receiver, Qt drops the connection when context is destroyed, and done is
    // then not called.
    connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            qCWarning(lcPlatform) << "keychain read failed:" << finished->errorString();
        // A missing entry and a failed read both arrive as an empty string; lookupSecret() is the
        // call that tells them apart.
        done(finished->error() ? QString() : static_cast<QKeychain::ReadPasswordJob *>(finished)->textData());
    });
    job->start();
}

void KSecretStoreKeychain::writeSecret(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(secret);
    // No caller waits for this result, so the job is its own receiver and a failure goes to the
    // log only.
    connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job *finished) {
        if (finished->error())
            qCWarning(lcPlatform) << "keychain write failed:" << finished->errorString();
    });
    job->start();
}

void KSecretStoreKeychain::removeSecret(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    job->start();
}

void KSecretStoreKeychain::lookupSecret(const QString &key, QObject *context, LookupCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        const QKeychain::Error error = finished->error();
        if (error == QKeychain::NoError) {
            done(static_cast<QKeychain::ReadPasswordJob *>(finished)->textData(), false, QString());
        } else if (error == QKeychain::EntryNotFound) {
            // An entry that does not exist is an answer, not a failure: empty secret, failed flag
            // false, nothing logged.
            done(QString(), false, QString());
        } else {
            qCWarning(lcPlatform) << "keychain read failed:" << finished->errorString();
            done(QString(), true, finished->errorString());
        }
    });
    job->start();
}

void KSecretStoreKeychain::saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        if (finished->error()) {
            qCWarning(lcPlatform) << "keychain write failed:" << finished->errorString();
            done(false, finished->errorString());
        } else {
            done(true, QString());
        }
    });
    job->start();
}
