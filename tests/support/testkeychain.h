#pragma once
#include <QString>

class QObject;

// Saves a password the way the sign-in dialog does, into the keyring of this test's
// session, and waits (at most 30 s) for the keychain's answer; why says what went wrong.
bool saveSecretInKeychain(const QString &name, const QString &password, QObject *context, QString *why);
