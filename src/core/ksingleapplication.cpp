/*
 * Settles the instance's server name at construction: a non-empty environment variable replaces
 * the id the caller passes, while an unset or empty one leaves that id in force.
 */
#include "core/ksingleapplication.h"

#include <QLocalServer>
#include <QLocalSocket>

KSingleApplication::KSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString override = qEnvironmentVariable("TESSALOOM_INSTANCE_ID");
    mServerName = override.isEmpty() ? id : override;
    Q_UNUSED(mServer);
}

KSingleApplication::~KSingleApplication() = default;

bool KSingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    Q_UNUSED(message);
    Q_UNUSED(timeoutMs);
    return false;
}

void KSingleApplication::onNewConnection() {}
