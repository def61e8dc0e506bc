/*
 * Checks the byte form of message fields, which depends on the peer's version, by writing them
 * with KCnxMsgOut and reading them back with KCnxMsgIn. Table rows name a kind of field, and the
 * helpers write() and read() turn that name into the matching stream operator. The reader has to
 * be given the version before its first field, since strings and dates change form with it. Other
 * tests cover cut-off payloads, a chain of fields with padding, null values and lengths too large
 * for their length field.
 */
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

#include <QtTest>

namespace {

// The version a writer has when it knows no peer; strings then take the older form.
constexpr int NoPeer = KCnxMsgOut::NoVersion;

// The casts matter: the C++ type picks the operator, and with it the width on the wire. QFAIL only
// leaves this helper, so the calling test goes on after the failure is recorded.
void write(KCnxMsgOut &out, const QString &kind, const QVariant &v)
{
    if (kind == "i16")
        out << qint16(v.toInt());
    else if (kind == "u16")
        out << quint16(v.toUInt());
    else if (kind == "i32")
        out << qint32(v.toInt());
    else if (kind == "u32")
        out << quint32(v.toUInt());
    else if (kind == "u8")
        out << quint8(v.toUInt());
    else if (kind == "i64")
        out << qint64(v.toLongLong());
    else if (kind == "u64")
        out << quint64(v.toULongLong());
    else if (kind == "str")
        out << v.toString();
    else if (kind == "bytes")
        out << v.toByteArray();
    else if (kind == "date")
        out << v.toDateTime();
    else if (kind == "size")
        out << v.toSize();
    else
        QFAIL("unknown kind");
}

// Every target starts with a value that is not empty, such as 1 or "stale", so an operator that
// leaves it untouched on short input is caught. The 16-bit results are widened to the types the
// rows hold.
QVariant read(KCnxMsgIn &in, const QString &kind)
{
    if (kind == "i16") {
        qint16 x = 1;
        in >> x;
        return int(x);
    }
    if (kind == "u16") {
        quint16 x = 1;
        in >> x;
        return uint(x);
    }
    if (kind == "i32") {
        qint32 x = 1;
        in >> x;
        return x;
    }
    // A u8 is read as 32 bits because the writer widens it: 7 goes out as 07000000.
    if (kind == "u32" || kind == "u8") {
        quint32 x = 1;
        in >> x;
        return x;
    }
    if (kind == "i64") {
        qint64 x = 1;
        in >> x;
        return x;
    }
    if (kind == "u64") {
        quint64 x = 1;
        in >> x;
        return x;
    }
    if (kind == "str") {
        QString x = QStringLiteral("stale");
        in >> x;
        return x;
    }
    if (kind == "bytes") {
        QByteArray x("stale");
        in >> x;
        return x;
    }
    if (kind == "date") {
        QDateTime x = QDateTime::currentDateTime();
        in >> x;
        return x;
    }
    if (kind == "size") {
        QSize x(5, 5);
        in >> x;
        return x;
    }
    return QVariant();
}

// A fixed moment in UTC, so the expected bytes do not depend on the time zone of the machine.
const QDateTime kNewYearNoonUtc(QDate(2009, 1, 1), QTime(12, 0), Qt::UTC);

} // namespace

class TestKCnxMsg : public QObject
{
    Q_OBJECT
private slots:
    void fieldForms_data();
    void fieldForms();
    void shortMessages_data();
    void shortMessages();
    void chainOfFieldsWithPadding();
    void oldDatesComeBackAsLocalTime();
    void nullAndEmptyStrings();
    void signedAndUnsignedCodes();
    void overlongFieldsKeepTheirLengthField();
};

void TestKCnxMsg::fieldForms_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("wire");

    // At 0x300 strings still have the older form while dates already have the newer one; the two
    // change at different versions.
    const int v3 = 0x300;
    QTest::newRow("code") << v3 << "i16" << QVariant(0x0101) << QByteArray("0101");
    QTest::newRow("negative i32") << v3 << "i32" << QVariant(-1) << QByteArray("FFFFFFFF");
    // Shows the byte order, lowest byte first: 0xDEADBEEF becomes EF BE AD DE.
    QTest::newRow("u32") << v3 << "u32" << QVariant(0xDEADBEEFu) << QByteArray("EFBEADDE");
    QTest::newRow("u8 widened") << v3 << "u8" << QVariant(7u) << QByteArray("07000000");
    QTest::newRow("negative i64") << v3 << "i64" << QVariant(qint64(-2)) << QByteArray("FEFFFFFFFFFFFFFF");
    QTest::newRow("u64") << v3 << "u64" << QVariant(quint64(0x0102030405060708ULL)) << QByteArray("0807060504030201");
    // A byte array has a 16-bit length in front, here 0300 for three bytes.
    QTest::newRow("bytes") << v3 << "bytes" << QVariant(QByteArray("\x01\x02\x03")) << QByteArray("0300010203");
    // Two signed 32-bit numbers, width first: 81 is 0x51, and -1 is all ones.
    QTest::newRow("size") << v3 << "size" << QVariant(QSize(81, -1)) << QByteArray("51000000FFFFFFFF");

    // Strings: the newer form only above 0x3001B.
    QTest::newRow("string at 0x3001B") << 0x3001B << "str" << QVariant("abc") << QByteArray("0300616263");
    // The newer form has a 32-bit length that counts bytes, not characters, followed by UTF-16
    // with the low byte first: three characters make 06000000.
    QTest::newRow("string at 0x3001C") << 0x3001C << "str" << QVariant("abc") << QByteArray("06000000610062006300");
    QTest::newRow("empty string old") << 0x3001B << "str" << QVariant(QString("")) << QByteArray("0000");
    QTest::newRow("empty string new") << 0x3001C << "str" << QVariant(QString("")) << QByteArray("00000000");
    QTest::newRow("string without peer") << NoPeer << "str" << QVariant("abc") << QByteArray("0300616263");
    // The older form spends one byte on each character, so the accented letter is the single byte
    // E9 and the length is 1.
    QTest::newRow("latin-1 string old") << 0x205 << "str" << QVariant(QString::fromUtf8("é")) << QByteArray("0100E9");
    QTest::newRow("wide string new") << 0x40000 << "str" << QVariant(QString::fromUtf8("é€"))
                                     << QByteArray("04000000E900AC20");

    // Dates: the newer form from 0x300, the file time below it.
    QTest::newRow("utc date at 0x300") << 0x300 << "date" << QVariant(kNewYearNoonUtc)
                                       << QByteArray("31752500002E930202");
    QTest::newRow("local date at 0x3001C")
        << 0x3001C << "date" << QVariant(QDateTime(QDate(2009, 1, 1), QTime(12, 0), Qt::LocalTime))
        << QByteArray("31752500002E9302FF");
    // One version lower, the same moment is a single 64-bit number without a zone byte.
    QTest::newRow("date at 0x2FF") << 0x2FF << "date" << QVariant(kNewYearNoonUtc) << QByteArray("0020DC78086CC901");
}

void TestKCnxMsg::fieldForms()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, wire);

    // body() holds just the field's own bytes, so it can be compared directly with the wire
    // column.
    KCnxMsgOut out(nullptr, version);
    write(out, kind, value);
    QCOMPARE(out.body().toHex().toUpper(), wire);

    KCnxMsgIn in(QByteArray::fromHex(wire));
    in.setPeerVersion(version);
    const QVariant back = read(in, kind);
    QVERIFY(!in.isBad());
    // The field has to use up its bytes exactly; a byte left over would shift each field that
    // follows it.
    QCOMPARE(in.position(), in.payload().size());
    // Dates are compared as moments, because the older form comes back as local time even when UTC
    // was written.
    if (kind == "date")
        QCOMPARE(back.toDateTime().toMSecsSinceEpoch(), value.toDateTime().toMSecsSinceEpoch());
    else if (kind == "str")
        QCOMPARE(back.toString(), value.toString());
    else
        QCOMPARE(back, value);
}

// Each payload ends too early or has a length that cannot be right. The last column is what the
// target has to hold afterwards, in place of its starting value or a partial one.
void TestKCnxMsg::shortMessages_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVariant>("empty");

    QTest::newRow("nothing for i16") << 0 << "i16" << QByteArray("") << QVariant(0);
    QTest::newRow("half an i32") << 0 << "i32" << QByteArray("0102") << QVariant(0);
    QTest::newRow("seven of eight") << 0 << "i64" << QByteArray("01020304050607") << QVariant(qint64(0));
    // The length says five characters and only three follow; the result is empty, not the three
    // that are there.
    QTest::newRow("old string runs past") << 0x300 << "str" << QByteArray("0500616263") << QVariant(QString());
    // Just one of the two length bytes is present.
    QTest::newRow("old string length cut") << 0x300 << "str" << QByteArray("05") << QVariant(QString());
    QTest::newRow("new string runs past") << 0x3001C << "str" << QByteArray("0800000061006200") << QVariant(QString());
    // The length is 0x7FFFFFFE, which is even and so passes as whole characters. Added to a
    // position in 32 bits it would overflow, so it has to be compared with the bytes that remain.
    QTest::newRow("new string huge count") << 0x3001C << "str" << QByteArray("FEFFFF7F6100") << QVariant(QString());
    // All three announced bytes are there, but three bytes are not a whole number of 16-bit
    // characters, so the field is bad.
    QTest::newRow("new string odd count") << 0x3001C << "str" << QByteArray("03000000610062") << QVariant(QString());
    QTest::newRow("bytes run past") << 0 << "bytes" << QByteArray("0A000102") << QVariant(QByteArray());
    // Eight of nine bytes: day and time are complete, yet without the zone byte there is no date.
    QTest::newRow("new date without zone byte")
        << 0x300 << "date" << QByteArray("31752500002E9302") << QVariant(QDateTime());
    QTest::newRow("old date cut") << 0x2FF << "date" << QByteArray("0020DC78") << QVariant(QDateTime());
    // The width is complete and the height is cut in half; the result is the default QSize, not
    // one with only the width set.
    QTest::newRow("size cut") << 0 << "size" << QByteArray("510000000100") << QVariant(QSize());
}

void TestKCnxMsg::shortMessages()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QByteArray, payload);
    QFETCH(QVariant, empty);

    // The payload sits inside a larger buffer, so a reader that overruns it reads
    // bytes that are there but are not ours, and the compare shows it.
    QByteArray backing = QByteArray::fromHex(payload) + QByteArray(16, '\x5A');
    KCnxMsgIn in(backing.left(payload.size() / 2));
    in.setPeerVersion(version);
    const QVariant got = read(in, kind);
    QVERIFY(in.isBad());
    QCOMPARE(got, empty);
    // A failed read moves to the end of the payload even when unread bytes remain, so later fields
    // cannot start in the middle of a broken one.
    QCOMPARE(in.position(), in.payload().size());

    // Nothing after a short field reads as anything but empty.
    quint32 after = 1;
    in >> after;
    QCOMPARE(after, 0u);
}

void TestKCnxMsg::chainOfFieldsWithPadding()
{
    KCnxMsgOut out(nullptr, 0x3001C);
    out << qint16(0x104) << QStringLiteral("Ada") << quint8(1) << QByteArray("xy") << kNewYearNoonUtc << QSize(81, 81)
        << qint64(1) << quint16(3728);
    // As a frame delivers it: padded with zeros to a whole number of blocks.
    QByteArray payload = out.body();
    // The fields take 47 bytes, so (8 - 7) % 8 adds one zero. The outer % 8 keeps a body that
    // already fills its blocks from getting a whole extra block.
    payload.append((8 - payload.size() % 8) % 8, '\0');

    KCnxMsgIn in(payload);
    in.setPeerVersion(0x3001C);
    qint16 code;
    QString name;
    // Wider than the quint8 written above, because that value takes four bytes on the wire.
    quint32 flag;
    QByteArray bytes;
    QDateTime when;
    QSize size;
    qint64 big;
    quint16 port;
    in >> code >> name >> flag >> bytes >> when >> size >> big >> port;
    // The padding byte is still unread at this point, and leftover bytes do not make a message
    // bad.
    QVERIFY(!in.isBad());
    QCOMPARE(code, qint16(0x104));
    QCOMPARE(name, QStringLiteral("Ada"));
    QCOMPARE(flag, 1u);
    QCOMPARE(bytes, QByteArray("xy"));
    QCOMPARE(when, kNewYearNoonUtc);
    // Equal dates only mean the same moment, so the zone byte needs a check of its own.
    QCOMPARE(when.timeSpec(), Qt::UTC);
    QCOMPARE(size, QSize(81, 81));
    QCOMPARE(big, qint64(1));
    QCOMPARE(port, quint16(3728));
}

void TestKCnxMsg::oldDatesComeBackAsLocalTime()
{
    KCnxMsgOut out(nullptr, 0x2FF);
    out << QDateTime(QDate(2009, 1, 1), QTime(12, 0, 0, 999), Qt::UTC);
    KCnxMsgIn in(out.body());
    in.setPeerVersion(0x2FF);
    QDateTime back;
    in >> back;
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    // The file time keeps whole seconds only.
    QCOMPARE(back, kNewYearNoonUtc);

    // A file time counts steps of 100 nanoseconds, ten million to the second. The second value is
    // 9999999 steps past noon, just short of a full second, and still reads as noon.
    QCOMPARE(KCnxMsgOut::toFileTime(kNewYearNoonUtc), Q_UINT64_C(128752848000000000));
    QCOMPARE(KCnxMsgOut::fromFileTime(Q_UINT64_C(128752848009999999)), kNewYearNoonUtc);
}

void TestKCnxMsg::nullAndEmptyStrings()
{
    // A length of FFFFFFFF marks a null string and has no bytes after it, so it must not be taken
    // for a huge length. The second string then starts at byte 4.
    KCnxMsgIn in(QByteArray::fromHex("FFFFFFFF00000000"));
    in.setPeerVersion(0x3001C);
    QString a = QStringLiteral("x"), b = QStringLiteral("x");
    in >> a >> b;
    QVERIFY(!in.isBad());
    QVERIFY(a.isNull());
    QVERIFY(b.isEmpty());

    // A null date goes as a zero day and the time older clients used for none.
    KCnxMsgOut out(nullptr, 0x300);
    out << QDateTime();
    // Day zero, then FFFFFFFF for the time and FF for the zone byte; it has the same nine bytes as
    // any other date of this form, and it reads back as invalid.
    QCOMPARE(out.body().toHex().toUpper(), QByteArray("00000000FFFFFFFFFF"));
    KCnxMsgIn back(out.body());
    back.setPeerVersion(0x300);
    QDateTime when = QDateTime::currentDateTime();
    back >> when;
    QVERIFY(!when.isValid());
}

// The same two bytes serve both types: 0xF101 is 61697 unsigned and -3839 signed. A caller that
// reads codes as signed has to cast back to quint16 before comparing with values from 0x8000 up.
void TestKCnxMsg::signedAndUnsignedCodes()
{
    KCnxMsgOut out;
    out << quint16(0xF101);
    QCOMPARE(out.body(), QByteArray::fromHex("01F1"));
    // Two readers over the same body, because reading moves a reader's position forward.
    KCnxMsgIn asUnsigned(out.body()), asSigned(out.body());
    quint16 u = 0;
    qint16 s = 0;
    asUnsigned >> u;
    asSigned >> s;
    QCOMPARE(u, quint16(0xF101));
    QVERIFY(s < 0);
    QCOMPARE(quint16(s), quint16(0xF101));
}

void TestKCnxMsg::overlongFieldsKeepTheirLengthField()
{
    // A 16-bit length cannot say 65539: the length is taken modulo 65536 and only that
    // many bytes follow, so the fields after it still read where they were written.
    const QString text(65536 + 3, QLatin1Char('a'));
    // 65538 modulo 65536 is 2, so two bytes follow the length, just as three characters of the
    // text do.
    const QByteArray bytes(65536 + 2, 'b');
    KCnxMsgOut out(nullptr, 0x300);
    out << text << bytes << qint16(0x0102);
    QCOMPARE(out.body().toHex().toUpper(), QByteArray("0300616161020062620201"));

    KCnxMsgIn in(out.body());
    in.setPeerVersion(0x300);
    QString readText;
    QByteArray readBytes;
    qint16 after = 0;
    in >> readText >> readBytes >> after;
    QVERIFY(!in.isBad());
    QCOMPARE(readText, QStringLiteral("aaa"));
    QCOMPARE(readBytes, QByteArray("bb"));
    // The field after both overlong ones shows that the reader is still in step.
    QCOMPARE(after, qint16(0x0102));
}

QTEST_GUILESS_MAIN(TestKCnxMsg)
#include "tst_kcnxmsg.moc"
