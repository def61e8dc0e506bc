/*
 * Signs Alice in, lets two scripted contacts connect to her over loopback sockets and compares,
 * byte for byte, what they receive when her status, text or profile changes. init() gives a test
 * empty settings and a new sign-in; connectContacts() then brings Bob and Carol online, and
 * takeReceived() collects what they got since the last call. Presence is switched through
 * TestMainApp, which main() has to create before the tests run. Bob and Carol differ in their
 * version, so one change can give two different messages, or a message for one of them alone.
 */
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "testmainapp.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QGuiApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace WireBytes;

namespace {

// Must agree with the version text in kBob, as kOlder must with the one in kCarol;
// connectContacts() checks both. "3.01.006" is 3 * 65536 + 256 + 6, which is 196870.
constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
constexpr int kOlder = 0x21A;

// The rows of changesReachContactsByVersion build on this gender: setting male is a change,
// setting female is not. The key is the one the hand-over is given and the contacts dial with.
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><gender>F</gender><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob calls from 127.0.0.1, Carol from 127.0.0.2; Bob runs this version, Carol an older one.
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>5000</port><key>bob-key</key></address></accepteduser>");
const QString kCarol = QStringLiteral(
    "<accepteduser><id>3</id><name>Carol</name><version>2.1A</version><address><publicip>198.51.100.7</publicip>"
    "<privateip>127.0.0.2</privateip><port>5000</port><key>carol-key</key></address></accepteduser>");

// The first message of a contact after dialling. Just the id and version are filled in; the other
// fields of the profile keep their defaults.
QByteArray hello(qint32 id, qint32 version)
{
    TPeerProfile p;
    p.id = id;
    p.clientVersion = version;
    return ScriptedPeer::helloV3(p);
}

using TBodies = QList<QByteArray>;

} // namespace

// The signed-in user's presence: the stored status, idleness, and what every connected
// contact is told, in the layout of its version.
class tst_KUserMe : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idleAwayAndBack_data();
    void idleAwayAndBack();
    void chosenStatusOutlivesTheSignIn_data();
    void chosenStatusOutlivesTheSignIn();
    void changesReachContactsByVersion_data();
    void changesReachContactsByVersion();
    void subTitleNamesTheStatus();

private:
    // Looked up at each call, because signIn() replaces the whole fixture and a pointer kept
    // across it would dangle.
    KUserMe *me() const { return mFix->network()->users()->me(); }
    void signIn();
    bool connectContacts();
    // Every message each contact got before a marker sent now; clears what was received.
    bool takeReceived(TBodies *bob, TBodies *carol);
    // The idle check says the user went away, or is back.
    static void goAway();
    static void comeBack();
    static bool isPresent();

    // The fixture is declared first and so destroyed last: the hand-over is built on its network.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<ScriptedPeer> mCarol;
};

// Clearing the settings keeps a status stored by an earlier test from being restored here. It must
// come before signIn(), as must the return to the computer.
void tst_KUserMe::init()
{
    QSettings().clear();
    // The user is at the computer when the test begins.
    comeBack();
    QVERIFY(isPresent());
    signIn();
}

void tst_KUserMe::cleanup()
{
    // Takes things down in the reverse order of their making: the contacts, then the hand-over
    // they are connected to, then the network it was built on. On the first call all pointers are
    // empty and reset() does nothing.
    mBob.reset();
    mCarol.reset();
    mHandOver.reset();
    mFix.reset();
    // Objects released with deleteLater() would otherwise wait for an event loop and could still
    // be around at the next sign-in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Signs in for the first time or again. It leaves the settings as they are, which is how
// chosenStatusOutlivesTheSignIn() tests that a status is kept.
void tst_KUserMe::signIn()
{
    cleanup();
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
}

// Returns false at the first thing that goes wrong, since QVERIFY can't be used in a function that
// returns a value. Callers wrap the call in QVERIFY instead.
bool tst_KUserMe::connectContacts()
{
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    mBob = std::make_unique<ScriptedPeer>();
    mCarol = std::make_unique<ScriptedPeer>();
    if (!mBob->dial(mHandOver->port(), QStringLiteral("alice-key")))
        return false;
    mBob->send(hello(2, kV3));
    if (!mCarol->dial(mHandOver->port(), QStringLiteral("alice-key"), 5000, QStringLiteral("127.0.0.2")))
        return false;
    mCarol->send(hello(3, kOlder));
    // Both contacts must have had an answer before the list is asked whether they are connected.
    if (mBob->waitFor(258).isEmpty() || mCarol->waitFor(258).isEmpty())
        return false;
    // As Bob (of this version) connects, my copy of his blog asks him for its summary.
    if (mBob->waitFor(2059).isEmpty())
        return false;
    KUserList *users = mFix->network()->users();
    auto *bob = qobject_cast<KUserAccepted *>(users->userById(2));
    auto *carol = qobject_cast<KUserAccepted *>(users->userById(3));
    if (!bob || !carol || !bob->isConnected() || !carol->isConnected())
        return false;
    // The layout of later messages depends on these versions, so a wrong one would show up as a
    // puzzling difference in bytes much later.
    if (bob->version() != kV3 || carol->version() != kOlder)
        return false;
    // Drops what was exchanged while connecting, so the first takeReceived() starts with the
    // test's own messages.
    mBob->clearReceived();
    mCarol->clearReceived();
    return true;
}

bool tst_KUserMe::takeReceived(TBodies *bob, TBodies *carol)
{
    // The refresh request goes to every contact whatever its version, and after
    // everything sent before it.
    me()->sendRefreshRequest();
    const QList<std::pair<ScriptedPeer *, TBodies *>> peers{{mBob.get(), bob}, {mCarol.get(), carol}};
    for (const auto &[peer, out] : peers) {
        if (peer->waitFor(262).isEmpty())
            return false;
        out->clear();
        // What comes before the marker was sent before it, so an empty result means that nothing
        // was sent, with no need to wait for a timeout.
        for (const QByteArray &body : peer->received()) {
            if (ScriptedPeer::codeOf(body) == 262)
                break;
            out->append(body);
        }
        // Also drops the marker itself; if it stayed, the next call would find it at once and stop
        // too early.
        peer->clearReceived();
    }
    return true;
}

void tst_KUserMe::goAway()
{
    TestMainApp::instance()->setPresent(false);
}

void tst_KUserMe::comeBack()
{
    TestMainApp::instance()->setPresent(true);
}

bool tst_KUserMe::isPresent()
{
    return TestMainApp::instance()->isPresent();
}

void tst_KUserMe::idleAwayAndBack_data()
{
    QTest::addColumn<int>("chosen"); // -1: nothing chosen in the status menu
    QTest::addColumn<int>("whileIdle");
    QTest::addColumn<int>("whenBack");
    QTest::addColumn<TBodies>("bobIdle");
    QTest::addColumn<TBodies>("carolIdle");
    QTest::addColumn<TBodies>("bobBack");
    QTest::addColumn<TBodies>("carolBack");

    // Contacts of this version get the status itself; older ones availability and a 0.
    QTest::newRow("available") << -1 << 2 << 0 << TBodies{padded(cat({i16(260), i32(2)}))}
                               << TBodies{padded(cat({i16(260), i32(0), i32(0)}))}
                               << TBodies{padded(cat({i16(260), i32(0)}))}
                               << TBodies{padded(cat({i16(260), i32(1), i32(0)}))};
    // A status chosen by hand is stronger than idleness: going away and coming back changes
    // nothing, so neither contact is told anything.
    QTest::newRow("busy by hand") << 1 << 1 << 1 << TBodies{} << TBodies{} << TBodies{} << TBodies{};
    QTest::newRow("away by hand") << 2 << 2 << 2 << TBodies{} << TBodies{} << TBodies{} << TBodies{};
    // Available chosen in the menu is no different from never having chosen.
    QTest::newRow("available by hand") << 0 << 2 << 0 << TBodies{padded(cat({i16(260), i32(2)}))}
                                       << TBodies{padded(cat({i16(260), i32(0), i32(0)}))}
                                       << TBodies{padded(cat({i16(260), i32(0)}))}
                                       << TBodies{padded(cat({i16(260), i32(1), i32(0)}))};
}

void tst_KUserMe::idleAwayAndBack()
{
    QFETCH(int, chosen);
    QFETCH(int, whileIdle);
    QFETCH(int, whenBack);
    QFETCH(TBodies, bobIdle);
    QFETCH(TBodies, carolIdle);
    QFETCH(TBodies, bobBack);
    QFETCH(TBodies, carolBack);

    QVERIFY(connectContacts());
    QSettings *settings = mFix->network()->settings();
    TBodies bob, carol;
    if (chosen >= 0) {
        if (chosen == 0) {
            // The status is 0 from the start, and choosing 0 again would be no change. Going
            // through 1 makes the choice of 0 a real one.
            me()->setStatusByUser(1);
            me()->setStatusByUser(0);
        } else {
            me()->setStatusByUser(chosen);
        }
        QCOMPARE(settings->value(QStringLiteral("Status")), QVariant(chosen));
        // Takes away the messages caused by the choice, so the comparisons below see those of
        // going idle alone.
        QVERIFY(takeReceived(&bob, &carol));
    }

    QCOMPARE(me()->status(), chosen > 0 ? chosen : 0);
    goAway();
    QVERIFY(!isPresent());
    QCOMPARE(me()->status(), whileIdle);
    QVERIFY(takeReceived(&bob, &carol));
    QCOMPARE(bob, bobIdle);
    QCOMPARE(carol, carolIdle);
    // Away by idleness is not a choice: nothing is kept for the next sign-in.
    if (chosen <= 0)
        QVERIFY(!settings->contains(QStringLiteral("Status")));

    comeBack();
    QVERIFY(isPresent());
    QCOMPARE(me()->status(), whenBack);
    QVERIFY(takeReceived(&bob, &carol));
    QCOMPARE(bob, bobBack);
    QCOMPARE(carol, carolBack);
    if (chosen > 0)
        QCOMPARE(settings->value(QStringLiteral("Status")), QVariant(chosen));
}

void tst_KUserMe::chosenStatusOutlivesTheSignIn_data()
{
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<int>("restored");
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<int>("afterIdleAndBack");

    QTest::newRow("nothing chosen") << QList<int>{} << 0 << false << 0;
    QTest::newRow("busy") << QList<int>{1} << 1 << true << 1;
    QTest::newRow("away") << QList<int>{2} << 2 << true << 2;
    // Choosing available ends the choice by hand, so after the next sign-in idleness turns the
    // status to away again.
    QTest::newRow("busy, then available") << QList<int>{1, 0} << 0 << false << 0;
}

void tst_KUserMe::chosenStatusOutlivesTheSignIn()
{
    QFETCH(QList<int>, chosen);
    QFETCH(int, restored);
    QFETCH(bool, byHand);
    QFETCH(int, afterIdleAndBack);

    for (int status : chosen)
        me()->setStatusByUser(status);
    // A new sign-in with the same settings; the status must come from there, as the KUserMe that
    // was given it is gone.
    signIn();
    QCOMPARE(me()->status(), restored);
    QCOMPARE(me()->isStatusByHand(), byHand);

    goAway();
    QVERIFY(!isPresent());
    // Idleness replaces available alone: a restored 0 becomes 2, while a restored 1 or 2 stays.
    QCOMPARE(me()->status(), restored == 0 ? 2 : restored);
    comeBack();
    QCOMPARE(me()->status(), afterIdleAndBack);
}

void tst_KUserMe::changesReachContactsByVersion_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<TBodies>("bob");
    QTest::addColumn<TBodies>("carol");

    const TBodies none;
    // Bob gets the status itself, 1. Carol's layout has no busy: she gets availability 0 and then
    // a 0, the same bytes as for away.
    QTest::newRow("status by hand") << "busy" << TBodies{padded(cat({i16(260), i32(1)}))}
                                    << TBodies{padded(cat({i16(260), i32(0), i32(0)}))};
    QTest::newRow("status text") << "text" << TBodies{padded(cat({i16(273), utf16(QStringLiteral("on the train"))}))}
                                 << none;
    QTest::newRow("same status text") << "no text" << none << none;
    // Text, blog and avatar changes go to Bob alone. Status and gender reach Carol too, and the
    // gender message is the same for both.
    QTest::newRow("blog version") << "blog" << TBodies{padded(cat({i16(275), i32(9)}))} << none;
    QTest::newRow("avatar version") << "avatar" << TBodies{padded(cat({i16(274), i32(4)}))} << none;
    QTest::newRow("gender") << "gender" << TBodies{padded(cat({i16(264), i32(0)}))}
                            << TBodies{padded(cat({i16(264), i32(0)}))};
    QTest::newRow("same gender") << "female" << none << none;
    QTest::newRow("same status") << "available" << none << none;
}

void tst_KUserMe::changesReachContactsByVersion()
{
    QFETCH(QString, change);
    QFETCH(TBodies, bob);
    QFETCH(TBodies, carol);

    QVERIFY(connectContacts());
    KUserMe *m = me();
    if (change == QLatin1String("busy"))
        m->setStatusByUser(1);
    else if (change == QLatin1String("text"))
        m->setStatusText(QStringLiteral("on the train"));
    else if (change == QLatin1String("no text"))
        m->setStatusText(QString());
    else if (change == QLatin1String("blog"))
        m->setBlogVersion(9);
    else if (change == QLatin1String("avatar"))
        m->setAvatarVersion(4);
    else if (change == QLatin1String("gender"))
        m->setGender(GenderMale);
    else if (change == QLatin1String("female"))
        m->setGender(GenderFemale);
    else if (change == QLatin1String("available"))
        m->setStatusByUser(0);

    // Rows that expect nothing are proved by the marker arriving with no message ahead of it.
    TBodies gotBob, gotCarol;
    QVERIFY(takeReceived(&gotBob, &gotCarol));
    QCOMPARE(gotBob, bob);
    QCOMPARE(gotCarol, carol);
}

void tst_KUserMe::subTitleNamesTheStatus()
{
    QCOMPARE(me()->subTitle(), QStringLiteral("Connected (Available)"));
    me()->setStatusByUser(1);
    QCOMPARE(me()->subTitle(), QStringLiteral("Connected (Busy)"));
}

// Written out instead of using QTEST_MAIN because TestMainApp has to exist next to the application
// for the whole run. It is created after the application and before the test, and so is destroyed
// between them.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KUserMe test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kuserme.moc"
