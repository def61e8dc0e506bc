/*
 * Rebuilds the shared ending of a command body from the running client's own version, language and
 * branding, so a test can compare just the parameters before it.
 */
#include "commandbodies.h"

#include "core/ktranslator.h"
#include "core/kmainservices.h"
#include "scriptedhttpserver.h"

#include <QCoreApplication>

QByteArray commandTail(const QByteArray &sid)
{
    KMainServices *app = KMainServices::instance();
    // Only the branding is percent-encoded here; sid is appended exactly as given.
    return "&ver=" + QCoreApplication::applicationVersion().toUtf8()
        + "&lg=" + app->translator()->languageCode().toUtf8()
        + "&branding=" + app->branding().toUtf8().toPercentEncoding() + "&sid=" + sid;
}

QByteArray lastCommandBody(const ScriptedHttpServer &server, const QByteArray &sid)
{
    if (server.requests().isEmpty())
        return QByteArray();
    QByteArray body = server.requests().last().body;
    const QByteArray tail = commandTail(sid);
    if (!body.endsWith(tail))
        return "(no common tail) " + body;
    body.chop(tail.size());
    return body;
}
