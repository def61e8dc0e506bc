/*
 * Turns a command name and its parameters into the bytes of an XML answer. The constructor fills
 * the handler table through the register functions; run looks a handler up, lets it append
 * elements through the context and puts the text it returns into the status element. The guards in
 * the options outlive a single run, so what they hold carries over between requests.
 */
#include "srvcommands.h"

#include "srvadminnotice.h"
#include "srvpassguard.h"
#include "srvsigninguard.h"

#include <QDateTime>

namespace {

// Written as bytes in front of the document: as a node, every answer paid for parsing
// its encoding back out of it.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

QByteArray serialize(const QDomDocument &doc)
{
    // An indent of -1 makes Qt add no whitespace between the elements.
    return kDeclaration + doc.toByteArray(-1);
}

// A QDomElement is a handle on a shared node, so text appended through status later shows up in
// the returned document.
QDomDocument newAnswer(QDomElement *status)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("answer"));
    doc.appendChild(root);
    *status = doc.createElement(QStringLiteral("status"));
    root.appendChild(*status);
    return doc;
}

} // namespace

QDomElement srvChild(QDomDocument &doc, QDomElement parent, const QString &tag, const QString &text)
{
    QDomElement element = doc.createElement(tag);
    if (!text.isEmpty())
        element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
    return element;
}

QString srvDay(qint64 seconds)
{
    // 86399 gives 1970-01-01 and 86400 gives 1970-01-02, whatever the machine's time zone.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().toString(Qt::ISODate);
}

QDomElement SrvContext::add(const QString &tag, const QString &text)
{
    QDomElement element = answer.createElement(tag);
    if (!text.isEmpty())
        element.appendChild(answer.createTextNode(text));
    answer.documentElement().appendChild(element);
    return element;
}

SrvCommands::SrvCommands()
{
    registerAccountCommands(*this);
    registerObjectCommands(*this);
    registerContactCommands(*this);
    registerInvitationCommands(*this);
    registerGroupCommands(*this);
    registerAccountMailCommands(*this);
    registerAvatarCommands(*this);
    registerDetailsCommands(*this);
    registerChatCommands(*this);
    mOptions.signInGuard = std::make_shared<SrvSignInGuard>();
    mOptions.passGuard = std::make_shared<SrvPassGuard>();
    mOptions.adminNotice = &SrvAdminNotice::send;
}

void SrvCommands::add(const QString &name, Handler handler)
{
    // A second handler under the same name replaces the first.
    mHandlers.insert(name.toLower(), std::move(handler));
}

QByteArray SrvCommands::run(const QString &name, SrvStore &store, const SrvParams &params,
                            const QHostAddress &peer) const
{
    QDomElement status;
    SrvContext context{store, params, peer, newAnswer(&status), mOptions};
    // The name is looked up as given, so callers must pass it in lower case; an unknown one yields
    // an empty function.
    const Handler handler = mHandlers.value(name);
    const QString text = handler ? handler(context) : QStringLiteral("UNKNOWN_COMMAND");
    // Elements the handler appended before returning an error status stay in the answer.
    status.appendChild(context.answer.createTextNode(text));
    return serialize(context.answer);
}

QByteArray SrvCommands::statusAnswer(const QString &status)
{
    QDomElement element;
    QDomDocument doc = newAnswer(&element);
    element.appendChild(doc.createTextNode(status));
    return serialize(doc);
}
