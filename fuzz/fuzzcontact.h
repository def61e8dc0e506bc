#pragma once
// What the fuzz targets that need the logic share: a signed-in network in which I am
// Alice and Bob is my contact, made once per process (its messages to Bob go nowhere).
#include "testmainservices.h"
#include "network/knetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>

namespace FuzzContact {

// The tests' services, less the sounds they keep: a long run would pile them up.
class Services final : public TestMainServices
{
public:
    void playSound(const QString &) override { }
};

// Bob, once the program and the network exist; `connected` takes him as connected.
inline KUserAccepted *bob(const char *program, bool connected)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(program), nullptr};
    static QCoreApplication app(argc, argv);
    static Services services;
    static KNetwork network;
    static KUserAccepted *contact = [connected, program] {
        services.dataDir = QDir::tempPath() + QStringLiteral("/tl_") + QString::fromLatin1(program);
        services.net = &network;
        QDomDocument doc;
        doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>Alice</name></me>"
                                      "<groups/></answer>"));
        network.applyOpenAnswer(doc.documentElement());
        doc.setContent(QStringLiteral("<accepteduser><id>2</id><name>Bob</name></accepteduser>"));
        network.users()->updateUser(doc.documentElement());
        auto *user = qobject_cast<KUserAccepted *>(network.users()->userById(2));
        if (connected)
            user->setState(StateConnected, 0);
        return user;
    }();
    return contact;
}

} // namespace FuzzContact
