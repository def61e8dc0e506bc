/*
 * Builds each end of a two-process transfer and the waiting steps that tie them together. The
 * sharing process signs in as Alice, shares a folder and prints the port it listens on. The parent
 * reads that port, signs in as Bob with it, connects to Alice and browses to the item to download.
 * Both ends use the same ids and keys, so each one's contact matches the other's own identity.
 * Most waits run the event loop, because the connection and file reading advance there; readPort()
 * blocks on the child's output instead.
 */
#include "twopeers.h"

#include "network/knetwork.h"
#include "shares/kshareditem.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDomDocument>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// The caller supplies doc and keeps it in scope, so the document outlives the element taken from
// it.
QDomElement element(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

// Shared by both processes: a key is one side's own and the other side's record of its contact, so
// the two must stay equal.
const QString kAliceKey = QStringLiteral("alice-key");
const QString kBobKey = QStringLiteral("bob-key");

} // namespace

// Both %1 marks, the opening and closing tag, are filled by the first arg(). The texts go in
// unescaped and one after another, so name and key must be free of markup and of marks such as %4.
QString TwoPeers::person(const char *tag, int id, const QString &name, const QString &key, quint16 port)
{
    return QStringLiteral("<%1><id>%2</id><name>%3</name><version>3.01.006</version><address><publicip>203.0.113.5"
                          "</publicip><privateip>127.0.0.1</privateip><port>%4</port><key>%5</key></address></%1>")
        .arg(QLatin1String(tag))
        .arg(id)
        .arg(name)
        .arg(port)
        .arg(key);
}

// Signs in first, then delivers the contact as a later update. The id appears twice, in meid and
// in the "me" element, and both come from myId so that they agree.
std::unique_ptr<KNetwork> TwoPeers::signIn(int myId, const QString &myName, const QString &myKey,
                                           const QString &contact)
{
    auto network = std::make_unique<KNetwork>();
    QDomDocument answer;
    network->applyOpenAnswer(element(answer,
                                     QStringLiteral("<answer><meid>%1</meid><sid>s</sid>%2<groups/></answer>")
                                         .arg(myId)
                                         .arg(person("me", myId, myName, myKey, 3728))));
    QDomDocument other;
    network->updateObjectFromXml(element(other, contact));
    return network;
}

std::unique_ptr<KNetwork> TwoPeers::signInAlice()
{
    return signIn(AliceId, QStringLiteral("Alice"), kAliceKey,
                  person("accepteduser", BobId, QStringLiteral("Bob"), kBobKey, 3728));
}

// alicePort is the number that readPort() got from Alice's process; her port is not fixed.
std::unique_ptr<KNetwork> TwoPeers::signInBob(quint16 alicePort)
{
    return signIn(BobId, QStringLiteral("Bob"), kBobKey,
                  person("accepteduser", AliceId, QStringLiteral("Alice"), kAliceKey, alicePort));
}

// The condition is tested before the deadline, so one that already holds gives true even with ms
// at 0. Events are handled here, so done and anything it captures must stay valid throughout.
bool TwoPeers::waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    // Woken now and then to look again, asleep between events.
    QTimer wake;
    // WaitForMoreEvents sleeps until something arrives. Without this timer a quiet loop would
    // never wake to notice that the deadline has passed.
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

KSharedFolderMe *TwoPeers::shareFolder(KNetwork *network, const QString &name, const QString &root, int ms)
{
    QDomDocument xml;
    auto *folder =
        new KSharedFolderMe(element(xml,
                                    QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>"
                                                   "<forallgroups>1</forallgroups></sharedfolder>")
                                        .arg(name, root)));
    // Reading ends through the event loop. The folder joins my share only afterwards, so a contact
    // never lists it half read; on a timeout it has no parent yet and is deleted here.
    if (!waitFor([folder] { return !folder->isReading(); }, ms)) {
        delete folder;
        return nullptr;
    }
    network->users()->me()->share()->addChild(folder);
    return folder;
}

std::unique_ptr<PeerHandOver> TwoPeers::listenAndTell(KNetwork *network)
{
    auto handOver = std::make_unique<PeerHandOver>(network, kAliceKey);
    // Port 0 means that listening failed, so nothing is printed and the parent's readPort() gives
    // 0.
    if (handOver->port() == 0)
        return nullptr;
    std::printf("port %d\n", handOver->port());
    // Output to a pipe is buffered; unflushed, the line could stay in this process while the
    // parent waits for it.
    std::fflush(stdout);
    return handOver;
}

quint16 TwoPeers::readPort(QProcess &child, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!child.canReadLine()) {
        // A complete line is looked for first, so one printed just before the child ended still
        // counts. The wait is at least 1 ms, as the remaining time may reach 0 after the check.
        if (child.state() == QProcess::NotRunning || deadline.hasExpired()
            || !child.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return 0;
    }
    const QByteArray first = child.readLine().trimmed();
    // "port 40123" gives 40123: five characters are skipped. Any other first line, or text that is
    // no number, gives 0.
    return first.startsWith("port ") ? quint16(first.mid(5).toUInt()) : 0;
}

KUserAccepted *TwoPeers::connectToAlice(KNetwork *network, int ms)
{
    auto *alice = qobject_cast<KUserAccepted *>(network->users()->userById(AliceId));
    if (!alice)
        return nullptr;
    // Only starts the call; the connection is made while waitFor() runs events.
    alice->connectToUser();
    return waitFor([alice] { return alice->isConnected(); }, ms) ? alice : nullptr;
}

KSharedItem *TwoPeers::browse(const QString &remotePath, int ms)
{
    KUserShare::sendListRequest(QStringLiteral("\\\\Alice"), QString(), 0);
    // The result is not needed: after a timeout the lookup below gives null anyway.
    waitFor([&] { return KSharedItem::findByPath(remotePath) != nullptr; }, ms);
    return KSharedItem::findByPath(remotePath);
}

// Sees only items added from now on, so create it before starting the downloads.
TwoPeers::CompletedFiles::CompletedFiles(KNetworkTraffic *traffic, std::function<void(int)> each)
    : mEach(std::move(each))
{
    connect(traffic, &KNetworkTraffic::trafficItemAdded, this, &CompletedFiles::watch);
}

void TwoPeers::CompletedFiles::watch(KTrafficItem *item)
{
    if (!item->isDownloadFile())
        return;
    connect(item, &KTrafficItem::stateChanged, this, [this, item](KTrafficItem *, qint32 old) {
        // Counts only the step into Completed: a repeated signal with old already Completed is
        // skipped, but an item that leaves that state and completes again counts twice.
        if (!item->isCompleted() || old == KTrafficItem::Completed)
            return;
        ++mCount;
        if (mEach)
            mEach(mCount);
    });
}
