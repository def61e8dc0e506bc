/*
 * Checks the transfer messages against bytes put together by hand. cases() gives one entry for
 * each code from 1025 to 1039: a writer, the bytes expected for a protocol version, and a rewrite
 * step that reads the fields and writes them again. table() crosses the entries with three
 * versions and passes only an index and a version on, so the three table-driven tests call cases()
 * again and rely on it giving the same list in the same order. Two more tests pin down single
 * rules of the abort and data block writers.
 */
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "transfers/ktrafficmessages.h"
#include "wirebytes.h"

#include <QtTest>

#include <functional>

using namespace WireBytes;

namespace {

// Unicode strings and the newer date form; Latin-1 strings and the newer date form; Latin-1
// strings and Windows file times.
constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
// 0x30010 is above the 0x300 split in dateBytes() and below kV3, which comes to 0x30106, so this
// version pairs the newer date with the older strings.
constexpr int kV30 = 0x30010;
// 0x21A is below 0x300, so dateBytes() answers with the eight-byte file time.
constexpr int kOld = 0x21A;

// 2024-03-05 12:30:15 UTC.
QDateTime when()
{
    // The numbers in dateBytes() are worked out from this very instant; changing one means
    // changing the other.
    return QDateTime(QDate(2024, 3, 5), QTime(12, 30, 15), Qt::UTC);
}

// Gives the bytes of when() in the form the version uses, from literal numbers and not through the
// code under test. The newer form takes nine bytes, the older one eight.
QByteArray dateBytes(int version)
{
    // 2460375 is the Julian day of 2024-03-05, and 12:30:15 is 45015 seconds, written as 45015000
    // milliseconds.
    if (version >= 0x300)
        return u32(2460375) + u32(45015000) + QByteArray(1, '\x02');
    // 1709641815 is the instant in Unix seconds. Adding the 11644473600 seconds between 1601 and
    // 1970 and multiplying by ten million gives a Windows file time in steps of 100 nanoseconds.
    return i64((1709641815LL + 11644473600LL) * 10000000LL);
}

using TWriter = std::function<void(KCnxMsgOut &)>;
// Reads a message after its code with the readers and writes what they read again.
using TRewriter = std::function<bool(KCnxMsgIn &, KCnxMsgOut &)>;

// One message in both directions. write and expected must describe the same field values, since
// the reader test feeds expected() to rewrite and wants the same bytes back.
struct TCase
{
    const char *name;
    TWriter write;
    // Takes the protocol version, because strings and dates change their form with it.
    std::function<QByteArray(int)> expected;
    // Returns false as soon as a reader refuses, before it writes; the short-message test depends
    // on that.
    TRewriter rewrite;
};

// Builds the list afresh on each call. The entries capture their strings by value, so they stay
// usable after this function has returned.
QList<TCase> cases()
{
    // The accented letter lies outside ASCII, so a string written in the wrong form shows up in
    // the bytes.
    const QString path = QStringLiteral("\\\\bob\\Music\\caf\u00e9.mp3");
    const QString pass = QStringLiteral("pw");
    QList<TCase> c;
    c.append({"1025 TrafficRequestFile",
              [=](KCnxMsgOut &o) {
                  KTrafficMessages::writeRequestFile(o, {7, 42, path, pass});
              },
              [=](int v) {
                  return cat({i16(1025), i32(7), i32(42), str(path, v), str(pass, v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  TTrafficRequestFile m;
                  if (!KTrafficMessages::readRequestFile(in, &m))
                      return false;
                  KTrafficMessages::writeRequestFile(o, m);
                  return true;
              }});
    c.append({"1026 TrafficAcceptFile",
              [](KCnxMsgOut &o) {
                  // 5000000000 does not fit in 32 bits, so a size cut to four bytes would fail the
                  // comparison.
                  KTrafficMessages::writeAcceptFile(o, 42, {7, 5000000000LL, when()});
              },
              [](int v) {
                  return cat({i16(1026), i32(42), i32(7), i64(5000000000LL), dateBytes(v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  qint32 id = 0;
                  TTrafficAcceptFile m;
                  // The receiver's id stands first in the body, so it has to be read before the
                  // rest; the || stops at the first reader that refuses.
                  if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readAcceptFile(in, &m))
                      return false;
                  KTrafficMessages::writeAcceptFile(o, id, m);
                  return true;
              }});
    // Builds the entry for a message of two ids, 42 for the receiver and 7 for the sender. The two
    // differ, so swapped fields are noticed. The name stays null here and the caller sets it
    // before table() prints it.
    const auto idAndId = [](qint16 code, auto writer) {
        return TCase{nullptr, [=](KCnxMsgOut &o) { writer(o, 42, 7); },
                     [=](int) {
                         return cat({i16(code), i32(42), i32(7)});
                     },
                     [=](KCnxMsgIn &in, KCnxMsgOut &o) {
                         qint32 id = 0, other = 0;
                         if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readSenderId(in, &other))
                             return false;
                         writer(o, id, other);
                         return true;
                     }};
    };
    TCase queued = idAndId(1027, &KTrafficMessages::writeQueued);
    queued.name = "1027 TrafficQueued";
    c.append(queued);
    TCase start = idAndId(1028, &KTrafficMessages::writeStartFile);
    start.name = "1028 TrafficStartFile";
    c.append(start);
    TCase abort = idAndId(1029, &KTrafficMessages::writeAbort);
    abort.name = "1029 TrafficAbort";
    c.append(abort);
    c.append({"1030 TrafficSearchCrc",
              [](KCnxMsgOut &o) {
                  KTrafficMessages::writeSearchCrc(o, {42, 1048576, 0xDEADBEEF});
              },
              [](int v) {
                  // The body has a string after the id and a second 64-bit field, zero, before the
                  // checksum. The struct written above supplies neither, so the writer has to add
                  // them and the reader has to step over them.
                  return cat({i16(1030), i32(42), str(QString(), v), i64(1048576), i64(0), u32(0xDEADBEEF)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  TTrafficSearchCrc m;
                  if (!KTrafficMessages::readSearchCrc(in, &m))
                      return false;
                  KTrafficMessages::writeSearchCrc(o, m);
                  return true;
              }});
    c.append({"1031 TrafficCrcFound", [=](KCnxMsgOut &o) { KTrafficMessages::writeCrcFound(o, 42, path); },
              [=](int v) {
                  return cat({i16(1031), i32(42), str(path, v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  qint32 id = 0;
                  QString p;
                  if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readCrcFound(in, &p))
                      return false;
                  KTrafficMessages::writeCrcFound(o, id, p);
                  return true;
              }});
    c.append({"1032 TrafficRequestRange",
              [](KCnxMsgOut &o) {
                  KTrafficMessages::writeRequestRange(o, 7, {4194304, 123456});
              },
              [](int) {
                  return cat({i16(1032), i32(7), i64(4194304), i64(123456)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  qint32 id = 0;
                  TTrafficRequestRange m;
                  if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readRequestRange(in, &m))
                      return false;
                  KTrafficMessages::writeRequestRange(o, id, m);
                  return true;
              }});
    c.append({"1033 TrafficDataBlock",
              [](KCnxMsgOut &o) {
                  KTrafficMessages::writeDataBlock(o, 42, {8192, QByteArray("\x01\x02\x03", 3)});
              },
              [](int) {
                  // The length field has two bytes. Code, id, offset and length make 2 + 4 + 8 + 2
                  // = 16 bytes, and the three data bytes follow.
                  return cat({i16(1033), i32(42), i64(8192), u16(3), QByteArray("\x01\x02\x03", 3)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  qint32 id = 0;
                  TTrafficDataBlock m;
                  if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readDataBlock(in, &m))
                      return false;
                  KTrafficMessages::writeDataBlock(o, id, m);
                  return true;
              }});
    c.append({"1034 TrafficRequestDirectory",
              [=](KCnxMsgOut &o) {
                  KTrafficMessages::writeRequestDirectory(o, {42, path, pass});
              },
              [=](int v) {
                  return cat({i16(1034), i32(42), str(path, v), str(pass, v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  TTrafficRequestDirectory m;
                  if (!KTrafficMessages::readRequestDirectory(in, &m))
                      return false;
                  KTrafficMessages::writeRequestDirectory(o, m);
                  return true;
              }});
    // Builds the entry for a message that carries only the receiver's id. It takes a plain
    // function pointer, so the rewrite step can call the same writer again.
    const auto idOnly = [](const char *name, qint16 code, void (*writer)(KCnxMsgOut &, qint32)) {
        return TCase{name, [=](KCnxMsgOut &o) { writer(o, 42); },
                     [=](int) {
                         return cat({i16(code), i32(42)});
                     },
                     [=](KCnxMsgIn &in, KCnxMsgOut &o) {
                         qint32 id = 0;
                         if (!KTrafficMessages::readReceiverId(in, &id))
                             return false;
                         writer(o, id);
                         return true;
                     }};
    };
    c.append(idOnly("1035 TrafficDirectoryDone", 1035, &KTrafficMessages::writeDirectoryDone));
    c.append(idOnly("1036 TrafficCompleted", 1036, &KTrafficMessages::writeCompleted));
    c.append({"1037 TrafficRequestCrc",
              [=](KCnxMsgOut &o) {
                  KTrafficMessages::writeRequestCrc(o, {42, path});
              },
              [=](int v) {
                  return cat({i16(1037), i32(42), str(path, v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  TTrafficRequestCrc m;
                  if (!KTrafficMessages::readRequestCrc(in, &m))
                      return false;
                  KTrafficMessages::writeRequestCrc(o, m);
                  return true;
              }});
    // The four bytes of the checksum all differ, so a wrong byte order cannot pass.
    c.append({"1038 TrafficCrc", [](KCnxMsgOut &o) { KTrafficMessages::writeCrc(o, 42, 0x01020304); },
              [](int) {
                  return cat({i16(1038), i32(42), u32(0x01020304)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  qint32 id = 0;
                  quint32 crc = 0;
                  if (!KTrafficMessages::readReceiverId(in, &id) || !KTrafficMessages::readCrc(in, &crc))
                      return false;
                  KTrafficMessages::writeCrc(o, id, crc);
                  return true;
              }});
    const QString temp = QStringLiteral("\\\\alice\\^^Upload0000002A\\song.mp3");
    const QString dest = QStringLiteral("\\\\bob\\Inbox");
    c.append({"1039 TrafficOfferUpload",
              [=](KCnxMsgOut &o) {
                  KTrafficMessages::writeOfferUpload(o, {42, temp, 1000, when(), dest, pass});
              },
              [=](int v) {
                  // The 1 between the id and the name is not among the values given to the writer;
                  // it is part of the message's fixed layout.
                  return cat(
                      {i16(1039), i32(42), i32(1), str(temp, v), i64(1000), dateBytes(v), str(dest, v), str(pass, v)});
              },
              [](KCnxMsgIn &in, KCnxMsgOut &o) {
                  TTrafficOfferUpload m;
                  if (!KTrafficMessages::readOfferUpload(in, &m))
                      return false;
                  KTrafficMessages::writeOfferUpload(o, m);
                  return true;
              }});
    return c;
}

} // namespace

// The fifteen transfer messages, field by field, in every string and date form.
class TestKTrafficMessages : public QObject
{
    Q_OBJECT
private slots:
    void writersAreByteExact_data() { table(); }
    void writersAreByteExact();
    void readersTakeWhatWasWritten_data() { table(); }
    void readersTakeWhatWasWritten();
    void readersRefuseShortMessages_data() { table(); }
    void readersRefuseShortMessages();
    void abortNeverCarriesThePeerBit();
    void oversizedBlockIsCutToItsLengthField();

private:
    static void table();
};

// Makes 15 times 3, that is 45 rows. Only the index travels in a row, as the functions of a TCase
// would need a registered metatype to be a column.
void TestKTrafficMessages::table()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("version");
    const QList<TCase> all = cases();
    for (int i = 0; i < all.size(); ++i) {
        for (int version : {kV3, kV30, kOld})
            QTest::addRow("%s, version %x", all.at(i).name, version) << i << version;
    }
}

// Compares as spaced hex, so that a mismatch prints readable bytes.
void TestKTrafficMessages::writersAreByteExact()
{
    QFETCH(int, index);
    QFETCH(int, version);
    const TCase c = cases().at(index);
    KCnxMsgOut out(nullptr, version);
    c.write(out);
    QCOMPARE(out.body().toHex(' '), c.expected(version).toHex(' '));
}

void TestKTrafficMessages::readersTakeWhatWasWritten()
{
    QFETCH(int, index);
    QFETCH(int, version);
    const TCase c = cases().at(index);
    // As the frame hands it over, padded.
    KCnxMsgIn in(padded(c.expected(version)));
    // Set before the first string or date is read, because the readers choose the form by the
    // peer's version.
    in.setPeerVersion(version);
    qint16 code = 0;
    in >> code;
    KCnxMsgOut again(nullptr, version);
    // Equal bytes after reading and writing show that no field was lost or swapped, without
    // comparing each struct member by member.
    QVERIFY(c.rewrite(in, again));
    QCOMPARE(again.body().toHex(' '), c.expected(version).toHex(' '));
}

// Cuts each message at every length from one byte short down to its two-byte code and wants the
// readers to refuse. A message of six bytes is tried with 5, 4, 3 and 2.
void TestKTrafficMessages::readersRefuseShortMessages()
{
    QFETCH(int, index);
    QFETCH(int, version);
    const TCase c = cases().at(index);
    const QByteArray whole = c.expected(version);
    // Every cut inside the fields, down to the code alone.
    for (qsizetype size = whole.size() - 1; size >= 2; --size) {
        // Passed without padding: filler behind the cut would give the reader bytes to take for
        // the lost field.
        KCnxMsgIn in(whole.left(size));
        in.setPeerVersion(version);
        qint16 code = 0;
        in >> code;
        KCnxMsgOut again(nullptr, version);
        QVERIFY2(!c.rewrite(in, again), qPrintable(QStringLiteral("read from %1 bytes").arg(size)));
    }
}

void TestKTrafficMessages::abortNeverCarriesThePeerBit()
{
    KCnxMsgOut out(nullptr, kV3);
    // 0x80 | 16 is 144; the writer has to drop the high bit and send 16.
    KTrafficMessages::writeAbort(out, 12, 0x80 | 16);
    QCOMPARE(out.body().toHex(' '), cat({i16(1029), i32(12), i32(16)}).toHex(' '));
}

// A block's length field holds at most 65535, so 70000 bytes must be cut to that, in the field and
// in the data alike. A field that kept the low 16 bits of 70000 would say 4464.
void TestKTrafficMessages::oversizedBlockIsCutToItsLengthField()
{
    KCnxMsgOut out(nullptr, kV3);
    KTrafficMessages::writeDataBlock(out, 1, {0, QByteArray(70000, 'x')});
    QCOMPARE(out.body().size(), 2 + 4 + 8 + 2 + 65535);
    // The length starts at byte 14, behind the code (2), the id (4) and the offset (8).
    QCOMPARE(out.body().mid(14, 2), u16(65535));
}

QTEST_MAIN(TestKTrafficMessages)
#include "tst_ktrafficmessages.moc"
