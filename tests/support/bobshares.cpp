#include "bobshares.h"

#include "appnetwork.h"
#include "network/knetwork.h"
#include "signedinhere.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString BobShares::start(const std::function<bool(ClientProcess &)> &defineFolders)
{
    if (!shared.isValid())
        return QStringLiteral("no temporary folder for the shares");
    if (server.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) <= 0)
        return QStringLiteral("alice's account was not made");
    bobId = server.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
    if (bobId <= 0)
        return QStringLiteral("bob's account was not made");
    if (!server.befriend(QStringLiteral("alice"), QStringLiteral("bob")) || !server.start())
        return QStringLiteral("the stand-in server did not start: ") + QString::fromUtf8(logs());
    QString why;
    // The callback runs once the client's settings are written but before its process exists.
    // bobId is already set by then, so defineFolder() can be called from it.
    bobClient = clients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why, defineFolders);
    if (!bobClient)
        return why;
    SignedInHere::useServer(server);
    if (bobClient->waitSignedIn() != "OK")
        return QStringLiteral("bob did not sign in: ") + QString::fromUtf8(logs());
    if (!SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")))
        return QStringLiteral("alice did not sign in: ") + QString::fromUtf8(logs());
    if (!bob())
        return QStringLiteral("alice has no contact bob");
    return QString();
}

bool BobShares::stop()
{
    // Alice is closed while Bob's client still runs, and his client is ended whether or not that
    // worked. killAll() destroys the client with its log, so bobClient is not to be used
    // afterwards and logs() has only the server's part left.
    const bool closed = SignedInHere::close();
    clients.killAll();
    return closed;
}

KUserAccepted *BobShares::bob() const
{
    KNetwork *network = AppNetwork::network();
    return network && network->users() ? qobject_cast<KUserAccepted *>(network->users()->userById(int(bobId)))
                                       : nullptr;
}

QString BobShares::bobsFolders() const
{
    return QStringLiteral("folders://?/?/%1:bob").arg(bobId);
}

bool BobShares::defineFolder(const ClientProcess &client, const QString &name, const QString &more) const
{
    // This is the XDG_DATA_HOME that environment() gives a client with folders of its own, so it
    // does not fit one started with inMyFolders.
    const QString definitions =
        client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(bobId);
    const QString source = shared.path() + u'/' + name;
    // The name and path are escaped because they become XML text, while more goes in as it is and
    // must be well-formed. Passing all three to one arg() call keeps a "%1" inside a name from
    // being replaced in turn.
    const QByteArray text = QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>"
                                           "%3<forallgroups>1</forallgroups></sharedfolder>")
                                .arg(name.toHtmlEscaped(), source.toHtmlEscaped(), more)
                                .toUtf8();
    QFile definition(definitions + u'/' + name + QStringLiteral(".xml"));
    // Both folders are made before the file is opened, as open() does not create them. Comparing
    // the count written makes a short write a failure too.
    return QDir().mkpath(definitions) && QDir().mkpath(source) && definition.open(QIODevice::WriteOnly)
        && definition.write(text) == text.size();
}

bool BobShares::writeShared(const QString &relative, const QByteArray &bytes) const
{
    const QString path = shared.path() + u'/' + relative;
    // A failure here shows up as a failed open() below. For "docs/a.txt" it makes the docs folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
