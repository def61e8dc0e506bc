/*
 * Checks KBlowFish from two sides. Its starting tables are fed into a separate textbook Blowfish
 * and compared with published vectors, which tests the table contents without running the class's
 * own encryption. KBlowFish itself is then held to fixed ciphertexts, to round trips, and to
 * agreement between its single-block and whole-buffer calls. The two ciphers read a block's bytes
 * in opposite orders, big-endian for the published one and little-endian for KBlowFish, so their
 * ciphertexts can't be swapped. Each test sets a key before it enciphers anything.
 */
#include "network/wire/kblowfish.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

namespace {

// The published cipher over our initial tables: if the tables hold the digits of pi in
// their usual order, its published test vectors come out.
class PublishedCipher
{
public:
    // The key must not be empty, since its bytes are read from index 0 and the index wraps modulo
    // its size.
    explicit PublishedCipher(const QByteArray &key)
    {
        std::memcpy(P, KBlowFish::initialP(), sizeof P);
        std::memcpy(S, KBlowFish::initialS(), sizeof S);
        int j = 0;
        for (quint32 &p : P) {
            quint32 w = 0;
            for (int b = 0; b < 4; ++b) {
                // The uchar cast matters where char is signed: a key byte of 0xFF would otherwise
                // widen to all one bits and wipe out the bytes already in w.
                w = (w << 8) | uchar(key.at(j));
                // Short keys repeat across the 18 words: with 8 bytes, P[0] takes bytes 0 to 3,
                // P[1] bytes 4 to 7, and P[2] starts at byte 0 again.
                j = (j + 1) % key.size();
            }
            p ^= w;
        }
        // The pair l, r is never reset, so each encryption takes the previous result as input and
        // already uses the entries replaced so far. Both loops must therefore run in this order, P
        // before S.
        quint32 l = 0, r = 0;
        for (int i = 0; i < 18; i += 2) {
            encrypt(l, r);
            P[i] = l;
            P[i + 1] = r;
        }
        for (auto &box : S)
            for (int i = 0; i < 256; i += 2) {
                encrypt(l, r);
                box[i] = l;
                box[i + 1] = r;
            }
    }
    void encrypt(quint32 &l, quint32 &r) const
    {
        for (int i = 0; i < 16; ++i) {
            l ^= P[i];
            // Each byte of l, highest first, indexes its own box: 0x01020304 picks S[0][1],
            // S[1][2], S[2][3] and S[3][4]. The additions rely on quint32 wrapping modulo 2^32,
            // and the brackets fix the add, xor, add order.
            r ^= ((S[0][l >> 24] + S[1][(l >> 16) & 255]) ^ S[2][(l >> 8) & 255]) + S[3][l & 255];
            std::swap(l, r);
        }
        // Undoes the swap of the sixteenth round, which the cipher doesn't have, before the last
        // two key words go in.
        std::swap(l, r);
        r ^= P[16];
        l ^= P[17];
    }

private:
    quint32 P[18];
    quint32 S[4][256];
};

QByteArray randomBytes(int size)
{
    // The buffer starts uninitialized, so the loop has to write every byte.
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row. The names given to QFETCH must match the column
// names.
class TestKBlowFish : public QObject
{
    Q_OBJECT
private slots:
    void initialTablesArePi_data();
    void initialTablesArePi();
    void knownCiphertext_data();
    void knownCiphertext();
    void roundTrip_data();
    void roundTrip();
    void blocksTogetherAsAlone_data();
    void blocksTogetherAsAlone();
    void emptyKeyLeavesDataAlone();
    void partialBlocksStayPlain();
    void longKeyUsesFirst72Bytes();
};

void TestKBlowFish::initialTablesArePi_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("zero") << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("0000000000000000")
                          << QByteArray::fromHex("4EF997456198DD78");
    QTest::newRow("ones") << QByteArray::fromHex("FFFFFFFFFFFFFFFF") << QByteArray::fromHex("FFFFFFFFFFFFFFFF")
                          << QByteArray::fromHex("51866FD5B85ECB8A");
    QTest::newRow("counting") << QByteArray::fromHex("0123456789ABCDEF") << QByteArray::fromHex("1111111111111111")
                              << QByteArray::fromHex("61F9C3802281B096");
    QTest::newRow("reverse") << QByteArray::fromHex("FEDCBA9876543210") << QByteArray::fromHex("0123456789ABCDEF")
                             << QByteArray::fromHex("0ACEAB0FC6A0A28D");
}

void TestKBlowFish::initialTablesArePi()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const auto *p = reinterpret_cast<const uchar *>(plain.constData());
    // Published vectors are big-endian: 0123456789ABCDEF loads as l = 0x01234567 and r =
    // 0x89ABCDEF.
    quint32 l = qFromBigEndian<quint32>(p), r = qFromBigEndian<quint32>(p + 4);
    PublishedCipher(key).encrypt(l, r);
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(l, out.data());
    qToBigEndian(r, out.data() + 4);
    QCOMPARE(out.toHex().toUpper(), cipher.toHex().toUpper());
}

void TestKBlowFish::knownCiphertext_data()
{
    // Worked out by hand-written code apart from ours (tools/wirevectors.py).
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("one-letter key") << "a" << QByteArray::fromHex("0000000000000000")
                                    << QByteArray::fromHex("4272C14590EC2079");
    QTest::newRow("three-letter key") << "abc" << QByteArray::fromHex("0001020304050607")
                                      << QByteArray::fromHex("02DD329A7BE9C5F8");
    // Both 8-byte halves of the plaintext are equal and so are both halves of the ciphertext:
    // blocks are enciphered independently, with no chaining.
    QTest::newRow("equal blocks") << "K3y-0f-a-c0ntact" << QByteArray::fromHex("61626364656667686162636465666768")
                                  << QByteArray::fromHex("F692A1A0CFA3DC23F692A1A0CFA3DC23");
    // Longer than the 72 bytes that the 18 key words can take in.
    QTest::newRow("80-byte key") << QString(80, QLatin1Char('x')) << QByteArray::fromHex("0000000000000000")
                                 << QByteArray::fromHex("0D992D56E82E41A2");
}

void TestKBlowFish::knownCiphertext()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    KBlowFish fish;
    fish.setKey(key);
    QByteArray data = plain;
    fish.encrypt(data);
    QCOMPARE(data.toHex().toUpper(), cipher.toHex().toUpper());
    QCOMPARE(fish.decrypt(cipher), plain);
}

void TestKBlowFish::roundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::newRow("one byte key, one block") << "z" << 8;
    QTest::newRow("latin-1 key") << QString::fromUtf8("clé-ß") << 64;
    QTest::newRow("server key, big body") << "5f1e0c9a7b3d42e8a6c1f0b9d8e7a6c5" << 65000;
    QTest::newRow("empty data") << "k" << 0;
}

void TestKBlowFish::roundTrip()
{
    QFETCH(QString, key);
    QFETCH(int, size);
    KBlowFish fish;
    fish.setKey(key);
    const QByteArray plain = randomBytes(size);
    QByteArray data = plain;
    fish.encrypt(data);
    QCOMPARE(data.size(), plain.size());
    // Empty data stays equal to itself, so the inequality holds only for rows with content.
    if (size > 0)
        QVERIFY(data != plain);
    QCOMPARE(fish.decrypt(data), plain);

    quint32 l = 0x01234567, r = 0x89ABCDEF;
    fish.encryptBlock(l, r);
    fish.decryptBlock(l, r);
    QCOMPARE(l, 0x01234567u);
    QCOMPARE(r, 0x89ABCDEFu);
}

void TestKBlowFish::blocksTogetherAsAlone_data()
{
    QTest::addColumn<int>("blocks");
    // Counts around 4 and 8 leave different remainders when blocks are taken in groups; 8125
    // blocks make 65000 bytes.
    for (int blocks : {1, 3, 4, 5, 7, 8, 9, 16, 17, 8125})
        QTest::addRow("%d blocks", blocks) << blocks;
}

void TestKBlowFish::blocksTogetherAsAlone()
{
    // Long data is enciphered several blocks at a time: every block must come out as it
    // does on its own, whatever its place.
    QFETCH(int, blocks);
    KBlowFish fish;
    fish.setKey(QStringLiteral("5f1e0c9a7b3d42e8a6c1f0b9d8e7a6c5"));
    const QByteArray plain = randomBytes(8 * blocks);
    QByteArray expected = plain;
    for (int i = 0; i < blocks; ++i) {
        uchar *p = reinterpret_cast<uchar *>(expected.data()) + 8 * i;
        // Buffer calls read each half little-endian, so bytes 00 01 02 03 become 0x03020100; the
        // expected data must be built the same way to match.
        quint32 l = qFromLittleEndian<quint32>(p);
        quint32 r = qFromLittleEndian<quint32>(p + 4);
        fish.encryptBlock(l, r);
        qToLittleEndian(l, p);
        qToLittleEndian(r, p + 4);
    }
    QByteArray data = plain;
    fish.encrypt(data);
    QCOMPARE(data, expected);
    QCOMPARE(fish.decrypt(data), plain);
    // From one place into another, out of line with the blocks (as behind a frame's
    // length): the same blocks, and nothing written around them.
    QByteArray moved(8 * blocks + 3, 'x');
    // For one block, moved has 11 bytes: guards at 0 and 1, the block at 2 to 9, and a last guard
    // at 10.
    fish.encrypt(plain.constData(), moved.data() + 2, plain.size());
    QCOMPARE(moved.mid(2, plain.size()), expected);
    QCOMPARE(moved.first(2), QByteArray("xx"));
    QCOMPARE(moved.back(), 'x');
    // Source and destination are the same here, so the pointer form must also work in place.
    fish.decrypt(moved.constData() + 2, moved.data() + 2, plain.size());
    QCOMPARE(moved.mid(2, plain.size()), plain);
    QByteArray back(plain.size(), '\0');
    fish.decrypt(data.constData(), back.data(), data.size());
    QCOMPARE(back, plain);
    fish.decryptInPlace(data);
    QCOMPARE(data, plain);
}

void TestKBlowFish::emptyKeyLeavesDataAlone()
{
    KBlowFish fish;
    fish.setKey(QString());
    QVERIFY(!fish.isOn());
    // 24 bytes are three whole blocks, so it is the missing key that leaves them alone, not their
    // length.
    const QByteArray plain = randomBytes(24);
    QByteArray data = plain;
    fish.encrypt(data);
    QCOMPARE(data, plain);
    QCOMPARE(fish.decrypt(plain), plain);
    QByteArray copied(plain.size(), '\0');
    fish.encrypt(plain.constData(), copied.data(), plain.size());
    QCOMPARE(copied, plain);
    // Clears the earlier result, so the comparison passes only if decrypt really copies the bytes.
    copied.fill('\0');
    fish.decrypt(plain.constData(), copied.data(), plain.size());
    QCOMPARE(copied, plain);
}

void TestKBlowFish::partialBlocksStayPlain()
{
    KBlowFish fish;
    fish.setKey(QStringLiteral("key"));
    // One whole block and a half: decrypt leaves all 12 bytes as they were, including the first 8.
    const QByteArray twelve = randomBytes(12);
    QCOMPARE(fish.decrypt(twelve), twelve);
    QByteArray copied(12, '\0');
    fish.decrypt(twelve.constData(), copied.data(), 12);
    QCOMPARE(copied, twelve);
}

void TestKBlowFish::longKeyUsesFirst72Bytes()
{
    const QString base(72, QLatin1Char('q'));
    KBlowFish a, b, c;
    a.setKey(base + QStringLiteral("tail"));
    b.setKey(base + QStringLiteral("other"));
    // Differs from the other keys' first 72 bytes only in the last one, which shows that byte 72
    // still counts.
    c.setKey(base.left(71) + QStringLiteral("r"));
    QByteArray da(8, '\0'), db(8, '\0'), dc(8, '\0');
    a.encrypt(da);
    b.encrypt(db);
    c.encrypt(dc);
    QCOMPARE(da, db);
    QVERIFY(da != dc);
}

QTEST_GUILESS_MAIN(TestKBlowFish)
#include "tst_kblowfish.moc"
