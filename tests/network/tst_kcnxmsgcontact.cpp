/*
 * Checks that a message written for a contact takes the field forms of that contact's client
 * version and reaches that contact's connection. Each test starts from a new fixture holding only
 * my own user, then feeds in Bob's XML with the version under test. The form test compares the
 * written body with hand-made bytes and reads it back through a reader tied to the same contact.
 * The sending test first has a scripted peer dial in as Bob, because send(0) needs a live
 * connection to write to.
 */
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QtTest>

using namespace WireBytes;

// The writer and reader made for a contact: the contact's client version chooses the
// field forms, and send(0) puts the message on the contact's connection.

namespace {

// The public address has to equal the one in bobXml(), and the key is the one the scripted peer
// dials with.
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob shares my public address, so he may call from his private one, 127.0.0.1.
QString bobXml(const QString &version)
{
    return QStringLiteral("<accepteduser><id>2</id><name>Bob</name><version>%1</version><address>"
                          "<publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip><port>3728</port>"
                          "<key>bob-key</key></address></accepteduser>")
        .arg(version);
}

// Fixed in UTC so that the expected bytes do not depend on the time zone of the machine.
const QDateTime kNewYearNoonUtc(QDate(2009, 1, 1), QTime(12, 0), Qt::UTC);

} // namespace

class TestKCnxMsgContact : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formsFollowTheContact_data();
    void formsFollowTheContact();
    void sendHandsOverToTheContact();

private:
    KUserAccepted *bob() const;

    // Rebuilt by init() for each test and each data row, so a version set for Bob in one row
    // cannot reach the next.
    std::unique_ptr<UsersFixture> mFix;
};

void TestKCnxMsgContact::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
}

void TestKCnxMsgContact::cleanup()
{
    mFix.reset();
    // Deletions requested with deleteLater() would otherwise wait for an event loop, so they are
    // carried out here before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KUserAccepted *TestKCnxMsgContact::bob() const
{
    // The cast gives null for a user of another type, and Bob is there only after
    // updateObjectFromXml() has run.
    return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
}

void TestKCnxMsgContact::formsFollowTheContact_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("fields");

    // "abc" and 2009-01-01 12:00 UTC in each form, written out by hand.
    const QByteArray latinAbc = QByteArray::fromHex("0300616263");
    // The wide form counts bytes, 6 for three two-byte characters, where the older one counts 3.
    const QByteArray wideAbc = QByteArray::fromHex("06000000610062006300");
    const QByteArray newDate = QByteArray::fromHex("31752500002E930202");
    const QByteArray fileTime = QByteArray::fromHex("0020DC78086CC901");
    // The rows sit on both sides of each change: 3.00.028 against 3.00.027 differs only in the
    // string, 3.00 against 2.ff only in the date.
    QTest::newRow("3.00.028: newer string") << "3.00.028" << cat({wideAbc, newDate});
    QTest::newRow("3.00.027: older string") << "3.00.027" << cat({latinAbc, newDate});
    QTest::newRow("3.00: newer date") << "3.00" << cat({latinAbc, newDate});
    QTest::newRow("2.ff: file time") << "2.ff" << cat({latinAbc, fileTime});
}

void TestKCnxMsgContact::formsFollowTheContact()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, fields);

    mFix->network()->updateObjectFromXml(mFix->element(bobXml(version)));
    KUserAccepted *contact = bob();
    QVERIFY(contact);

    // No version passed: the contact's own.
    KCnxMsgOut out(contact);
    out << qint16(0x0301) << QStringLiteral("abc") << kNewYearNoonUtc;
    QCOMPARE(out.body().toHex().toUpper(), cat({i16(0x0301), fields}).toHex().toUpper());

    KCnxMsgIn in(out.body());
    // The reader is built from bare bytes, so it needs the contact before the first field is
    // extracted.
    in.setPeer(contact);
    qint16 code = 0;
    QString text;
    QDateTime when;
    in >> code >> text >> when;
    QVERIFY(!in.isBad());
    QCOMPARE(code, qint16(0x0301));
    QCOMPARE(text, QStringLiteral("abc"));
    QCOMPARE(when.toUTC(), kNewYearNoonUtc);
}

void TestKCnxMsgContact::sendHandsOverToTheContact()
{
    PeerHandOver handOver(mFix->network(), QStringLiteral("alice-key"));
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(QStringLiteral("3.01.006"))));
    ScriptedPeer peer;
    QVERIFY(peer.dial(handOver.port(), QStringLiteral("alice-key")));
    TPeerProfile profile;
    // The id in Bob's XML, so that the incoming connection becomes his.
    profile.id = 2;
    peer.send(ScriptedPeer::helloV3(profile));
    QVERIFY(!peer.waitFor(258).isEmpty());
    QVERIFY(bob()->isConnected());

    KCnxMsgOut out(bob());
    out << qint16(0x0777) << QStringLiteral("abc");
    // Any flag but 0 leaves the sending to the caller.
    QCOMPARE(&out.send(1), &out);
    QCOMPARE(&out.send(0), &out);
    QCOMPARE(peer.waitFor(0x0777).toHex(), padded(cat({i16(0x0777), utf16(QStringLiteral("abc"))})).toHex());
    // A second copy, whether from send(1) or a repeat in send(0), could arrive after the first, so
    // some time passes before the count.
    QTest::qWait(50);
    QCOMPARE(peer.countOf(0x0777), 1);
}

QTEST_MAIN(TestKCnxMsgContact)
#include "tst_kcnxmsgcontact.moc"
