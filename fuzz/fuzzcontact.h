#pragma once
// What the fuzz targets that need the logic share: a signed-in network in which I am
// Alice and Bob is my contact, made once per process (its messages to Bob go nowhere).
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>

namespace FuzzContact {

class Services final : public KMainServices
{
public:
    explicit Services(const QString &dataFolder)
        : mData(dataFolder)
    { }
    QString dataLocation() const override { return QDir::tempPath() + QLatin1Char('/') + mData; }
    QString kernelDirectory() const override { return QString(); }
    QString branding() const override { return QString(); }
    void setBranding(const QString &) override { }
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return nullptr; }
    KServerCommandList *commandList() const override { return nullptr; }
    KNetwork *network() const override { return net; }
    bool isPresent() const override { return true; }
    KNetwork *net = nullptr;

private:
    QString mData;
};

// Bob, once the program and the network exist; `connected` takes him as connected.
inline KUserAccepted *bob(const char *program, bool connected)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(program), nullptr};
    static QCoreApplication app(argc, argv);
    static Services services(QStringLiteral("tl_") + QString::fromLatin1(program));
    static KNetwork network;
    static KUserAccepted *contact = [connected] {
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
