/*
 * Picks the store for the program's secrets: a replacement while one lives, else a system store
 * made on first need and kept. The default lookupSecret() and saveSecret() build on the plain read
 * and write, which carry no failure, and so report success.
 */
#include "platform/ksecretstore.h"

#include "platform/kprogramlibrary.h"
#include "platform/ksecretstoreunavailable.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
QPointer<KSecretStore> sReplacement;
KSecretStore::Maker sMaker = nullptr;

std::unique_ptr<KSecretStore> makeSystemStore()
{
    // sMaker is passed by reference, because loading the library can set it through
    // setSystemMaker() during this very call.
    if (const KSecretStore::Maker maker = programLibraryMaker(QStringLiteral("tl_keychain"), sMaker))
        return std::unique_ptr<KSecretStore>(maker());
    return std::make_unique<KSecretStoreUnavailable>();
}
} // namespace

KSecretStore *KSecretStore::instance()
{
    if (sReplacement)
        return sReplacement;
    static const std::unique_ptr<KSecretStore> system = makeSystemStore();
    return system.get();
}

void KSecretStore::setInstance(KSecretStore *store)
{
    sReplacement = store;
}

void KSecretStore::setSystemMaker(Maker maker)
{
    sMaker = maker;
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
