/*
 * Checks how an address record is read from XML, compared, passed through the peer stream and
 * turned into a dialling decision, and how the local private address is picked from a list of
 * interfaces. Records come from an XML string or a compact pipe-separated text, so one data row
 * holds a whole case. QTest runs a slot once for each row that the slot of the same name plus
 * "_data" has filled in. The stream tests compare bytes in memory, and the interface list is a
 * fake.
 */
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/knetworkinterfaces.h"
#include "users/kuseraddress.h"

#include <QDomDocument>
#include <QTest>

namespace {

// Returns a fixed list in the order given, so the outcome doesn't depend on the machine running
// the test. The order matters: the "first private wins" row relies on it.
class FakeInterfaces : public KNetworkInterfaces
{
public:
    explicit FakeInterfaces(const QStringList &texts)
    {
        // QHostAddress parses literals and does no name lookup.
        for (const QString &t : texts)
            mAddresses.append(QHostAddress(t));
    }
    QList<QHostAddress> allAddresses() const override { return mAddresses; }

private:
    QList<QHostAddress> mAddresses;
};

// relay|public|private|port|key
KUserAddress record(const QString &fields)
{
    const QStringList p = fields.split(QLatin1Char('|'));
    KUserAddress a;
    // value() gives an empty string for a missing part, and toUShort() gives 0 for text that isn't
    // a number up to 65535.
    a.set(p.value(0), p.value(1), p.value(2), p.value(3).toUShort(), p.value(4));
    return a;
}

KUserAddress fromXml(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    KUserAddress a;
    // The root element itself is handed over, so the text must have the address element as its
    // root.
    a.readFromXml(doc.documentElement());
    return a;
}

} // namespace

class tst_KUserAddress : public QObject
{
    Q_OBJECT
private slots:
    void readFromXml_data();
    void readFromXml();
    void equality();
    void peerForm_data();
    void peerForm();
    void dialling_data();
    void dialling();
    void withoutSignedInUser();
    void localPrivateAddress_data();
    void localPrivateAddress();
};

void tst_KUserAddress::readFromXml_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("publicIp");
    QTest::addColumn<QString>("privateIp");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("key");
    QTest::newRow("full") << "<address><key>k1</key><relayip>198.51.100.1</relayip><publicip>203.0.113.9</publicip>"
                             "<privateip>192.168.1.4</privateip><port>3728</port></address>"
                          << "198.51.100.1"
                          << "203.0.113.9"
                          << "192.168.1.4" << 3728 << "k1";
    QTest::newRow("relay stands in for a missing public address") << "<address><relayip>10.0.0.1</relayip></address>"
                                                                  << "10.0.0.1"
                                                                  << "10.0.0.1"
                                                                  << "" << 0 << "";
    // Text that isn't an address must read as empty, and "abc" as port 0, so isEmpty() must be
    // true for this row as well.
    QTest::newRow("no address words give null addresses")
        << "<address><relayip>NoIp</relayip><publicip>NoIp</publicip><privateip>x</privateip><port>abc</port></address>"
        << ""
        << ""
        << "" << 0 << "";
    // 70000 doesn't fit in 16 bits. The port must become 0, not the 4464 that plain truncation
    // would leave.
    QTest::newRow("port out of range") << "<address><publicip>203.0.113.9</publicip><port>70000</port></address>"
                                       << ""
                                       << "203.0.113.9"
                                       << "" << 0 << "";
    QTest::newRow("empty element") << "<address/>"
                                   << ""
                                   << ""
                                   << "" << 0 << "";
}

void tst_KUserAddress::readFromXml()
{
    QFETCH(QString, xml);
    QFETCH(QString, relay);
    QFETCH(QString, publicIp);
    QFETCH(QString, privateIp);
    QFETCH(int, port);
    QFETCH(QString, key);
    const KUserAddress a = fromXml(xml);
    QCOMPARE(a.relayIp(), relay);
    QCOMPARE(a.publicIp(), publicIp);
    QCOMPARE(a.privateIp(), privateIp);
    // The column holds an int, and QCOMPARE wants the same type on both sides.
    QCOMPARE(int(a.port()), port);
    QCOMPARE(a.key(), key);
    QCOMPARE(a.hasRelay(), !relay.isEmpty());
    // One filled field is enough to make a record non-empty: the out-of-range port row has port 0
    // but still carries a public address.
    QCOMPARE(a.isEmpty(), relay.isEmpty() && publicIp.isEmpty() && privateIp.isEmpty() && port == 0 && key.isEmpty());
}

void tst_KUserAddress::equality()
{
    const KUserAddress a = record(QStringLiteral("198.51.100.1|203.0.113.9|192.168.1.4|3728|k1"));
    QVERIFY(a == record(QStringLiteral("198.51.100.1|203.0.113.9|192.168.1.4|3728|k1")));
    // This and the next two records each differ from a in one field: the key, the port, then the
    // relay.
    QVERIFY(a != record(QStringLiteral("198.51.100.1|203.0.113.9|192.168.1.4|3728|k2")));
    QVERIFY(a != record(QStringLiteral("198.51.100.1|203.0.113.9|192.168.1.4|3729|k1")));
    QVERIFY(a != record(QStringLiteral("|203.0.113.9|192.168.1.4|3728|k1")));
    // b is a copy of its own. If setting its private address also changed a, the two would still
    // compare equal.
    KUserAddress b = a;
    b.setPrivateIp(QStringLiteral("10.1.1.1"));
    QVERIFY(a != b);
    b.clear();
    QVERIFY(b.isEmpty());
    QVERIFY(b == KUserAddress());
}

void tst_KUserAddress::peerForm_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("older string form") << int(KCnxMsgOut::NoVersion);
    // One byte for each version part: 3.1.6 gives 0x030106, or 196870.
    QTest::newRow("newer string form") << ((3 << 16) + (1 << 8) + 6);
}

void tst_KUserAddress::peerForm()
{
    QFETCH(int, version);
    const KUserAddress sent = record(QStringLiteral("198.51.100.1|203.0.113.9|192.168.1.4|3728|k1"));
    KCnxMsgOut out(nullptr, version);
    sent.writeToStream(out);
    // The block written by hand: three address texts, the port, the key.
    KCnxMsgOut expected(nullptr, version);
    // The quint16 cast keeps the port 16 bits wide in the stream; a bare 3728 is an int.
    expected << QStringLiteral("198.51.100.1") << QStringLiteral("203.0.113.9") << QStringLiteral("192.168.1.4")
             << quint16(3728) << QStringLiteral("k1");
    // Comparing with the hand-written block catches a writer and a reader that agree with each
    // other but not on the format.
    QCOMPARE(out.body(), expected.body());

    KCnxMsgIn in(out.body());
    // The reader needs the version the block was written with, and needs it before the first read,
    // because the string form depends on it.
    in.setPeerVersion(version);
    KUserAddress read;
    read.readFromStream(in);
    QVERIFY(!in.isBad());
    QVERIFY(read == sent);

    // A block without a public text takes the relay's, as from the server.
    KCnxMsgOut bare(nullptr, version);
    bare << QStringLiteral("198.51.100.1") << QString() << QString() << quint16(1) << QString();
    KCnxMsgIn bareIn(bare.body());
    bareIn.setPeerVersion(version);
    KUserAddress relayed;
    relayed.readFromStream(bareIn);
    QCOMPARE(relayed.publicIp(), QStringLiteral("198.51.100.1"));
}

void tst_KUserAddress::dialling_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("relayed");
    // The two records for my side differ in the relay alone, so a changed outcome between rows
    // with the same contact comes from that.
    const QString meDirect = QStringLiteral("|203.0.113.5|192.168.1.2|3728|m");
    const QString meRelayed = QStringLiteral("198.51.100.7|203.0.113.5|192.168.1.2|3728|m");
    QTest::newRow("same public address: private, even with a relay")
        << meDirect << "198.51.100.1|203.0.113.5|192.168.1.9|4000|k" << true << "192.168.1.9" << false;
    QTest::newRow("other public, no relay: public")
        << meDirect << "|203.0.113.9|10.0.0.3|4000|k" << true << "203.0.113.9" << false;
    // The target is still the relay although the contact is out of reach, so a caller can't take a
    // non-empty target to mean reachable.
    QTest::newRow("relayed contact while I have no relay")
        << meDirect << "198.51.100.1|203.0.113.9|10.0.0.3|4000|k" << false << "198.51.100.1" << true;
    QTest::newRow("relayed contact once I have a relay")
        << meRelayed << "198.51.100.1|203.0.113.9|10.0.0.3|4000|k" << true << "198.51.100.1" << true;
    QTest::newRow("no public address is never reachable")
        << meRelayed << "|NoIp|10.0.0.3|4000|k" << false << "" << false;
    // The empty public field is filled from the relay, which keeps this contact reachable, unlike
    // the NoIp row above.
    QTest::newRow("relay only: the relay is its public address")
        << meRelayed << "198.51.100.1||10.0.0.3|4000|k" << true << "198.51.100.1" << true;
}

void tst_KUserAddress::dialling()
{
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(bool, reachable);
    QFETCH(QString, target);
    QFETCH(bool, relayed);
    const KUserAddress me = record(mine);
    const KUserAddress contact = record(theirs);
    QCOMPARE(contact.isReachable(me), reachable);
    // Starts as the opposite of the expected value, so the check below passes only if dialTarget()
    // writes it.
    bool viaRelay = !relayed;
    QCOMPARE(contact.dialTarget(me, &viaRelay), target);
    QCOMPARE(viaRelay, relayed);
}

void tst_KUserAddress::withoutSignedInUser()
{
    // Signed out, my record is an empty one: a relayed contact is out of reach and a
    // direct one is dialled at its public address.
    const KUserAddress relayedContact = record(QStringLiteral("198.51.100.1|203.0.113.9||4000|k"));
    // These calls pass no record for my side, unlike those in dialling().
    QVERIFY(!relayedContact.isReachable());
    const KUserAddress direct = record(QStringLiteral("|203.0.113.9||4000|k"));
    QVERIFY(direct.isReachable());
    bool relayed = true;
    QCOMPARE(direct.dialTarget(&relayed), QStringLiteral("203.0.113.9"));
    QVERIFY(!relayed);
}

void tst_KUserAddress::localPrivateAddress_data()
{
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("loopback and 172.32 skipped") << QStringList{"127.0.0.1", "172.32.0.5", "172.20.1.2"} << ""
                                                 << "172.20.1.2";
    // With no private address among the interfaces the result is empty; the public one isn't used
    // instead.
    QTest::newRow("public only") << QStringList{"127.0.0.1", "203.0.113.9"} << ""
                                 << "";
    QTest::newRow("first private wins") << QStringList{"203.0.113.9", "10.4.0.1", "192.168.0.3"} << ""
                                        << "10.4.0.1";
    QTest::newRow("172.16 and 172.31 are the edges") << QStringList{"172.15.0.1", "172.31.255.1"} << ""
                                                     << "172.31.255.1";
    QTest::newRow("172.16 lower edge") << QStringList{"172.16.0.1"} << ""
                                       << "172.16.0.1";
    QTest::newRow("IPv6 skipped") << QStringList{"fe80::1", "::1", "192.168.7.7"} << ""
                                  << "192.168.7.7";
    QTest::newRow("192.169 is public") << QStringList{"192.169.0.1", "100.64.0.1"} << ""
                                       << "";
    QTest::newRow("none") << QStringList{} << ""
                          << "";
    // The setting wins when it is an IPv4 literal; anything else leaves the interfaces.
    QTest::newRow("chosen loopback") << QStringList{"192.168.0.3"} << "127.0.0.1"
                                     << "127.0.0.1";
    // There are no interfaces, so the answer can come from the setting alone, with its blanks
    // trimmed.
    QTest::newRow("chosen with blanks") << QStringList{} << " 127.0.0.1 "
                                        << "127.0.0.1";
    QTest::newRow("chosen name ignored") << QStringList{"192.168.0.3"} << "localhost"
                                         << "192.168.0.3";
    QTest::newRow("chosen IPv6 ignored") << QStringList{"10.0.0.2"} << "::1"
                                         << "10.0.0.2";
    // The whole setting must be an address; a valid start followed by other text is refused.
    QTest::newRow("chosen garbage ignored") << QStringList{"10.0.0.2"} << "127.0.0.1; rm"
                                            << "10.0.0.2";
}

void tst_KUserAddress::localPrivateAddress()
{
    QFETCH(QStringList, interfaces);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    // The leading :: reaches the free function. Without it the name would resolve to this slot,
    // which takes no arguments.
    QCOMPARE(::localPrivateAddress(FakeInterfaces(interfaces), chosen), expected);
}

QTEST_MAIN(tst_KUserAddress)
#include "tst_kuseraddress.moc"
