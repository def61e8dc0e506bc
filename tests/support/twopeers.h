#pragma once
#include "peerhandover.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class KNetwork;
class KNetworkTraffic;
class KSharedFolderMe;
class KSharedItem;
class KTrafficItem;
class KUserAccepted;
class QProcess;

// Two signed-in networks in two processes that reach each other over loopback, with real
// connections, frames and cipher, as the transfer tests and benchmarks set them up: Alice
// shares and listens, Bob calls her and downloads. Each side's sign-in answer and its one
// contact are written as the central server sends them; no server runs.
namespace TwoPeers {

constexpr int AliceId = 1;
constexpr int BobId = 2;

// A "me" or "accepteduser" element of version 3.01.006, public address 203.0.113.5 (shared
// by both sides, so the private loopback address is dialled), at that port with that key.
QString person(const char *tag, int id, const QString &name, const QString &key, quint16 port);
// A signed-in network of its own, with contact (a person element) as its one contact.
std::unique_ptr<KNetwork> signIn(int myId, const QString &myName, const QString &myKey, const QString &contact);

// Alice, with Bob as her contact (he calls her: his port is never dialled).
std::unique_ptr<KNetwork> signInAlice();
// Bob, with Alice as his contact at her listening port.
std::unique_ptr<KNetwork> signInBob(quint16 alicePort);

// Runs the event loop until done() holds; false when ms milliseconds pass first.
bool waitFor(const std::function<bool()> &done, int ms);

// root shared among my folders under name, for every group, once its files are read
// (within ms); null when the read did not end in time.
KSharedFolderMe *shareFolder(KNetwork *network, const QString &name, const QString &root, int ms);

// Alice's listening port on loopback, each caller handed to the contact its greeting
// names; its number printed as "port N" on standard output, for the parent process.
std::unique_ptr<PeerHandOver> listenAndTell(KNetwork *network);
// The parent's side: the number of the child's first line "port N" (within ms), 0 when
// none came.
quint16 readPort(QProcess &child, int ms);

// Bob calls Alice; she, once connected within ms, or null.
KUserAccepted *connectToAlice(KNetwork *network, int ms);
// Alice's shares listed, as the user browses them, then the item at remotePath ("\\Alice\..."),
// or null when it did not come within ms.
KSharedItem *browse(const QString &remotePath, int ms);

// The file downloads of a manager that complete, counted as they do: each(n) is told the
// count after each one.
class CompletedFiles : public QObject
{
public:
    CompletedFiles(KNetworkTraffic *traffic, std::function<void(int)> each = {});
    int count() const { return mCount; }

private:
    void watch(KTrafficItem *item);

    std::function<void(int)> mEach;
    int mCount = 0;
};

} // namespace TwoPeers
