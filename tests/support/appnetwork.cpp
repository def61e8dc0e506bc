/*
 * Reaches the current network's users and groups by id, and opens that network from an XML answer
 * handed straight to it. The lookups all go through network(), and only signIn() checks it for
 * null, so the others need the application to exist first.
 */
#include "appnetwork.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "scriptedhttpserver.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QDomDocument>
#include <QList>
#include <QSettings>

namespace AppNetwork {

KNetwork *network()
{
    return KMainServices::currentNetwork();
}

KUser *user(int id)
{
    return network()->users()->userById(id);
}

KGroup *group(int id)
{
    return network()->groups()->groupById(id);
}

KUserAccepted *contact(int id)
{
    return static_cast<KUserAccepted *>(user(id));
}

QDomElement parse(const QString &xml)
{
    static QList<QDomDocument> keep;
    QDomDocument doc;
    doc.setContent(xml);
    keep.append(doc);
    return doc.documentElement();
}

bool signIn(ScriptedHttpServer &server, const QString &answerXml)
{
    if (!network() || !server.listen())
        return false;
    // The address and the default answer are in place before the state turns to Opened, so
    // commands that follow already have both.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), server.url());
    server.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    network()->applyOpenAnswer(parse(answerXml));
    network()->setState(KNetwork::Opened, 0);
    return true;
}

} // namespace AppNetwork
