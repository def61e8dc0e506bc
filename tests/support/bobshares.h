#pragma once
#include "clientlauncher.h"
#include "serverlauncher.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class KUserAccepted;

// The two people of the whole-client share tests: Alice signed in in this test process
// (SignedInHere), Bob a whole client as a process who shares folders of a temporary tree.
// They are contacts on a stand-in server of their own.
class BobShares
{
public:
    ServerLauncher server;
    ClientLauncher clients{server};
    QTemporaryDir shared;
    qint64 bobId = 0;
    ClientProcess *bobClient = nullptr;

    // Makes both accounts, starts the server, starts Bob's client once defineFolders has
    // written his folders, and signs Alice in here. Empty when all of it went well, else
    // what failed, with the logs.
    QString start(const std::function<bool(ClientProcess &)> &defineFolders);
    // Signs Alice out and ends Bob's client; true once she is signed out.
    bool stop();

    QByteArray logs() { return clients.logs(); }
    // Bob as Alice's network holds him; null before she has him.
    KUserAccepted *bob() const;
    // The address of Bob's folders on the folders page.
    QString bobsFolders() const;
    // Bob's definition of shared/<name> (for all groups; more is XML placed inside
    // <sharedfolder>, a password say), where his client reads it at sign-in.
    bool defineFolder(const ClientProcess &client, const QString &name, const QString &more = QString()) const;
    // Writes bytes into shared/<relative>, making the folders on the way.
    bool writeShared(const QString &relative, const QByteArray &bytes) const;
};
