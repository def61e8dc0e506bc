/*
 * Sends logind one PowerOff message over the system bus; a failure to send ends in a log line
 * only.
 */
#include "platform/kpowerofflogind.h"

#include "core/klog.h"

#include <QDBusConnection>
#include <QDBusMessage>

void KPowerOffLogind::powerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCWarning(lcPlatform) << "power-off: no system bus";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << true;
    // send() only queues the message, so true does not tell whether logind agreed.
    if (!bus.send(call))
        qCWarning(lcPlatform) << "power-off: the request was not sent";
    else
        qCInfo(lcPlatform) << "power-off asked of logind";
}
