#include "srvcommands.h"
#include "srvstore.h"

#include <QDateTime>
#include <QSet>

namespace {

constexpr int maxRecipients = 1000;
constexpr int maxTextBytes = 100000;
constexpr int maxHeldPerRecipient = 1000;
// One sender's share of them, so that one contact cannot fill the rest out.
constexpr int maxHeldPerSender = maxHeldPerRecipient / 10;
// What one answer carries of the held messages; the rest follow on later answers.
constexpr qint64 maxHeldAnswerBytes = 4 * 1024 * 1024;

// "sendchatmessage": ids[i], html, text. Held for each of the caller's contacts named; a
// user who is not one gets an "objecterror" and the others are served. A recipient who is
// signed in hears of the sender through the admin channel.
QString sendChatMessage(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const QStringList ids = c.params.list(QStringLiteral("ids"));
    const QString html = c.params.value(QStringLiteral("html"));
    const QString text = c.params.value(QStringLiteral("text"));
    if (ids.isEmpty() || ids.size() > maxRecipients || html.toUtf8().size() > maxTextBytes
        || text.toUtf8().size() > maxTextBytes)
        return QStringLiteral("INVALID_PARAMETERS");
    // That text is the server's own notice of an accepted invitation, never a user's.
    if (text.startsWith(QLatin1String(srvInvitationAcceptedMarker)))
        return QStringLiteral("INVALID_PARAMETERS");
    const qint64 me = session.user;
    QSet<qint64> done;
    for (const QString &idText : ids) {
        bool ok = false;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok || done.contains(id))
            continue;
        done.insert(id);
        if (id == me || !c.store.isContact(me, id)) {
            srvObjectError(c, QStringLiteral("USER"), id, QStringLiteral("NOT_ALLOWED"));
            continue;
        }
        if (c.store.heldCount(id) >= maxHeldPerRecipient || c.store.heldCount(id, me) >= maxHeldPerSender) {
            srvObjectError(c, QStringLiteral("USER"), id, QStringLiteral("LIMIT_REACHED"));
            continue;
        }
        if (c.store.holdChatMessage(id, me, text, html) == 0)
            return QStringLiteral("DOES_NOT_RESPOND");
        srvTellUser(c, id, me);
    }
    return QStringLiteral("OK");
}

} // namespace

void srvAddHeldChatMessages(SrvContext &c, QDomElement parent, qint64 me, qint64 afterId)
{
    qint64 bytes = 0;
    for (const TSrvChatMessage &m : c.store.heldFor(me, afterId)) {
        // At least one goes, however large.
        const qint64 size = m.text.toUtf8().size() + m.html.toUtf8().size() + 200;
        if (bytes > 0 && bytes + size > maxHeldAnswerBytes)
            break;
        bytes += size;
        QDomElement e = srvChild(c.answer, parent, QStringLiteral("chatmessage"));
        srvChild(c.answer, e, QStringLiteral("id"), QString::number(m.id));
        srvChild(c.answer, e, QStringLiteral("senderid"), QString::number(m.sender));
        srvChild(c.answer, e, QStringLiteral("creationdate"),
                 QDateTime::fromSecsSinceEpoch(m.created, Qt::UTC).toString(Qt::ISODate));
        srvChild(c.answer, e, QStringLiteral("text"), m.text);
        srvChild(c.answer, e, QStringLiteral("html"), m.html);
    }
}

void registerChatCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("sendchatmessage"), sendChatMessage);
}
