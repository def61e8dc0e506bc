#include "srvcommands.h"

#include "srvsigninguard.h"

namespace {

QDomDocument newAnswer(QDomElement *status)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("answer"));
    doc.appendChild(root);
    *status = doc.createElement(QStringLiteral("status"));
    root.appendChild(*status);
    return doc;
}

} // namespace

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
    mOptions.signInGuard = std::make_shared<SrvSignInGuard>();
}

void SrvCommands::add(const QString &name, Handler handler)
{
    mHandlers.insert(name.toLower(), std::move(handler));
}

QByteArray SrvCommands::run(const QString &name, SrvStore &store, const SrvParams &params, const QHostAddress &peer) const
{
    QDomElement status;
    SrvContext context{store, params, peer, newAnswer(&status), mOptions};
    const Handler handler = mHandlers.value(name);
    const QString text = handler ? handler(context) : QStringLiteral("UNKNOWN_COMMAND");
    status.appendChild(context.answer.createTextNode(text));
    return context.answer.toByteArray(-1);
}

QByteArray SrvCommands::statusAnswer(const QString &status)
{
    QDomElement element;
    QDomDocument doc = newAnswer(&element);
    element.appendChild(doc.createTextNode(status));
    return doc.toByteArray(-1);
}
