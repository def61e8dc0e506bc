#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/wire/ktcpsocket.h"
#include "spin.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("K3y-0f-a-c0ntact");

// Message 0x101 with the number 7 and the old-form string "abc", and the frames it
// makes with and without a key (worked out by tools/wirevectors.py, apart from our code).
const QByteArray kBody = QByteArray::fromHex("0101070000000300616263");
const QByteArray kFrameKeyed = QByteArray::fromHex("120016122ACAE4499D2ECA34E77400E99ED8");
const QByteArray kFramePlain = QByteArray::fromHex("120001010700000003006162630000000000");

KCnxMsgOut message(qint16 code, int filler = 0)
{
    KCnxMsgOut out;
    out << code;
    if (filler > 0)
        out << QByteArray(filler, 'f');
    return out;
}

// A frame with an unkeyed body of just a code, as a peer without cipher sends it.
QByteArray plainFrame(qint16 code)
{
    QByteArray frame = QByteArray::fromHex("0A00");
    frame.append(char(code & 0xFF)).append(char((code >> 8) & 0xFF)).append(6, '\0');
    return frame;
}

} // namespace

class TestKCnxVpn : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exchangeOverLoopback();
    void framesOnTheWire_data();
    void framesOnTheWire();
    void frameSplitOverManyReads();
    void emptyFrameYieldsNothing();
    void tooShortLengthCloses_data();
    void tooShortLengthCloses();
    void bodyLimit();
    void fullQueueAborts_data();
    void fullQueueAborts();
    void readingPausesWhileMessagesWait();
    void backgroundYieldsToNormal();
    void manyFramesGoInOrderInFewWrites_data();
    void manyFramesGoInOrderInFewWrites();
    void framesWaitingBehindABusySocketKeepTheirOrder();
    void readyWriteWhenLastFrameTaken();
    void nothingSentUnlessConnected();
    void disconnectDropsEverything();
    void timeoutClosesGracefully();
    void acceptedConnectionReadsWhatAlreadyArrived();
    void oddBodyHandedOnUndeciphered();
    void deletingClosesTheStream();
    void largeFramesOnTheWire_data();
    void largeFramesOnTheWire();
    void largeAndSmallBodiesArriveWholeAndInOrder_data();
    void largeAndSmallBodiesArriveWholeAndInOrder();
    void framesSentOnReadyWriteJoinTheWrite_data();
    void framesSentOnReadyWriteJoinTheWrite();
    void bodiesTheReaderKeepsStayWhole_data();
    void bodiesTheReaderKeepsStayWhole();
    void closeAfterTheLastFrameSendsEverything_data();
    void closeAfterTheLastFrameSendsEverything();
    void disconnectDropsLargeFramesOnTheirWay();
    void badLengthAfterLargeFramesHandsThemOnFirst();

private:
    // Our connection on one end of a loopback pair, a bare socket on the other.
    std::unique_ptr<KCnxVpn> connectToRaw(const QString &key);
    // Our connection accepted by the server side, a second one dialling.
    std::unique_ptr<KCnxVpn> dial(const QString &key);
    std::unique_ptr<KCnxVpn> waitConnected(std::unique_ptr<KCnxVpn> cnx);
    // Whether the accepted side holds a message, waiting for one until the deadline.
    bool waitForMessage(QSignalSpy &arrived, const QDeadlineTimer &deadline);
    QByteArray readRaw(qint64 size);
    // The codes of the next plain frames the bare socket receives.
    QList<int> rawCodes(int count);

    std::unique_ptr<QTcpServer> mServer;
    std::unique_ptr<QTcpSocket> mRaw;
    std::unique_ptr<KCnxVpn> mAccepted;
};

void TestKCnxVpn::init()
{
    mServer = std::make_unique<QTcpServer>();
    QVERIFY(mServer->listen(QHostAddress::LocalHost));
}

void TestKCnxVpn::cleanup()
{
    mAccepted.reset();
    mRaw.reset();
    mServer.reset();
}

std::unique_ptr<KCnxVpn> TestKCnxVpn::connectToRaw(const QString &key)
{
    auto cnx = std::make_unique<KCnxVpn>(key, new KTcpSocket(new QTcpSocket));
    cnx->connectToHost(QStringLiteral("127.0.0.1"), mServer->serverPort());
    if (!mServer->waitForNewConnection(TestWait::ceiling()))
        return nullptr;
    mRaw.reset(mServer->nextPendingConnection());
    mRaw->setParent(nullptr);
    return waitConnected(std::move(cnx));
}

std::unique_ptr<KCnxVpn> TestKCnxVpn::dial(const QString &key)
{
    auto cnx = std::make_unique<KCnxVpn>(key, new KTcpSocket(new QTcpSocket));
    cnx->connectToHost(QStringLiteral("127.0.0.1"), mServer->serverPort());
    if (!mServer->waitForNewConnection(TestWait::ceiling()))
        return nullptr;
    mAccepted = std::make_unique<KCnxVpn>(key, new KTcpSocket(mServer->nextPendingConnection()));
    return waitConnected(std::move(cnx));
}

std::unique_ptr<KCnxVpn> TestKCnxVpn::waitConnected(std::unique_ptr<KCnxVpn> cnx)
{
    QSignalSpy connected(cnx.get(), &KCnx::connected);
    if (!cnx->isConnected())
        connected.wait(TestWait::ceiling());
    return cnx->isConnected() ? std::move(cnx) : nullptr;
}

bool TestKCnxVpn::waitForMessage(QSignalSpy &arrived, const QDeadlineTimer &deadline)
{
    if (mAccepted->messagesAvailable() > 0)
        return true;
    // Nothing is decoded between the look above and the wait: a frame that comes is
    // announced inside it.
    arrived.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    return mAccepted->messagesAvailable() > 0;
}

QByteArray TestKCnxVpn::readRaw(qint64 size)
{
    QSignalSpy arrived(mRaw.get(), &QIODevice::readyRead);
    const QDeadlineTimer deadline(TestWait::ceiling());
    while (mRaw->bytesAvailable() < size && !deadline.hasExpired())
        arrived.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    return mRaw->read(size);
}

QList<int> TestKCnxVpn::rawCodes(int count)
{
    QList<int> result;
    for (int i = 0; i < count; ++i) {
        const QByteArray length = readRaw(2);
        if (length.size() != 2)
            break;
        const QByteArray body = readRaw(qFromLittleEndian<quint16>(length.constData()) - 2);
        if (body.size() < 2)
            break;
        result << qFromLittleEndian<qint16>(body.constData());
    }
    return result;
}

void TestKCnxVpn::exchangeOverLoopback()
{
    auto cnx = dial(kKey);
    QVERIFY(cnx);
    QCOMPARE(mAccepted->state(), int(KSocket::Connected));

    KCnxMsgOut hello(nullptr, 0x3001C);
    hello << qint16(0x101) << QStringLiteral("Grüße") << quint32(3728) << QByteArray("addr");
    cnx->send(&hello, 0);
    cnx->send(&hello, 1);
    QTRY_COMPARE(mAccepted->messagesAvailable(), 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
        in->setPeerVersion(0x3001C);
        qint16 code;
        QString text;
        quint32 port;
        QByteArray bytes;
        *in >> code >> text >> port >> bytes;
        QVERIFY(!in->isBad());
        QCOMPARE(code, qint16(0x101));
        QCOMPARE(text, QStringLiteral("Grüße"));
        QCOMPARE(port, 3728u);
        QCOMPARE(bytes, QByteArray("addr"));
        // Frame padding follows the fields and is never reached.
        QCOMPARE(in->payload().size() % 8, 0);
    }
    QCOMPARE(mAccepted->messagesAvailable(), 0);

    const KCnxMsgOut answer = message(0x102, 100);
    mAccepted->send(&answer, 0);
    QTRY_COMPARE(cnx->messagesAvailable(), 1);
    std::unique_ptr<KCnxMsgIn> in(cnx->read());
    QCOMPARE(in->payload().left(answer.body().size()), answer.body());
}

void TestKCnxVpn::framesOnTheWire_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("keyed") << kKey << kFrameKeyed;
    QTest::newRow("no key: padded, plain") << QString() << kFramePlain;
}

void TestKCnxVpn::framesOnTheWire()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, frame);
    auto cnx = connectToRaw(key);
    QVERIFY(cnx);

    KCnxMsgOut out;
    out << qint16(0x101) << quint32(7) << QStringLiteral("abc");
    QCOMPARE(out.body(), kBody);
    cnx->send(&out, 0);
    QCOMPARE(readRaw(frame.size()).toHex().toUpper(), frame.toHex().toUpper());

    mRaw->write(frame);
    QTRY_COMPARE(cnx->messagesAvailable(), 1);
    std::unique_ptr<KCnxMsgIn> in(cnx->read());
    QCOMPARE(in->payload(), kBody + QByteArray(5, '\0'));
}

void TestKCnxVpn::frameSplitOverManyReads()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    QSignalSpy socketEvents(cnx->socket(), &KSocket::readyRead);
    QSignalSpy frames(cnx.get(), &KCnxVpn::readyRead);
    const QByteArray stream = kFrameKeyed + kFrameKeyed;
    for (char byte : stream) {
        const int before = socketEvents.count();
        mRaw->write(&byte, 1);
        mRaw->flush();
        QTRY_VERIFY(socketEvents.count() > before);
    }
    QTRY_COMPARE(cnx->messagesAvailable(), 2);
    QCOMPARE(frames.count(), 2);
    QCOMPARE(socketEvents.count(), stream.size());
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<KCnxMsgIn> in(cnx->read());
        QCOMPARE(in->payload(), kBody + QByteArray(5, '\0'));
    }

    // Many frames in one write are all decoded.
    QByteArray burst;
    for (qint16 code = 1; code <= 20; ++code)
        burst += kFrameKeyed;
    mRaw->write(burst);
    QTRY_COMPARE(cnx->messagesAvailable(), 20);
}

void TestKCnxVpn::emptyFrameYieldsNothing()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    mRaw->write(QByteArray::fromHex("0200") + plainFrame(0x123));
    QTRY_COMPARE(cnx->messagesAvailable(), 1);
    std::unique_ptr<KCnxMsgIn> in(cnx->read());
    qint16 code;
    *in >> code;
    QCOMPARE(code, qint16(0x123));
    QTest::qWait(20);
    QCOMPARE(cnx->messagesAvailable(), 0);
    QCOMPARE(cnx->state(), int(KSocket::Connected));
}

void TestKCnxVpn::tooShortLengthCloses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("length 0") << QByteArray::fromHex("0000") + kFramePlain;
    QTest::newRow("length 1") << QByteArray::fromHex("0100") + kFramePlain;
    QTest::newRow("after a good frame") << kFramePlain + QByteArray::fromHex("0100") + kFramePlain;
}

void TestKCnxVpn::tooShortLengthCloses()
{
    QFETCH(QByteArray, bytes);
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    QSignalSpy down(cnx.get(), &KCnx::disconnected);
    mRaw->write(bytes);
    QTRY_COMPARE(down.count(), 1);
    QCOMPARE(cnx->state(), int(KSocket::Unconnected));
    QCOMPARE(cnx->messagesAvailable(), 0);
    QTRY_COMPARE(mRaw->state(), QAbstractSocket::UnconnectedState);
}

void TestKCnxVpn::bodyLimit()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    // Code (2) + array length (2) + filler.
    const KCnxMsgOut tooBig = message(0x401, 65000 - 4);
    const KCnxMsgOut largest = message(0x402, 64999 - 4);
    QCOMPARE(tooBig.body().size(), 65000);
    QCOMPARE(largest.body().size(), 64999);
    cnx->send(&tooBig, 0);
    QCOMPARE(cnx->messagesToWrite(), 0);
    cnx->send(&largest, 0);
    QCOMPARE(cnx->messagesToWrite(), 1);

    const QByteArray frame = readRaw(65002);
    QCOMPARE(frame.size(), 65002);
    QCOMPARE(frame.left(2).toHex(), QByteArray("eafd"));
    KBlowFish fish;
    fish.setKey(kKey);
    QCOMPARE(fish.decrypt(frame.mid(2)), largest.body() + QByteArray(1, '\0'));
    QTest::qWait(20);
    QCOMPARE(mRaw->bytesAvailable(), qint64(0));

    // The receiver takes the largest frame too.
    mRaw->write(frame);
    QTRY_COMPARE(cnx->messagesAvailable(), 1);
    std::unique_ptr<KCnxMsgIn> in(cnx->read());
    QCOMPARE(in->payload().size(), 65000);
}

void TestKCnxVpn::fullQueueAborts_data()
{
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("background");
    QTest::addColumn<bool>("aborts");
    QTest::newRow("2047 normal") << 2047 << 0 << false;
    QTest::newRow("2048 normal") << 2048 << 0 << true;
    QTest::newRow("2048 background") << 0 << 2048 << true;
    QTest::newRow("2047 of each") << 2047 << 2047 << false;
    QTest::newRow("far too many") << 5000 << 0 << true;
}

void TestKCnxVpn::fullQueueAborts()
{
    QFETCH(int, normal);
    QFETCH(int, background);
    QFETCH(bool, aborts);
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    QSignalSpy down(cnx.get(), &KCnx::disconnected);
    const KCnxMsgOut out = message(0x101);
    for (int i = 0; i < normal; ++i)
        cnx->send(&out, 0);
    for (int i = 0; i < background; ++i)
        cnx->send(&out, 1);
    // Nothing leaves before the event loop runs, and the queue never grows past its limit.
    QCOMPARE(cnx->messagesToWrite(), qMin(normal, 2048) + qMin(background, 2048));
    if (aborts) {
        QTRY_COMPARE(down.count(), 1);
        QCOMPARE(cnx->messagesToWrite(), 0);
        QTRY_COMPARE(mRaw->state(), QAbstractSocket::UnconnectedState);
    } else {
        const int frames = normal + background;
        QCOMPARE(readRaw(qint64(frames) * 10).size(), frames * 10);
        QCOMPARE(cnx->messagesToWrite(), 0);
        QCOMPARE(down.count(), 0);
    }
}

void TestKCnxVpn::readingPausesWhileMessagesWait()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    QByteArray burst;
    for (int i = 0; i < 1024; ++i)
        burst += plainFrame(qint16(i));
    mRaw->write(burst);
    QTRY_COMPARE(cnx->messagesAvailable(), 1024);

    mRaw->write(plainFrame(2000) + plainFrame(2001) + plainFrame(2002));
    QTRY_COMPARE(cnx->socket()->bytesAvailable(), qint64(30));
    QTest::qWait(50);
    QCOMPARE(cnx->messagesAvailable(), 1024);

    std::unique_ptr<KCnxMsgIn> first(cnx->read());
    qint16 code = -1;
    *first >> code;
    QCOMPARE(code, qint16(0));
    QCOMPARE(cnx->messagesAvailable(), 1023);
    QTRY_COMPARE(cnx->messagesAvailable(), 1026);
    QCOMPARE(cnx->socket()->bytesAvailable(), qint64(0));
}

void TestKCnxVpn::backgroundYieldsToNormal()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    auto codes = [this](int count) {
        QList<int> result;
        const QByteArray bytes = readRaw(qint64(count) * 10);
        for (int i = 0; i + 10 <= bytes.size(); i += 10)
            result << qFromLittleEndian<qint16>(bytes.constData() + i + 2);
        return result;
    };
    const KCnxMsgOut b1 = message(0x601), b2 = message(0x602), b3 = message(0x603);
    const KCnxMsgOut n1 = message(0x101), n2 = message(0x102);

    // Thumbnails queued before normal messages still leave after them.
    cnx->send(&b1, 1);
    cnx->send(&b2, 1);
    cnx->send(&n1, 0);
    cnx->send(&b3, 1);
    cnx->send(&n2, 0);
    QCOMPARE(codes(5), (QList<int>{0x101, 0x102, 0x601, 0x602, 0x603}));

    // A normal message overtakes the thumbnails still waiting behind the write in flight
    // (three large ones do not fit in one write).
    const KCnxMsgOut big1 = message(0x601, 40000), big2 = message(0x602, 40000), big3 = message(0x603, 40000);
    cnx->send(&big1, 1);
    cnx->send(&big2, 1);
    cnx->send(&big3, 1);
    QCoreApplication::sendPostedEvents(cnx.get(), QEvent::MetaCall);
    QCOMPARE(cnx->messagesToWrite(), 2);
    cnx->send(&n1, 0);
    QCOMPARE(rawCodes(4), (QList<int>{0x601, 0x101, 0x602, 0x603}));
}

void TestKCnxVpn::manyFramesGoInOrderInFewWrites_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::newRow("small, keyed") << kKey << 20;
    QTest::newRow("small, plain") << QString() << 20;
    QTest::newRow("mixed sizes, keyed") << kKey << 9000;
}

// Everything queued at once leaves in writes of at most 64 KiB, the normal queue's
// frames first and each queue in its own order, and arrives whole.
void TestKCnxVpn::manyFramesGoInOrderInFewWrites()
{
    QFETCH(QString, key);
    QFETCH(int, size);
    auto cnx = dial(key);
    QVERIFY(cnx);
    constexpr int normal = 1500, background = 500;
    QList<KCnxMsgOut> sent;
    for (int i = 0; i < normal + background; ++i) {
        // Codes 0x101.. for the normal queue, 0x601.. for thumbnails; sizes vary so that
        // frames straddle the write bound.
        const bool thumb = i % 4 == 3;
        KCnxMsgOut out;
        out << qint16(thumb ? 0x601 : 0x101) << qint32(i) << QByteArray((i * 37) % (size + 1), char(i));
        cnx->send(&out, thumb ? 1 : 0);
    }
    QCOMPARE(cnx->messagesToWrite(), normal + background);
    QCoreApplication::sendPostedEvents(cnx.get(), QEvent::MetaCall);
    const int left = cnx->messagesToWrite();
    QVERIFY2(left < normal + background - 1, "one write took several frames");
    QVERIFY(cnx->socket()->bytesToWrite() <= KCnxVpn::MaxWriteBytes);

    QList<int> normalOrder, backgroundOrder;
    bool backgroundStarted = false;
    bool normalAfterBackground = false;
    QSignalSpy arrived(mAccepted.get(), &KCnxVpn::readyRead);
    const QDeadlineTimer deadline(30000);
    while (normalOrder.size() + backgroundOrder.size() < normal + background && !deadline.hasExpired()) {
        if (!waitForMessage(arrived, deadline))
            continue;
        std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
        qint16 code = 0;
        qint32 index = -1;
        QByteArray filler;
        *in >> code >> index >> filler;
        QCOMPARE(filler, QByteArray((index * 37) % (size + 1), char(index)));
        if (code == 0x601) {
            backgroundStarted = true;
            backgroundOrder << index;
        } else {
            normalAfterBackground = normalAfterBackground || backgroundStarted;
            normalOrder << index;
        }
    }
    QCOMPARE(normalOrder.size(), normal);
    QCOMPARE(backgroundOrder.size(), background);
    QVERIFY(!normalAfterBackground);
    QVERIFY(std::is_sorted(normalOrder.begin(), normalOrder.end()));
    QVERIFY(std::is_sorted(backgroundOrder.begin(), backgroundOrder.end()));
}

// While the socket still holds a write the cipher works ahead on what waits in the
// queues: those frames must still leave once, enciphered once, each queue in its order,
// and a normal message sent meanwhile must still go before every background frame not
// yet handed to the socket.
void TestKCnxVpn::framesWaitingBehindABusySocketKeepTheirOrder()
{
    auto *socket = new QTcpSocket;
    // A small fixed send buffer, so the socket stays busy once the peer stops reading.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16384);
    auto cnx = std::make_unique<KCnxVpn>(kKey, new KTcpSocket(socket));
    cnx->connectToHost(QStringLiteral("127.0.0.1"), mServer->serverPort());
    QVERIFY(mServer->waitForNewConnection(TestWait::ceiling()));
    mAccepted = std::make_unique<KCnxVpn>(kKey, new KTcpSocket(mServer->nextPendingConnection()));
    QTRY_COMPARE(cnx->state(), int(KSocket::Connected));

    const auto filler = [](int index, int size) { return QByteArray(size, char('a' + index % 26)); };
    // The peer stops reading with this many messages waiting.
    for (int i = 0; i < KCnxVpn::MaxWaiting; ++i) {
        KCnxMsgOut out;
        out << qint16(0x101) << qint32(i);
        cnx->send(&out, 0);
    }
    QTRY_COMPARE(mAccepted->messagesAvailable(), KCnxVpn::MaxWaiting);

    // Thumbnails until the socket holds bytes it cannot pass on and more wait behind it,
    // still so after socket events while it stays busy (the cipher works ahead on the
    // waiting frames then). A loaded machine may find the kernel's buffers still taking
    // bytes after the first pause: then more thumbnails fill them.
    constexpr int thumbSize = 20000;
    int thumbs = 0;
    const auto busy = [&](int behind) { return cnx->socket()->bytesToWrite() > 0 && cnx->messagesToWrite() > behind; };
    const QDeadlineTimer filling(20000);
    while (!filling.hasExpired() && thumbs < KCnxVpn::MaxQueued - 10) {
        for (int i = 0; i < 10; ++i, ++thumbs) {
            KCnxMsgOut out;
            out << qint16(0x601) << qint32(thumbs) << filler(thumbs, thumbSize);
            cnx->send(&out, 1);
        }
        QTest::qWait(20);
        if (!busy(10))
            continue;
        QTest::qWait(50);
        if (busy(4))
            break;
    }
    QVERIFY(cnx->socket()->bytesToWrite() > 0);
    const int waiting = cnx->messagesToWrite();
    QVERIFY(waiting > 4);

    KCnxMsgOut n1, n2;
    n1 << qint16(0x102) << qint32(-1) << filler(1, 300);
    n2 << qint16(0x103) << qint32(-2) << filler(2, 40000);
    cnx->send(&n1, 0);
    cnx->send(&n2, 0);
    // A send buffer that small crawls on delayed acknowledgements; the rest goes at speed.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);

    QList<int> order;
    int normalBefore = 0;
    QSignalSpy arrived(mAccepted.get(), &KCnxVpn::readyRead);
    const QDeadlineTimer deadline(30000);
    while (normalBefore + order.size() < KCnxVpn::MaxWaiting + thumbs + 2 && !deadline.hasExpired()) {
        if (!waitForMessage(arrived, deadline))
            continue;
        std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
        qint16 code = 0;
        qint32 index = 0;
        *in >> code >> index;
        if (code == 0x101) {
            QCOMPARE(index, normalBefore++);
            continue;
        }
        QByteArray rest;
        *in >> rest;
        QVERIFY(!in->isBad());
        if (code == 0x601)
            QCOMPARE(rest, filler(index, thumbSize));
        else
            QCOMPARE(rest, code == 0x102 ? filler(1, 300) : filler(2, 40000));
        order << (code == 0x601 ? index : -(code - 0x101));
    }
    QCOMPARE(normalBefore, KCnxVpn::MaxWaiting);
    QCOMPARE(order.size(), thumbs + 2);
    // Both normal messages right after the thumbnails already handed to the socket.
    const int handedOver = thumbs - waiting;
    QCOMPARE(order.indexOf(-1), handedOver);
    QCOMPARE(order.indexOf(-2), handedOver + 1);
    order.removeAll(-1);
    order.removeAll(-2);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order.at(i), i);
}

void TestKCnxVpn::readyWriteWhenLastFrameTaken()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    QSignalSpy drained(cnx.get(), &KCnxVpn::readyWrite);
    // Two that do not fit in one write.
    const KCnxMsgOut out = message(0x101, 40000);
    cnx->send(&out, 0);
    cnx->send(&out, 0);
    QCoreApplication::sendPostedEvents(cnx.get(), QEvent::MetaCall);
    QCOMPARE(cnx->messagesToWrite(), 1);
    QCOMPARE(drained.count(), 0);
    QTRY_COMPARE(drained.count(), 1);
    QCOMPARE(cnx->messagesToWrite(), 0);
    QCOMPARE(rawCodes(2), (QList<int>{0x101, 0x101}));
    QCOMPARE(drained.count(), 1);
}

void TestKCnxVpn::nothingSentUnlessConnected()
{
    const quint16 port = mServer->serverPort();
    mServer->close();
    KCnxVpn cnx(kKey, new KTcpSocket(new QTcpSocket));
    const KCnxMsgOut out = message(0x101);
    cnx.send(&out, 0);
    QCOMPARE(cnx.messagesToWrite(), 0);
    QCOMPARE(cnx.read(), nullptr);
    cnx.connectToHost(QStringLiteral("127.0.0.1"), port);
    QCOMPARE(cnx.state(), int(KSocket::Connecting));
    cnx.send(&out, 0);
    QCOMPARE(cnx.messagesToWrite(), 0);
    QTRY_COMPARE(cnx.state(), int(KSocket::Unconnected));
}

void TestKCnxVpn::disconnectDropsEverything()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    mRaw->write(plainFrame(1) + plainFrame(2) + plainFrame(3).left(5));
    QTRY_COMPARE(cnx->messagesAvailable(), 2);
    const KCnxMsgOut out = message(0x101);
    for (int i = 0; i < 10; ++i)
        cnx->send(&out, i % 2);
    QSignalSpy down(cnx.get(), &KCnx::disconnected);
    mRaw->abort();
    QTRY_COMPARE(down.count(), 1);
    QCOMPARE(cnx->messagesAvailable(), 0);
    QCOMPARE(cnx->messagesToWrite(), 0);
}

void TestKCnxVpn::timeoutClosesGracefully()
{
    auto cnx = connectToRaw(QString());
    QVERIFY(cnx);
    const KCnxMsgOut out = message(0x101);
    cnx->send(&out, 0);
    QCoreApplication::sendPostedEvents(cnx.get(), QEvent::MetaCall);
    cnx->setTimeout(0);
    QSignalSpy down(cnx.get(), &KCnx::disconnected);
    QTRY_COMPARE(down.count(), 1);
    // Graceful: what was handed to the socket still arrives.
    QCOMPARE(readRaw(10), plainFrame(0x101));
    QTRY_COMPARE(mRaw->state(), QAbstractSocket::UnconnectedState);
}

void TestKCnxVpn::acceptedConnectionReadsWhatAlreadyArrived()
{
    // As the listener hands it over: the caller's first frame is already in the socket.
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, mServer->serverPort());
    QVERIFY(caller.waitForConnected(TestWait::ceiling()));
    caller.write(kFrameKeyed);
    caller.flush();
    QVERIFY(mServer->waitForNewConnection(TestWait::ceiling()));
    QTcpSocket *incoming = mServer->nextPendingConnection();
    QTRY_COMPARE(incoming->bytesAvailable(), qint64(kFrameKeyed.size()));

    KCnxVpn cnx(kKey, new KTcpSocket(incoming));
    QCOMPARE(cnx.state(), int(KSocket::Connected));
    QTRY_COMPARE(cnx.messagesAvailable(), 1);
    std::unique_ptr<KCnxMsgIn> in(cnx.read());
    QCOMPARE(in->payload(), kBody + QByteArray(5, '\0'));
}

void TestKCnxVpn::oddBodyHandedOnUndeciphered()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    mRaw->write(QByteArray::fromHex("0700") + QByteArray("hello") + kFrameKeyed);
    QTRY_COMPARE(cnx->messagesAvailable(), 2);
    std::unique_ptr<KCnxMsgIn> odd(cnx->read());
    std::unique_ptr<KCnxMsgIn> next(cnx->read());
    QCOMPARE(odd->payload(), QByteArray("hello"));
    QCOMPARE(next->payload(), kBody + QByteArray(5, '\0'));
}

void TestKCnxVpn::deletingClosesTheStream()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    QPointer<KSocket> socket = cnx->socket();
    cnx.reset();
    QVERIFY(socket.isNull());
    QTRY_COMPARE(mRaw->state(), QAbstractSocket::UnconnectedState);
}

namespace {

// A body whose every byte depends on its index and place, so a frame taken twice, lost,
// reordered or overwritten by the next shows.
QByteArray patterned(int index, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + index * 131 + (i >> 8)) & 0xFF);
    return data;
}

// Bodies patterned by their index, each enciphered and framed, one after the other as a
// peer sends them.
QByteArray keyedFrames(int count, int size)
{
    KBlowFish fish;
    fish.setKey(kKey);
    QByteArray frames;
    for (int i = 0; i < count; ++i) {
        QByteArray body = patterned(i, size);
        fish.encrypt(body);
        uchar length[2];
        qToLittleEndian(quint16(body.size() + 2), length);
        frames.append(reinterpret_cast<const char *>(length), 2).append(body);
    }
    return frames;
}

} // namespace

void TestKCnxVpn::largeFramesOnTheWire_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("sizes");
    const QList<int> sizes{64999, 40001, 4096, 4095, 8, 64999, 12345};
    QTest::newRow("keyed") << kKey << sizes;
    QTest::newRow("no key") << QString() << sizes;
}

// Large bodies queued together reach the wire as the cipher alone makes them, block for
// block, one frame after the other in the order sent.
void TestKCnxVpn::largeFramesOnTheWire()
{
    QFETCH(QString, key);
    QFETCH(QList<int>, sizes);
    auto cnx = connectToRaw(key);
    QVERIFY(cnx);
    KBlowFish fish;
    fish.setKey(key);
    QByteArray expected;
    for (int i = 0; i < sizes.size(); ++i) {
        KCnxMsgOut out;
        out << qint16(0x404) << patterned(i, sizes.at(i) - 4);
        QCOMPARE(out.body().size(), sizes.at(i));
        cnx->send(&out, 0);
        QByteArray body = out.body();
        body.append((8 - body.size() % 8) % 8, '\0');
        fish.encrypt(body);
        uchar length[2];
        qToLittleEndian(quint16(body.size() + 2), length);
        expected.append(reinterpret_cast<const char *>(length), 2).append(body);
    }
    const QByteArray wire = readRaw(expected.size());
    QCOMPARE(wire.size(), expected.size());
    for (qsizetype at = 0; at < wire.size(); at += 4096)
        QVERIFY2(wire.mid(at, 4096) == expected.mid(at, 4096), qPrintable(QStringLiteral("differs at %1").arg(at)));
    QTest::qWait(20);
    QCOMPARE(mRaw->bytesAvailable(), qint64(0));
}

void TestKCnxVpn::largeAndSmallBodiesArriveWholeAndInOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("sizes");
    // Small and large bodies mixed, around 4 KiB and up to the largest: a receive buffer
    // shared between messages, or one not emptied between frames, shows.
    const int edge = 4096;
    const QList<int> sizes{64999, 10, edge - 1, edge, edge + 1, 64999, 64992, 300, 64999, edge + 8, 9};
    QTest::newRow("keyed") << kKey << sizes;
    QTest::newRow("no key") << QString() << sizes;
    QList<int> many;
    for (int i = 0; i < 120; ++i)
        many << (i % 3 == 0 ? 64999 - i : i % 3 == 1 ? 20 + i : edge - 60 + i);
    QTest::newRow("keyed, many") << kKey << many;
}

// Over loopback both ways: every message keeps its own bytes while later frames arrive
// behind it (none is read until all are in), and the order is the order sent.
void TestKCnxVpn::largeAndSmallBodiesArriveWholeAndInOrder()
{
    QFETCH(QString, key);
    QFETCH(QList<int>, sizes);
    auto cnx = dial(key);
    QVERIFY(cnx);
    for (int round = 0; round < 2; ++round) {
        KCnxVpn *from = round == 0 ? cnx.get() : mAccepted.get();
        KCnxVpn *to = round == 0 ? mAccepted.get() : cnx.get();
        for (int i = 0; i < sizes.size(); ++i) {
            KCnxMsgOut out;
            out << qint16(0x404) << patterned(i, sizes.at(i) - 4);
            from->send(&out, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(to->messagesAvailable(), sizes.size(), 20000);
        for (int i = 0; i < sizes.size(); ++i) {
            std::unique_ptr<KCnxMsgIn> in(to->read());
            qint16 code = 0;
            QByteArray body;
            *in >> code >> body;
            QVERIFY(!in->isBad());
            QCOMPARE(code, qint16(0x404));
            QVERIFY2(body == patterned(i, sizes.at(i) - 4), qPrintable(QStringLiteral("message %1").arg(i)));
            QCOMPARE(in->payload().size(), (sizes.at(i) + 7) / 8 * 8);
        }
    }
}

void TestKCnxVpn::framesSentOnReadyWriteJoinTheWrite_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("blockSize");
    QTest::newRow("8 KiB blocks, keyed") << kKey << 8192;
    QTest::newRow("8 KiB blocks, plain") << QString() << 8192;
    QTest::newRow("odd blocks, keyed") << kKey << 1001;
    QTest::newRow("largest blocks, keyed") << kKey << 64999 - 10;
}

// A sender that keeps one block queued and sends the next on readyWrite() (as an upload
// does): the blocks it sends while a write is being filled join that write up to its
// bound, and every block arrives once, whole and in order.
void TestKCnxVpn::framesSentOnReadyWriteJoinTheWrite()
{
    QFETCH(QString, key);
    QFETCH(int, blockSize);
    auto cnx = dial(key);
    QVERIFY(cnx);
    constexpr int blocks = 60;
    int sent = 0;
    const auto sendNext = [&] {
        if (sent == blocks)
            return;
        KCnxMsgOut out;
        out << qint16(0x701) << qint32(sent) << patterned(sent, blockSize);
        cnx->send(&out, 0);
        ++sent;
    };
    connect(cnx.get(), &KCnxVpn::readyWrite, this, sendNext);
    sendNext();
    QCoreApplication::sendPostedEvents(cnx.get(), QEvent::MetaCall);
    // Code, index, the array's length and the block, padded, behind the frame length.
    const qint64 frame = 2 + (2 + 4 + 2 + blockSize + 7) / 8 * 8;
    // The first write took as many blocks as fit, each sent from readyWrite() as the
    // one before was taken; the one sent last waits for the next write. A write that
    // took every block left nothing behind it and went to the system at once.
    const qint64 fits = qMax<qint64>(1, KCnxVpn::MaxWriteBytes / frame);
    QCOMPARE(cnx->socket()->bytesToWrite() + qint64(0), fits >= blocks ? 0 : fits * frame);
    QCOMPARE(sent, int(qMin<qint64>(fits + 1, blocks)));

    int received = 0;
    QSignalSpy arrived(mAccepted.get(), &KCnxVpn::readyRead);
    const QDeadlineTimer deadline(30000);
    while (received < blocks && !deadline.hasExpired()) {
        if (!waitForMessage(arrived, deadline))
            continue;
        std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
        qint16 code = 0;
        qint32 index = -1;
        QByteArray data;
        *in >> code >> index >> data;
        QCOMPARE(code, qint16(0x701));
        QCOMPARE(index, received);
        QVERIFY2(data == patterned(index, blockSize), qPrintable(QStringLiteral("block %1").arg(index)));
        ++received;
    }
    QCOMPARE(received, blocks);
    QCOMPARE(sent, blocks);
    QTest::qWait(20);
    QCOMPARE(mAccepted->messagesAvailable(), 0);
}

void TestKCnxVpn::bodiesTheReaderKeepsStayWhole_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("sizes");
    // Large after large, then smaller by steps (just over and just under half the one
    // before), then larger again than any before.
    const QList<int> sizes{64999, 64999, 40001, 32760, 16001, 16000, 100, 9, 64999, 70, 64999, 64992};
    QTest::newRow("keyed") << kKey << sizes;
    QTest::newRow("no key") << QString() << sizes;
}

// A reader that takes each message as it arrives and deletes it, but keeps the payload
// of every other one: what it keeps is never written over by the frames after it, and
// what it dropped leaves no trace in them.
void TestKCnxVpn::bodiesTheReaderKeepsStayWhole()
{
    QFETCH(QString, key);
    QFETCH(QList<int>, sizes);
    auto cnx = dial(key);
    QVERIFY(cnx);
    QList<QByteArray> expected;
    for (int i = 0; i < sizes.size(); ++i) {
        KCnxMsgOut out;
        out << qint16(0x404) << patterned(i, sizes.at(i) - 4);
        cnx->send(&out, 0);
        QByteArray padded = out.body();
        padded.append((8 - padded.size() % 8) % 8, '\0');
        expected << padded;
    }
    QList<QByteArray> kept;
    int taken = 0;
    connect(mAccepted.get(), &KCnxVpn::readyRead, this, [&] {
        while (mAccepted->messagesAvailable() > 0) {
            std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
            if (taken % 2 == 0)
                kept << in->payload();
            else
                QVERIFY2(in->payload() == expected.at(taken), qPrintable(QStringLiteral("message %1").arg(taken)));
            ++taken;
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(taken, sizes.size(), 20000);
    for (int i = 0; i < kept.size(); ++i)
        QVERIFY2(kept.at(i) == expected.at(2 * i), qPrintable(QStringLiteral("message %1").arg(2 * i)));
}

void TestKCnxVpn::closeAfterTheLastFrameSendsEverything_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("blockSize");
    // Whether the close is asked inside readyWrite() itself, while the frames just taken
    // are still on their way into the socket, or once the event loop has run.
    QTest::addColumn<bool>("fromReadyWrite");
    QTest::newRow("8 KiB blocks, keyed") << kKey << 8192 << false;
    QTest::newRow("small blocks, keyed") << kKey << 100 << false;
    QTest::newRow("largest blocks, keyed") << kKey << 64999 - 10 << false;
    QTest::newRow("8 KiB blocks, plain") << QString() << 8192 << false;
    QTest::newRow("8 KiB blocks, keyed, closed in readyWrite") << kKey << 8192 << true;
    QTest::newRow("small blocks, keyed, closed in readyWrite") << kKey << 100 << true;
    QTest::newRow("largest blocks, keyed, closed in readyWrite") << kKey << 64999 - 10 << true;
    QTest::newRow("8 KiB blocks, plain, closed in readyWrite") << QString() << 8192 << true;
    QTest::newRow("small blocks, plain, closed in readyWrite") << QString() << 100 << true;
}

// A sender that sends a block on each readyWrite() and, as a contact saying goodbye
// does, closes gracefully once nothing is left to write: every block it sent arrives,
// whole and in order, before the close.
void TestKCnxVpn::closeAfterTheLastFrameSendsEverything()
{
    QFETCH(QString, key);
    QFETCH(int, blockSize);
    QFETCH(bool, fromReadyWrite);
    auto cnx = dial(key);
    QVERIFY(cnx);
    constexpr int blocks = 200;
    int sent = 0;
    // The blocks as an upload sends them, the close as a goodbye waits for them.
    connect(cnx.get(), &KCnxVpn::readyWrite, this, [&] {
        if (sent == blocks)
            return;
        KCnxMsgOut out;
        out << qint16(0x701) << qint32(sent) << patterned(sent, blockSize);
        cnx->send(&out, 0);
        ++sent;
    });
    connect(
        cnx.get(), &KCnxVpn::readyWrite, this,
        [&] {
            if (sent == blocks && cnx->messagesToWrite() == 0)
                cnx->disconnectFromHost();
        },
        fromReadyWrite ? Qt::DirectConnection : Qt::QueuedConnection);
    KCnxMsgOut first;
    first << qint16(0x701) << qint32(sent++) << patterned(0, blockSize);
    cnx->send(&first, 0);

    int received = 0;
    bool closedEarly = false;
    connect(mAccepted.get(), &KCnx::disconnected, this, [&] { closedEarly = received < blocks; });
    connect(mAccepted.get(), &KCnxVpn::readyRead, this, [&] {
        while (mAccepted->messagesAvailable() > 0) {
            std::unique_ptr<KCnxMsgIn> in(mAccepted->read());
            qint16 code = 0;
            qint32 index = -1;
            QByteArray data;
            *in >> code >> index >> data;
            QCOMPARE(index, received);
            QVERIFY2(data == patterned(index, blockSize), qPrintable(QStringLiteral("block %1").arg(index)));
            ++received;
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(cnx->state(), int(KSocket::Unconnected), TestWait::ceiling());
    QTRY_COMPARE_WITH_TIMEOUT(received, blocks, TestWait::ceiling());
    QVERIFY(!closedEarly);
}

// Large keyed frames still being deciphered when the peer goes: none of them is handed
// on after the disconnection.
void TestKCnxVpn::disconnectDropsLargeFramesOnTheirWay()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    const QByteArray burst = keyedFrames(30, 64992);
    int afterDown = 0;
    bool down = false;
    connect(cnx.get(), &KCnx::disconnected, this, [&] { down = true; });
    connect(cnx.get(), &KCnxVpn::readyRead, this, [&] { afterDown += down ? 1 : 0; });
    mRaw->write(burst);
    mRaw->flush();
    // Gone as soon as the first message is in: the rest is in the socket or on its way.
    QTRY_VERIFY(cnx->messagesAvailable() > 0);
    mRaw->abort();
    QTRY_VERIFY(down);
    QTest::qWait(100);
    QCOMPARE(afterDown, 0);
    QCOMPARE(cnx->messagesAvailable(), 0);
}

void TestKCnxVpn::badLengthAfterLargeFramesHandsThemOnFirst()
{
    auto cnx = connectToRaw(kKey);
    QVERIFY(cnx);
    // Large keyed frames and a length no sender writes, in one write: the frames read
    // with the fault are handed on, whole and in order, before the connection goes.
    QByteArray burst = keyedFrames(6, 8192);
    burst.append(QByteArray::fromHex("0100"));
    QList<QByteArray> before;
    bool down = false;
    connect(cnx.get(), &KCnx::disconnected, this, [&] { down = true; });
    connect(cnx.get(), &KCnxVpn::readyRead, this, [&] {
        while (!down && cnx->messagesAvailable() > 0) {
            std::unique_ptr<KCnxMsgIn> in(cnx->read());
            before << in->payload();
        }
    });
    mRaw->write(burst);
    mRaw->flush();
    QTRY_VERIFY(down);
    QCOMPARE(before.size(), 6);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(before.at(i) == patterned(i, 8192), qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(TestKCnxVpn)
#include "tst_kcnxvpn.moc"
