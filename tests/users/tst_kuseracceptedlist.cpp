/*
 * Drives a user's accepted-contact list through XML updates and network state changes, then checks
 * which contacts are dialled, which wait and in what order. Most tests install a factory that
 * records the id of a contact being dialled and returns a fake socket, whose fail() and succeed()
 * play the outcome. Two tests clear that factory and let scripted peers call in over loopback
 * instead. The fixture, the dial record, the socket factory and the timer intervals are shared
 * state, set up by init() and undone by cleanup() around each test. Where a timer would take
 * minutes, its handler is called directly.
 */
#include "fakesocket.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "users/kcontactmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "wirebytes.h"
#include "spin.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QtTest>

using namespace WireBytes;

namespace {

// The key here is the one scripted peers must present when they call in. There is no relay
// address, so the one test that needs a relayed user builds its own fixture.
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><gender>F</gender><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// A contact elsewhere, dialled at its public address.
QString contactXml(int id, const QString &privateIp = QString())
{
    return QStringLiteral("<accepteduser><id>%1</id><name>User%1</name><version>3.01.006</version><address>"
                          "<publicip>198.51.100.%1</publicip><privateip>%2</privateip><port>4000</port>"
                          "<key>key-%1</key></address></accepteduser>")
        .arg(id)
        .arg(privateIp);
}

} // namespace

class TestKUserAcceptedList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eightSearchingAtOnce();
    void queuedWhileOpeningDialledWhenOpened();
    void dialLaterTick_data();
    void dialLaterTick();
    void contactDeletedWhileSearching();
    void stillAliveOnlyOnEmptyQueues();
    void goodbyeWhenTheNetworkCloses();
    void timersRedialAndStopAtClose();
    void tunnelUpDialsRelayedContactsNow();
    void shareChangesAreRelayed();

private:
    // Null when the id is unknown, which the deletion test relies on.
    KUserAccepted *contact(int id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    // Looked up afresh on each call, so it stays right after a test replaces the fixture.
    KUserAcceptedList *list() const { return mFix->network()->users()->acceptedList(); }
    FakeSocket *socketOf(KUserAccepted *c) const
    {
        // Null when the contact has no connection or its socket is not a fake one. Tests that
        // dereference the result directly must first have had the contact dialled through the
        // factory.
        return c->connection() ? qobject_cast<FakeSocket *>(c->connection()->socket()) : nullptr;
    }
    // Ids come out in the order of the list's users, so last() is the latest contact let in as
    // long as contacts were added with rising ids.
    QList<int> searchingIds() const
    {
        QList<int> ids;
        for (KUserAccepted *c : list()->users())
            if (c->state() == StateSearching)
                ids.append(c->id());
        return ids;
    }
    // Adds ids first to first + count - 1: addContacts(10, 3) adds 10, 11 and 12. A count of zero
    // adds nobody.
    void addContacts(int first, int count)
    {
        for (int id = first; id < first + count; ++id)
            mFix->network()->updateObjectFromXml(mFix->element(contactXml(id)));
    }

    std::unique_ptr<UsersFixture> mFix;
    // Ids in the order the factory was asked for a socket. A redial appends the id again, so
    // repeats are meaningful.
    QList<int> mDialled;
};

void TestKUserAcceptedList::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mDialled.clear();
    // The factory captures this test object and is held in static state, so it has to be replaced
    // or cleared before the next test.
    KUserAccepted::setSocketFactory([this](KUserAccepted *c, bool) -> KSocket * {
        mDialled.append(c->id());
        return new FakeSocket;
    });
}

void TestKUserAcceptedList::cleanup()
{
    KUserAccepted::setSocketFactory(nullptr);
    // The intervals are static too. Without this reset, the 100 ms used by one test would carry
    // over to the tests after it.
    KUserAcceptedList::intervals() = KUserAcceptedList::TIntervals();
    mFix.reset();
    // Objects released with deleteLater() are deleted here rather than lingering into the next
    // test, since no event loop is running at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestKUserAcceptedList::eightSearchingAtOnce()
{
    mFix->network()->setState(KNetwork::Opened);
    addContacts(10, 20);
    // Of the 20 contacts, ids 10 to 17 take the eight places and the other 12 queue.
    QCOMPARE(list()->searchingCount(), 8);
    QCOMPARE(searchingIds(), (QList<int>{10, 11, 12, 13, 14, 15, 16, 17}));
    QCOMPARE(list()->dialQueue().size(), 12);
    QCOMPARE(socketOf(contact(10))->host, QStringLiteral("198.51.100.10"));
    QCOMPARE(socketOf(contact(10))->port, quint16(4000));

    // Each contact leaving Searching, whichever way, lets the next one in, in arrival order.
    socketOf(contact(10))->fail();
    // A failed dial ends with close reason 2 and moves the contact to the dial-later list, not
    // back to the dial queue.
    QCOMPARE(contact(10)->closeReason(), 2);
    QVERIFY(list()->dialLaterList().contains(contact(10)));
    QCOMPARE(searchingIds().last(), 18);
    socketOf(contact(11))->succeed();
    QCOMPARE(contact(11)->state(), StateConnecting);
    QCOMPARE(searchingIds().last(), 19);
    QCOMPARE(list()->searchingCount(), 8);
    // One rising pass is enough because a freed place goes to a higher id: failing 12 lets in 20,
    // and so on until failing 21 lets in 29. After that the places empty with nobody left to
    // follow.
    for (int id = 12; id < 30; ++id) {
        if (FakeSocket *s = socketOf(contact(id)); s && contact(id)->state() == StateSearching)
            s->fail();
        QVERIFY(list()->searchingCount() <= 8);
    }
    // Each id appears once, in arrival order, so failed contacts were not redialled while others
    // were still queued.
    QCOMPARE(mDialled, [] {
        QList<int> all;
        for (int id = 10; id < 30; ++id)
            all.append(id);
        return all;
    }());
    QCOMPARE(list()->searchingCount(), 0);
    QVERIFY(list()->dialQueue().isEmpty());
}

void TestKUserAcceptedList::queuedWhileOpeningDialledWhenOpened()
{
    mFix->network()->setState(KNetwork::Opening);
    addContacts(10, 3);
    QCOMPARE(list()->searchingCount(), 0);
    QCOMPARE(list()->dialQueue().size(), 3);
    QVERIFY(contact(10)->isQueued());
    QVERIFY(!list()->connectLaterTimer().isActive());

    mFix->network()->setState(KNetwork::Opened);
    QCOMPARE(searchingIds(), (QList<int>{10, 11, 12}));
    QVERIFY(!contact(10)->isQueued());
    QVERIFY(list()->connectLaterTimer().isActive());
    QCOMPARE(list()->connectLaterTimer().interval(), 60000);
    QVERIFY(list()->stillAliveTimer().isActive());
    QCOMPARE(list()->stillAliveTimer().interval(), 180000);

    // Once the network is closing, a contact leaving Searching lets nobody else in.
    addContacts(13, 8);
    // The three already searching plus 13 to 17 make eight, which leaves 18, 19 and 20 queued.
    QCOMPARE(list()->searchingCount(), 8);
    QCOMPARE(list()->dialQueue().size(), 3);
    mFix->network()->setState(KNetwork::Closing);
    // A copy taken before the failure, so that a dial made because of it would show up as a
    // difference.
    const QList<int> dialled = mDialled;
    socketOf(contact(10))->fail();
    QCOMPARE(list()->searchingCount(), 7);
    QCOMPARE(list()->dialQueue().size(), 3);
    QCOMPARE(mDialled, dialled);
}

void TestKUserAcceptedList::dialLaterTick_data()
{
    // The first column is how many contacts are added and failed. The other two split them after
    // the tick: with 10, eight are searching and two are queued.
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("searchingAfter");
    QTest::addColumn<int>("queuedAfter");
    QTest::newRow("nobody waits") << 0 << 0 << 0;
    QTest::newRow("three wait") << 3 << 3 << 0;
    QTest::newRow("more than eight wait") << 10 << 8 << 2;
}

void TestKUserAcceptedList::dialLaterTick()
{
    QFETCH(int, failed);
    QFETCH(int, searchingAfter);
    QFETCH(int, queuedAfter);

    mFix->network()->setState(KNetwork::Opened);
    addContacts(10, failed);
    // Fail every dial until all wait for the tick.
    while (list()->searchingCount() > 0) {
        // Failing a contact can let a queued one in, so the outer loop repeats until nobody is
        // searching.
        for (KUserAccepted *c : list()->users())
            if (c->state() == StateSearching)
                socketOf(c)->fail();
    }
    QCOMPARE(list()->dialLaterList().size(), failed);
    QCOMPARE(mDialled.size(), failed);

    // The timer's tick, without waiting a minute for it.
    list()->connectUsersToConnectLater();
    QCOMPARE(list()->searchingCount(), searchingAfter);
    QCOMPARE(list()->dialQueue().size(), queuedAfter);
    QVERIFY(list()->dialLaterList().isEmpty());
    // One dial each in the first round plus those redialled by the tick: for ten contacts, 10 + 8
    // = 18.
    QCOMPARE(mDialled.size(), failed + searchingAfter);
    for (KUserAccepted *c : list()->users())
        QCOMPARE(c->isQueued(), list()->dialQueue().contains(c));
}

void TestKUserAcceptedList::contactDeletedWhileSearching()
{
    mFix->network()->setState(KNetwork::Opened);
    // Ids 10 to 17 are searching and 18 is the one left in the queue.
    addContacts(10, 9);
    QCOMPARE(list()->dialQueue().size(), 1);
    QSignalSpy gone(list(), &KUserAcceptedList::userAboutToBeDeleted);
    mFix->network()->updateObjectFromXml(mFix->element(QStringLiteral("<usernotfound><id>10</id></usernotfound>")));
    QCOMPARE(gone.count(), 1);
    QVERIFY(!contact(10));
    // The deleted contact gives its place to 18, which keeps the count at eight and empties the
    // queue.
    QCOMPARE(list()->searchingCount(), 8);
    QCOMPARE(searchingIds().last(), 18);
    // A deleted contact must not be left waiting for a redial, as the list holds pointers.
    QVERIFY(list()->dialLaterList().isEmpty());
    QVERIFY(list()->dialQueue().isEmpty());
}

void TestKUserAcceptedList::stillAliveOnlyOnEmptyQueues()
{
    KUserAccepted::setSocketFactory(nullptr);
    PeerHandOver handOver(mFix->network(), QStringLiteral("alice-key"));
    // Both call from this computer.
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(10, QStringLiteral("127.0.0.1"))));
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(11, QStringLiteral("127.0.0.1"))));
    ScriptedPeer busy;
    ScriptedPeer idle;
    for (auto [peer, id] : {std::pair{&busy, 10}, std::pair{&idle, 11}}) {
        // The peers call in with the local user's key, and the id in the hello ties each call to
        // its contact.
        QVERIFY(peer->dial(handOver.port(), QStringLiteral("alice-key")));
        TPeerProfile p;
        p.id = id;
        p.privateIp = QStringLiteral("127.0.0.1");
        peer->send(ScriptedPeer::helloV3(p));
        QVERIFY(!peer->waitFor(258).isEmpty());
    }
    QCOMPARE(list()->connectedUsers().size(), 2);

    // Output waiting for the busy one when the tick comes.
    KCnxMsgOut gender(contact(10), contact(10)->version());
    KContactMessages::writeGender(gender, 1);
    contact(10)->send(&gender, 0);
    // The message stays queued until events are processed, so nothing may wait between send() and
    // sendStillAlive(), or the busy contact would no longer be busy.
    QCOMPARE(contact(10)->connection()->messagesToWrite(), 1);
    list()->sendStillAlive();

    QVERIFY(!idle.waitFor(263).isEmpty());
    // The still-alive message is the padded code 263 with nothing after it.
    QCOMPARE(idle.received().last().toHex(), padded(i16(263)).toHex());
    QVERIFY(!busy.waitFor(264).isEmpty());
    QCOMPARE(busy.countOf(263), 0);
}

void TestKUserAcceptedList::goodbyeWhenTheNetworkCloses()
{
    KUserAccepted::setSocketFactory(nullptr);
    PeerHandOver handOver(mFix->network(), QStringLiteral("alice-key"));
    // While the network is opening, contacts are queued and not dialled, so the peer's own call is
    // what makes the connection.
    mFix->network()->setState(KNetwork::Opening);
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(10, QStringLiteral("127.0.0.1"))));
    ScriptedPeer peer;
    QVERIFY(peer.dial(handOver.port(), QStringLiteral("alice-key")));
    TPeerProfile p;
    p.id = 10;
    p.privateIp = QStringLiteral("127.0.0.1");
    peer.send(ScriptedPeer::helloV3(p));
    QVERIFY(!peer.waitFor(258).isEmpty());
    KUserAccepted *c = contact(10);
    // Something queued ahead of the goodbye leaves first; the goodbye still goes out.
    peer.clearReceived();
    KCnxMsgOut before(c, c->version());
    KContactMessages::writeGender(before, 0);
    c->send(&before, 0);

    mFix->network()->setState(KNetwork::Closing);
    // The state changes at once, but the connection ends later, after the queued output has gone
    // out.
    QCOMPARE(c->state(), StateDisconnecting);
    QVERIFY(peer.waitForDisconnected());
    // Exactly two messages arrive, in order: the queued 264, then the goodbye 259.
    QCOMPARE(peer.received().size(), 2);
    QCOMPARE(ScriptedPeer::codeOf(peer.received().at(0)), qint16(264));
    QCOMPARE(peer.received().at(1).toHex(), padded(i16(259)).toHex());
    QTRY_COMPARE(c->state(), StateUnconnected);
    QCOMPARE(c->closeReason(), 0);
    // A contact closed by the network closing is not put up for redial, and its address is
    // emptied.
    QVERIFY(!c->isQueued());
    QVERIFY(c->address()->isEmpty());
}

void TestKUserAcceptedList::timersRedialAndStopAtClose()
{
    // Set before the network opens, because the timers are running from then on.
    KUserAcceptedList::intervals() = {100, 100};
    mFix->network()->setState(KNetwork::Opened);
    addContacts(10, 2);
    socketOf(contact(10))->fail();
    socketOf(contact(11))->succeed();
    QCOMPARE(mDialled, (QList<int>{10, 11}));
    QVERIFY(list()->dialLaterList().contains(contact(10)));

    // The connect-later timer's own tick dials the waiting contact again; nobody else.
    QTRY_COMPARE(mDialled, (QList<int>{10, 11, 10}));
    // The fake socket gives no outcome by itself, so the contact stays searching and later ticks
    // do not dial it again.
    QCOMPARE(contact(10)->state(), StateSearching);
    QVERIFY(list()->dialLaterList().isEmpty());

    // A second list of the same network outlives the user list at the close, so that
    // its timers can be seen stopping.
    KUserAcceptedList other(mFix->network());
    // The object lives on the stack, so no parent may be left to delete it.
    other.setParent(nullptr);
    QVERIFY(other.connectLaterTimer().isActive());
    QVERIFY(other.stillAliveTimer().isActive());
    mFix->network()->setState(KNetwork::Closing);
    // Closing alone leaves the timers running; they stop at Closed.
    QVERIFY(other.connectLaterTimer().isActive());
    mFix->network()->setState(KNetwork::Closed);
    QVERIFY(!other.connectLaterTimer().isActive());
    QVERIFY(!other.stillAliveTimer().isActive());
}

void TestKUserAcceptedList::tunnelUpDialsRelayedContactsNow()
{
    // A relay on loopback that accepts the tunnel when the test says so.
    QTcpServer relay;
    // No port is given, so the system picks a free one, which the next line passes on through the
    // settings.
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QSettings().setValue(QStringLiteral("Network/TunnelPort"), relay.serverPort());
    // A guard, because a failing check returns early and the setting would otherwise outlive the
    // test.
    const auto cleanupPort = qScopeGuard([] { QSettings().remove(QStringLiteral("Network/TunnelPort")); });
    // I am relayed myself, so relayed contacts are reachable.
    mFix = std::make_unique<UsersFixture>(
        QStringLiteral("<me><id>1</id><name>Alice</name><address><relayip>127.0.0.1</relayip>"
                       "<publicip>203.0.113.5</publicip><port>3728</port><key>alice-key</key></address></me>"),
        QString());
    // The factory below captures this local by reference, so nothing may dial through it once the
    // function has returned.
    QList<bool> relayedDials;
    KUserAccepted::setSocketFactory([&](KUserAccepted *c, bool relayed) -> KSocket * {
        mDialled.append(c->id());
        relayedDials.append(relayed);
        return new FakeSocket;
    });
    mFix->network()->setState(KNetwork::Opened);
    const QString relayed =
        QStringLiteral("<accepteduser><id>%1</id><name>R%1</name><address><relayip>10.0.0.2</relayip><port>4000</port>"
                       "<key>k</key></address></accepteduser>");
    // Contacts 20 and 22 have only a relay address, while 21 between them has a public one. This
    // shows that the relayed ones are picked out without disturbing list order.
    mFix->network()->updateObjectFromXml(mFix->element(relayed.arg(20)));
    addContacts(21, 1);
    mFix->network()->updateObjectFromXml(mFix->element(relayed.arg(22)));
    for (int id : {20, 21, 22})
        socketOf(contact(id))->fail();
    QCOMPARE(list()->dialLaterList(), (QList<KUserAccepted *>{contact(20), contact(21), contact(22)}));
    mDialled.clear();
    relayedDials.clear();

    // Connecting to the relay, not accepted yet: nothing moves.
    KNetworkTunnel *tunnel = mFix->network()->tunnel();
    QTRY_VERIFY(tunnel->isConnected());
    QCOMPARE(tunnel->state(), int(KNetworkTunnel::Connecting));
    // The slot is called by hand to show that a state change short of Accepted dials nobody, even
    // with the link to the relay already up.
    list()->on_mNetworkTunnel_stateChanged();
    QVERIFY(mDialled.isEmpty());
    QCOMPARE(list()->dialLaterList().size(), 3);

    QTcpSocket *link = relay.nextPendingConnection();
    QVERIFY(link);
    link->write(cat({u16(10), padded(u16(0xF008))}));
    QTRY_COMPARE(tunnel->state(), int(KNetworkTunnel::Accepted));
    // The relayed ones are dialled at once, in list order, through the relay; the one
    // reached directly waits for its tick.
    QCOMPARE(mDialled, (QList<int>{20, 22}));
    QCOMPARE(relayedDials, (QList<bool>{true, true}));
    QCOMPARE(socketOf(contact(20))->host, QStringLiteral("10.0.0.2"));
    QCOMPARE(list()->dialLaterList(), QList<KUserAccepted *>{contact(21)});
    QVERIFY(contact(21)->isQueued());
    QVERIFY(!contact(20)->isQueued());
    // Destroys the network while the relay and the locals captured by the factory still exist.
    mFix.reset();
}

void TestKUserAcceptedList::shareChangesAreRelayed()
{
    addContacts(50, 2);
    KUserAccepted *bob = contact(51);
    QVERIFY(bob && bob->share());
    QCOMPARE(bob->share()->user(), bob);
    QSignalSpy modified(list(), &KUserAcceptedList::userShareModified);
    QSignalSpy newFiles(list(), &KUserAcceptedList::userShareNewFileCountModified);

    // A folder joins the contact's root: told once, with the contact.
    auto *folder = new KSharedFolder(QStringLiteral("Music"), 3);
    // The file goes in before the folder joins the share, so a single modified signal covers both.
    folder->addChild(new KSharedFile(QStringLiteral("a.mp3"), 5));
    bob->share()->addChild(folder);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).value<KUserAccepted *>(), bob);
    QCOMPARE(newFiles.count(), 0);
    bob->share()->emit_newFileCountModified();
    QCOMPARE(newFiles.count(), 1);
    QCOMPARE(newFiles.at(0).at(0).value<KUserAccepted *>(), bob);
    // The other contact's tree is its own.
    contact(50)->share()->emit_modified();
    QCOMPARE(modified.count(), 2);
    QCOMPARE(modified.at(1).at(0).value<KUserAccepted *>(), contact(50));
}

// Runs the tests with a core application only, as nothing here needs a GUI. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKUserAcceptedList)
#include "tst_kuseracceptedlist.moc"
