/*
 * Builds signed-in KNetwork objects in memory: person() writes one user's XML, and signIn()
 * applies it inside a sign-in answer, then passes the contact's XML on as an update.
 */
#include "bench_contact.h"

#include "network/knetwork.h"

#include <QDomDocument>

namespace {

QDomElement element(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

} // namespace

// name and key go in unescaped, so they must already be valid XML text. A "%4" inside name would
// be filled by the later arg() calls.
QString BenchContact::person(const char *tag, int id, const QString &name, const QString &key, quint16 port)
{
    return QStringLiteral("<%1><id>%2</id><name>%3</name><version>3.01.006</version><address><publicip>203.0.113.5"
                          "</publicip><privateip>127.0.0.1</privateip><port>%4</port><key>%5</key></address></%1>")
        .arg(QLatin1String(tag))
        .arg(id)
        .arg(name)
        .arg(port)
        .arg(key);
}

std::unique_ptr<KNetwork> BenchContact::signIn(int myId, const QString &myName, const QString &myKey,
                                               const QString &contact)
{
    auto network = std::make_unique<KNetwork>();
    QDomDocument answer;
    // The sign-in answer goes first, so the network has its own user before the contact arrives.
    network->applyOpenAnswer(element(answer,
                                     QStringLiteral("<answer><meid>%1</meid><sid>s</sid>%2<groups/></answer>")
                                         .arg(myId)
                                         .arg(person("me", myId, myName, myKey, 3728))));
    QDomDocument other;
    network->updateObjectFromXml(element(other, contact));
    return network;
}
