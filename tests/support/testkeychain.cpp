#include "testkeychain.h"

#include "platform/keychain/ksecretstorekeychain.h"

#include <QDeadlineTimer>
#include <QTest>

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
    QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(20);
    if (!done)
        *why = QStringLiteral("the keychain did not answer");
    return saved;
}
