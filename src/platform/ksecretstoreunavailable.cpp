/*
 * Answers as a store that failed: reads give an empty text, lookups and saves report the failure
 * with why(), and writes and removals keep nothing. Callbacks go through a zero timer, so they run
 * from the event loop after the call has returned, and are dropped if context is destroyed first.
 */
#include "platform/ksecretstoreunavailable.h"

#include "core/klog.h"

#include <QTimer>

QString KSecretStoreUnavailable::why()
{
    return tr("The system keychain could not be reached: its library is missing.");
}

void KSecretStoreUnavailable::readSecret(const QString &, QObject *context, ReadCallback done)
{
    qCWarning(lcPlatform) << "keychain read failed:" << why();
    QTimer::singleShot(0, context, [done] { done(QString()); });
}

void KSecretStoreUnavailable::writeSecret(const QString &, const QString &)
{
    qCWarning(lcPlatform) << "keychain write failed:" << why();
}

void KSecretStoreUnavailable::removeSecret(const QString &) { }

void KSecretStoreUnavailable::lookupSecret(const QString &, QObject *context, LookupCallback done)
{
    qCWarning(lcPlatform) << "keychain read failed:" << why();
    QTimer::singleShot(0, context, [done] { done(QString(), true, why()); });
}

void KSecretStoreUnavailable::saveSecret(const QString &, const QString &, QObject *context, SaveCallback done)
{
    qCWarning(lcPlatform) << "keychain write failed:" << why();
    QTimer::singleShot(0, context, [done] { done(false, why()); });
}
