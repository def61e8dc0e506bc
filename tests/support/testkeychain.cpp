/*
 * Starts the save and turns the event loop until the callback has filled the locals it captures by
 * reference; without an answer the result stays false and why says so.
 */
#include "testkeychain.h"

#include "platform/keychain/ksecretstorekeychain.h"

#include "spin.h"

bool saveSecretInKeychain(const QString &name, const QString &password, QObject *context, QString *why)
{
    KSecretStoreKeychain keychain;
    bool done = false;
    bool saved = false;
    keychain.saveSecret(name, password, context, [&](bool kept, const QString &reason) {
        done = true;
        saved = kept;
        *why = reason;
    });
    if (!TestWait::spin([&] { return done; }, TestWait::ceiling()))
        *why = QStringLiteral("the keychain did not answer");
    return saved;
}
