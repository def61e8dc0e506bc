/*
 * Checks the messages that contacts exchange, in a version-3 layout and an older one, against
 * exact bytes and then writer against reader. Writing cases create a KCnxMsgOut with the
 * recipient's version, call one writer and compare the body. Reading cases wrap bytes in a
 * KCnxMsgIn, take off the leading code and, for a hello, the sender id, set the sender's version
 * and call the reader. That order matters, because the readers expect to start right behind those
 * leading fields. The two tunnel functions translate between a relay address and the number that
 * the older hello carries in its place.
 */
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kcontactmessages.h"
#include "wirebytes.h"

#include <QtEndian>
#include <QtTest>

namespace {

using namespace WireBytes;

// String form of the older layout: a 16-bit length, then one byte for each character, so "key" is
// 0300 6b6579.
QByteArray ls(const QString &s)
{
    return latin(s);
}
// String form of version 3: a 32-bit length in bytes, then UTF-16 with the low byte first. "hé" is
// 04000000 6800e900, and an empty string is just four zero bytes.
QByteArray us(const QString &s)
{
    return utf16(s);
}

// 3.01.006 packed as 0x030106, which goes over the wire as 06010300. It lies above 0x300 (768),
// where the version-3 layout begins, while kOld is 538 and lies below it.
constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
constexpr int kOld = 0x21A;

// Sets clientVersion to kV3 every time; a case that expects another version has to overwrite it
// afterwards.
TContactGreeting greeting(qint32 gender, qint32 avatar, qint32 status, const QString &text, const QString &relay,
                          const QString &pub, const QString &priv, quint16 port, const QString &key)
{
    TContactGreeting g;
    g.clientVersion = kV3;
    g.gender = gender;
    g.avatarVersion = avatar;
    g.status = status;
    g.statusText = text;
    g.relayIp = relay;
    g.publicIp = pub;
    g.privateIp = priv;
    g.port = port;
    g.key = key;
    return g;
}

// One relay is known, under number 3; any other address gives 0.
KContactMessages::TunnelIdOf tunnelIds()
{
    return [](const QString &relay) { return relay == QLatin1String("10.0.0.9") ? 3 : 0; };
}

// The inverse of tunnelIds(): a number other than 3 gives an empty address.
KContactMessages::TunnelAddressOf tunnelAddresses()
{
    return [](int id) { return id == 3 ? QStringLiteral("10.0.0.9") : QString(); };
}

} // namespace

// Lets a whole greeting be a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TContactGreeting)

class TestKContactMessages : public QObject
{
    Q_OBJECT
private slots:
    void writeGreeting_data();
    void writeGreeting();
    void readHello_data();
    void readHello();
    void readProfile_data();
    void readProfile();
    void greetingRoundTrip_data();
    void greetingRoundTrip();
    void smallMessages_data();
    void smallMessages();
    void readSmallMessages_data();
    void readSmallMessages();
    void versionRequest_data();
    void versionRequest();
    void newerOnlyMessages_data();
    void newerOnlyMessages();
};

void TestKContactMessages::writeGreeting_data()
{
    QTest::addColumn<bool>("hello");
    QTest::addColumn<int>("peerVersion");
    QTest::addColumn<TContactGreeting>("me");
    QTest::addColumn<QByteArray>("expected");

    // The two greetings differ in how the contact is reached: one has a public address and no
    // relay, the other has the relay's address in both places and no private one.
    const TContactGreeting direct = greeting(1, 5, 2, QStringLiteral("hé"), QString(), QStringLiteral("1.2.3.4"),
                                             QStringLiteral("192.168.1.5"), 3728, QStringLiteral("k"));
    const TContactGreeting relayed = greeting(-1, 0, 0, QString(), QStringLiteral("10.0.0.9"),
                                              QStringLiteral("10.0.0.9"), QString(), 3728, QStringLiteral("key"));

    // After the code 257 and the sender id 42 comes the marker 768, then the real version. The
    // port 3728 is 0x0E90 and so appears as 900e.
    QTest::newRow("hello, version 3") << true << kV3 << direct
                                      << QByteArray::fromHex("0101"
                                                             "2a000000"
                                                             "00030000"
                                                             "06010300"
                                                             "01000000"
                                                             "05000000"
                                                             "02000000"
                                                             "04000000"
                                                             "6800e900"
                                                             "00000000"
                                                             "0e000000"
                                                             "31002e0032002e0033002e003400"
                                                             "16000000"
                                                             "3100390032002e003100360038002e0031002e003500"
                                                             "900e"
                                                             "02000000"
                                                             "6b00");
    QTest::newRow("hello, older, relayed") << true << kOld << relayed
                                           << QByteArray::fromHex("0101"
                                                                  "2a000000"
                                                                  "14010000"
                                                                  "0800"
                                                                  "52656c6179656433"
                                                                  "900e"
                                                                  "0300"
                                                                  "6b6579"
                                                                  "01000000"
                                                                  "00000000"
                                                                  "00000000"
                                                                  "78563412"
                                                                  "20030000"
                                                                  "ffffffff"
                                                                  "0400"
                                                                  "4e6f4970");
    // Without a relay the public address takes the place of the "Relayed" text. Status 2 is
    // written as flag 0, and the status text has no place in this layout.
    QTest::newRow("hello, older, public")
        << true << kOld << direct
        << QByteArray(i16(257) + i32(42) + i32(276) + ls("1.2.3.4") + u16(3728) + ls("k") + i32(0) + i32(0) + i32(0)
                      + i32(0x12345678) + i32(800) + i32(1) + ls("192.168.1.5"));
    // A contact known as 3.0 is greeted in the version-3 layout; it reads the strings in
    // the form our version selects, so they go in that form.
    QTest::newRow("hello, version 3 to a 3.0 contact")
        << true << 0x300 << direct
        << QByteArray(i16(257) + i32(42) + i32(768) + i32(kV3) + i32(1) + i32(5) + i32(2) + us("hé") + us("")
                      + us("1.2.3.4") + us("192.168.1.5") + u16(3728) + us("k"));
    // A profile has the code 258 and no sender id; from the marker on, its fields are those of the
    // version-3 hello.
    QTest::newRow("profile, version 3") << false << kV3 << relayed
                                        << QByteArray(i16(258) + i32(768) + i32(kV3) + i32(-1) + i32(0) + i32(0)
                                                      + us("") + us("10.0.0.9") + us("10.0.0.9") + us("") + u16(3728)
                                                      + us("key"));
    // The older profile leaves out the public address, port and key, so the private address is the
    // one string in it.
    QTest::newRow("profile, older") << false << kOld << direct
                                    << QByteArray::fromHex("0201"
                                                           "14010000"
                                                           "00000000"
                                                           "00000000"
                                                           "00000000"
                                                           "78563412"
                                                           "20030000"
                                                           "01000000"
                                                           "0b00"
                                                           "3139322e3136382e312e35");
    QTest::newRow("profile, older, no private address")
        << false << kOld << relayed
        << QByteArray(i16(258) + i32(276) + i32(1) + i32(0) + i32(0) + i32(0x12345678) + i32(800) + i32(-1)
                      + ls("NoIp"));
}

void TestKContactMessages::writeGreeting()
{
    QFETCH(bool, hello);
    QFETCH(int, peerVersion);
    QFETCH(TContactGreeting, me);
    QFETCH(QByteArray, expected);

    KCnxMsgOut out(nullptr, peerVersion);
    // Both writers return the version they announced. A recipient at 768 or above is told the real
    // one, 196870 here, and one at 538 is told 800.
    const qint32 announced =
        hello ? KContactMessages::writeHello(out, 42, me, tunnelIds()) : KContactMessages::writeProfile(out, me);
    QCOMPARE(out.body().toHex(), expected.toHex());
    // Writing must leave the recipient's version as it was, whichever layout was chosen.
    QCOMPARE(out.peerVersion(), peerVersion);
    // The version the recipient takes for mine from then on.
    QCOMPARE(announced, peerVersion >= 0x300 ? me.clientVersion : 800);
}

// The bytes in the rest column begin behind the code and the sender id, which readHello() puts in
// front of them.
void TestKContactMessages::readHello_data()
{
    QTest::addColumn<int>("senderVersion");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<int>("layout");
    QTest::addColumn<TContactGreeting>("expected");

    // The sender's known version is older, yet the strings follow the version just read.
    QTest::newRow("version 3") << 0
                               << QByteArray(i32(768) + i32(kV3) + i32(1) + i32(5) + i32(2) + us("hé") + us("")
                                             + us("1.2.3.4") + us("192.168.1.5") + u16(3728) + us("k"))
                               << int(KContactMessages::Version3)
                               << greeting(1, 5, 2, QStringLiteral("hé"), QString(), QStringLiteral("1.2.3.4"),
                                           QStringLiteral("192.168.1.5"), 3728, QStringLiteral("k"));
    {
        // Version 3 passes a gender of 7 through unchanged, whereas the older layout turns it into
        // -1, as a row below shows.
        TContactGreeting g = greeting(1, 5, 2, QString(), QString(), QString(), QString(), 0, QString());
        g.gender = 7;
        QTest::newRow("version 3 keeps any gender") << kV3
                                                    << QByteArray(i32(768) + i32(kV3) + i32(7) + i32(5) + i32(2)
                                                                  + us("") + us("") + us("") + us("") + u16(0) + us(""))
                                                    << int(KContactMessages::Version3) << g;
    }
    // Builds an older hello from the marker on; the port, key and version are the same in each
    // such row, so a row names just the fields it is about.
    auto older = [](const QString &reach, qint32 available, qint32 gender, const QString &priv) -> QByteArray {
        return i32(276) + ls(reach) + u16(4000) + ls("kk") + i32(available) + i32(0) + i32(0) + i32(0x12345678)
            + i32(800) + i32(gender) + ls(priv);
    };
    // What the older layout cannot carry is expected as avatar version 0 and an empty status text,
    // and the sender counts as version 800.
    auto olderResult = [](const QString &relay, const QString &pub, qint32 status, qint32 gender, const QString &priv) {
        TContactGreeting g = greeting(gender, 0, status, QString(), relay, pub, priv, 4000, QStringLiteral("kk"));
        g.clientVersion = 800;
        return g;
    };
    QTest::newRow("older, known relay") << kOld << older("Relayed3", 1, 0, "NoIp") << int(KContactMessages::OlderHello)
                                        << olderResult("10.0.0.9", QString(), 0, 0, "NoIp");
    // Number 7 has no address, so both the relay and the public address end up empty and the text
    // is not kept. Flag 0 reads as status 2.
    QTest::newRow("older, unknown relay")
        << kOld << older("Relayed7", 0, 1, "192.168.0.2") << int(KContactMessages::OlderHello)
        << olderResult(QString(), QString(), 2, 1, "192.168.0.2");
    // The match on "Relayed" is case-sensitive; other text is taken for a public address. The
    // gender 7 comes back as -1.
    QTest::newRow("older, lower-case relay text is a public text")
        << kOld << older("relayed3", 1, 7, "NoIp") << int(KContactMessages::OlderHello)
        << olderResult(QString(), "relayed3", 0, -1, "NoIp");
    // Any flag but 0 means available: 5 gives status 0 just as 1 does.
    QTest::newRow("older, public") << kOld << older("5.6.7.8", 5, -1, "10.1.1.1") << int(KContactMessages::OlderHello)
                                   << olderResult(QString(), "5.6.7.8", 0, -1, "10.1.1.1");
    // mid(4) cuts off the four bytes of the usual marker 276 so that 300 can stand in its place.
    QTest::newRow("any other marker is the older layout")
        << kOld << QByteArray(i32(300) + older("5.6.7.8", 1, 0, "NoIp").mid(4)) << int(KContactMessages::OlderHello)
        << olderResult(QString(), "5.6.7.8", 0, 0, "NoIp");
    {
        // The zero bytes that readHello() appends complete the avatar version to 05 00 00 00,
        // which is 5. The fields behind it are expected with the values of a fresh
        // TContactGreeting.
        TContactGreeting g;
        g.clientVersion = kV3;
        g.gender = 1;
        g.avatarVersion = 5; // two bytes of the message, then frame padding
        QTest::newRow("short message reads what is there")
            << kV3 << QByteArray(i32(768) + i32(kV3) + i32(1) + QByteArray::fromHex("0500"))
            << int(KContactMessages::Version3) << g;
    }
}

// Compares field by field so that a failure names the field. QCOMPARE returns from this helper
// alone, not from the test that called it, so the callers use it as their last step.
static void compareGreeting(const TContactGreeting &got, const TContactGreeting &expected)
{
    QCOMPARE(got.clientVersion, expected.clientVersion);
    QCOMPARE(got.gender, expected.gender);
    QCOMPARE(got.avatarVersion, expected.avatarVersion);
    QCOMPARE(got.status, expected.status);
    QCOMPARE(got.statusText, expected.statusText);
    QCOMPARE(got.relayIp, expected.relayIp);
    QCOMPARE(got.publicIp, expected.publicIp);
    QCOMPARE(got.privateIp, expected.privateIp);
    QCOMPARE(got.port, expected.port);
    QCOMPARE(got.key, expected.key);
}

void TestKContactMessages::readHello()
{
    QFETCH(int, senderVersion);
    QFETCH(QByteArray, rest);
    QFETCH(int, layout);
    QFETCH(TContactGreeting, expected);

    // As the listener hands it over: code and sender id already read.
    KCnxMsgIn in(i16(257) + i32(42) + rest + QByteArray(7, '\0'));
    qint16 code;
    qint32 id;
    in >> code >> id;
    // The version is set after the leading fields and before the reader runs. The first row sets 0
    // here and still expects the version-3 layout, as the marker in the message decides.
    in.setPeerVersion(senderVersion);
    TContactGreeting got;
    QCOMPARE(int(KContactMessages::readHello(in, tunnelAddresses(), &got)), layout);
    compareGreeting(got, expected);
}

void TestKContactMessages::readProfile_data()
{
    QTest::addColumn<int>("senderVersion");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<int>("layout");
    QTest::addColumn<TContactGreeting>("expected");

    // The sender is known as an older one, yet the marker 768 makes this a version-3 profile,
    // strings included.
    QTest::newRow("version 3") << kOld
                               << QByteArray(i32(768) + i32(kV3) + i32(0) + i32(9) + i32(1) + us("busy")
                                             + us("10.0.0.9") + us("10.0.0.9") + us("") + u16(1234) + us("kk"))
                               << int(KContactMessages::Version3)
                               << greeting(0, 9, 1, QStringLiteral("busy"), QStringLiteral("10.0.0.9"),
                                           QStringLiteral("10.0.0.9"), QString(), 1234, QStringLiteral("kk"));
    // Relay, public address, port and key are left as they start out, since the older profile does
    // not bring them. The gender 2 is read as -1, and the flag 0 as status 2.
    TContactGreeting older;
    older.clientVersion = 800;
    older.gender = -1;
    older.status = 2;
    older.privateIp = QStringLiteral("192.168.7.7");
    QTest::newRow("older") << kOld
                           << QByteArray(i32(276) + i32(0) + i32(0) + i32(0) + i32(0x12345678) + i32(800) + i32(2)
                                         + ls("192.168.7.7"))
                           << int(KContactMessages::OlderProfile) << older;
}

void TestKContactMessages::readProfile()
{
    QFETCH(int, senderVersion);
    QFETCH(QByteArray, rest);
    QFETCH(int, layout);
    QFETCH(TContactGreeting, expected);

    // No sender id here: a profile's fields follow its code directly.
    KCnxMsgIn in(i16(258) + rest);
    qint16 code;
    in >> code;
    in.setPeerVersion(senderVersion);
    TContactGreeting got;
    QCOMPARE(int(KContactMessages::readProfile(in, &got)), layout);
    compareGreeting(got, expected);
}

void TestKContactMessages::greetingRoundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 3") << kV3;
    QTest::newRow("older") << kOld;
    QTest::newRow("unknown version") << 0;
}

void TestKContactMessages::greetingRoundTrip()
{
    QFETCH(int, version);
    // Status 1 is chosen because the older layout has no way to express it, which makes the loss
    // visible below.
    const TContactGreeting me =
        greeting(0, 3, 1, QStringLiteral("out"), QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.9"),
                 QStringLiteral("192.168.1.5"), 3728, QStringLiteral("secret"));
    KCnxMsgOut out(nullptr, version);
    KContactMessages::writeHello(out, 42, me, tunnelIds());
    KCnxMsgIn in(out.body());
    qint16 code;
    qint32 id;
    in >> code >> id;
    in.setPeerVersion(version);
    QCOMPARE(code, qint16(257));
    QCOMPARE(id, 42);
    TContactGreeting got;
    const auto layout = KContactMessages::readHello(in, tunnelAddresses(), &got);
    QVERIFY(!in.isBad());
    QCOMPARE(got.relayIp, me.relayIp);
    QCOMPARE(got.privateIp, me.privateIp);
    QCOMPARE(got.port, me.port);
    QCOMPARE(got.key, me.key);
    // In the older layout status 1 is written as flag 0, which reads back as 2. The status text,
    // gender and avatar version are not compared, because the older form does not carry all of
    // them.
    QCOMPARE(got.status, layout == KContactMessages::Version3 ? 1 : 2);
    // An older greeting names 800, which answers in the version-3 layout from then on.
    QCOMPARE(got.clientVersion, layout == KContactMessages::Version3 ? kV3 : 800);
    QVERIFY(KCnxMsgOut::isVersion3OrLater(got.clientVersion));
}

// The value and text columns are both present in every row; the one a message does not use is
// filled with 0 or an empty string.
void TestKContactMessages::smallMessages_data()
{
    QTest::addColumn<int>("peerVersion");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("status, version 3") << kV3 << 260 << 1 << QString() << QByteArray::fromHex("040101000000");
    // An older contact gets a flag in place of the status, so available (0) is written as 1,
    // followed by a second number that is 0. Version 3 gets the status alone.
    QTest::newRow("status available, older")
        << kOld << 260 << 0 << QString() << QByteArray::fromHex("04010100000000000000");
    // Busy has no counterpart there and goes out as 0, the same as away.
    QTest::newRow("status busy, older") << kOld << 260 << 1 << QString() << QByteArray::fromHex("04010000000000000000");
    QTest::newRow("gender, older") << kOld << 264 << -1 << QString() << QByteArray::fromHex("0801ffffffff");
    QTest::newRow("status text") << kV3 << 273 << 0 << QStringLiteral("ok")
                                 << QByteArray::fromHex("1101040000006f006b00");
    QTest::newRow("avatar version") << kV3 << 274 << 12 << QString() << QByteArray::fromHex("12010c000000");
    // 70000 is 0x00011170, so its bytes are 70 11 01 00; a 16-bit field would not hold it.
    QTest::newRow("blog version") << kV3 << 275 << 70000 << QString() << QByteArray::fromHex("130170110100");
    QTest::newRow("goodbye") << kOld << 259 << 0 << QString() << QByteArray::fromHex("0301");
    QTest::newRow("refresh request") << kV3 << 262 << 0 << QString() << QByteArray::fromHex("0601");
    QTest::newRow("still alive") << kV3 << 263 << 0 << QString() << QByteArray::fromHex("0701");
}

void TestKContactMessages::smallMessages()
{
    QFETCH(int, peerVersion);
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    KCnxMsgOut out(nullptr, peerVersion);
    // Codes with no fields of their own (259, 262 and 263) fall to the default branch, where the
    // message is the two-byte code and nothing more.
    switch (code) {
    case ContactStatus: KContactMessages::writeStatus(out, value); break;
    case ContactGender: KContactMessages::writeGender(out, value); break;
    case ContactStatusText: KContactMessages::writeStatusText(out, text); break;
    case ContactAvatarVersion: KContactMessages::writeAvatarVersion(out, value); break;
    case ContactBlogVersion: KContactMessages::writeBlogVersion(out, value); break;
    default: KContactMessages::writeBare(out, EContactMessage(code)); break;
    }
    QCOMPARE(out.body().toHex(), expected.toHex());
}

// Here the bytes start at the first field, as the readers for these messages run after the code
// has been taken.
void TestKContactMessages::readSmallMessages_data()
{
    QTest::addColumn<int>("senderVersion");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("expected");

    QTest::newRow("status, version 3") << kV3 << 260 << i32(1) << 1;
    // The older flag runs the other way round from the status: 1 means available, which is status
    // 0, and 0 gives status 2.
    QTest::newRow("older status 1 is available") << kOld << 260 << QByteArray(i32(1) + i32(0)) << 0;
    QTest::newRow("older status 0 is away") << kOld << 260 << QByteArray(i32(0) + i32(0)) << 2;
    // An older sender's unknown gender is brought back to -1; the same 7 from a version-3 sender
    // stays.
    QTest::newRow("older gender 7 is unknown") << kOld << 264 << i32(7) << -1;
    QTest::newRow("older gender 1 stays") << kOld << 264 << i32(1) << 1;
    QTest::newRow("gender 7 from version 3 stays") << kV3 << 264 << i32(7) << 7;
    // One byte is too short for a 32-bit number, so the read gives 0 and not 1. For an older
    // sender that 0 is then the flag for away, hence 2.
    QTest::newRow("short status reads 0, as away from an older sender") << kOld << 260 << QByteArray("\x01", 1) << 2;
}

void TestKContactMessages::readSmallMessages()
{
    QFETCH(int, senderVersion);
    QFETCH(int, code);
    QFETCH(QByteArray, fields);
    QFETCH(int, expected);

    KCnxMsgIn in(fields);
    in.setPeerVersion(senderVersion);
    // Every code other than the status goes to readGender(), so a row for a third kind of message
    // would need its own branch here.
    const int got = code == ContactStatus ? KContactMessages::readStatus(in) : KContactMessages::readGender(in);
    QCOMPARE(got, expected);
}

void TestKContactMessages::versionRequest_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");

    // The answer has the code 1794 (0x0702), the first number plus one (41 gives 42), the text
    // "Version 3" and the second number unchanged. The text is 18 bytes long here, two for each of
    // its nine characters.
    QTest::newRow("41, 9 to version 3") << kV3 << QByteArray(i32(41) + i32(9))
                                        << QByteArray::fromHex("02072a000000"
                                                               "12000000"
                                                               "560065007200730069006f006e0020003300"
                                                               "09000000");
    // The same answer in the older string form: the length is 9 and takes two bytes.
    QTest::newRow("41, 9 to an older contact") << kOld << QByteArray(i32(41) + i32(9))
                                               << QByteArray::fromHex("02072a000000"
                                                                      "0900"
                                                                      "56657273696f6e2033"
                                                                      "09000000");
    // 0x7fffffff plus one becomes 0x80000000, the lowest 32-bit number; the second number, -1, is
    // returned as it came.
    QTest::newRow("largest number wraps")
        << kOld << QByteArray(i32(0x7fffffff) + i32(-1))
        << QByteArray(i16(1794) + i32(qint32(0x80000000)) + ls("Version 3") + i32(-1));
    // Both missing numbers read as 0, so the request is still answered, with 1 and 0.
    QTest::newRow("empty request") << kOld << QByteArray() << QByteArray(i16(1794) + i32(1) + ls("Version 3") + i32(0));
}

void TestKContactMessages::versionRequest()
{
    QFETCH(int, version);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);

    // The request and the answer are given the same version, as both belong to one contact; it
    // selects the form of the answer's text.
    KCnxMsgIn in(request);
    in.setPeerVersion(version);
    KCnxMsgOut out(nullptr, version);
    KContactMessages::answerVersionRequest(in, out);
    QCOMPARE(out.body().toHex(), answer.toHex());
}

void TestKContactMessages::newerOnlyMessages_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("newerOnes");
    QTest::newRow("3.01.006") << kV3 << true;
    // The limit itself is included: 0x300 already gets the newer messages.
    QTest::newRow("0x300") << 0x300 << true;
    QTest::newRow("0x21A") << kOld << false;
}

void TestKContactMessages::newerOnlyMessages()
{
    QFETCH(int, version);
    QFETCH(bool, newerOnes);
    // Status text, avatar version and blog version are held back from a contact below 0x300, while
    // status, gender and the refresh request go to each version in the table.
    QCOMPARE(KContactMessages::isSentTo(ContactStatusText, version), newerOnes);
    QCOMPARE(KContactMessages::isSentTo(ContactAvatarVersion, version), newerOnes);
    QCOMPARE(KContactMessages::isSentTo(ContactBlogVersion, version), newerOnes);
    QVERIFY(KContactMessages::isSentTo(ContactStatus, version));
    QVERIFY(KContactMessages::isSentTo(ContactGender, version));
    QVERIFY(KContactMessages::isSentTo(ContactRefreshRequest, version));
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestKContactMessages)
#include "tst_kcontactmessages.moc"
