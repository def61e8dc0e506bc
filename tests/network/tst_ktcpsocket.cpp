/*
 * Tests the TCP socket wrapper over real loopback connections: its states and signals, its read
 * limit, and the order of bytes it writes. A new listening server is made for each test, and a
 * helper connects a plain Qt socket to it and hands back the accepted end for the wrapper to take
 * over. The plain socket then plays the far side, so each check compares what one end did with
 * what the other end saw.
 */
#include "network/wire/ktcpsocket.h"
#include "spin.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TestKTcpSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acceptedSocketStartsConnected();
    void refusedConnectionNeverConnects();
    void readTakesWhatIsThere();
    void reconnectsAfterAbort();
    void gracefulCloseSignalsOnLeavingConnected();
    void smallWritesAreNotHeldBack();
    void writeNowKeepsWhatTheSystemLeavesInOrder();

private:
    // Connects client to the test's server and returns the accepted end, or null when either side
    // times out, so callers check it before use.
    std::unique_ptr<QTcpSocket> acceptOne(QTcpSocket &client);

    std::unique_ptr<QTcpServer> mServer;
};

void TestKTcpSocket::init()
{
    mServer = std::make_unique<QTcpServer>();
    // No port is given, so the system picks a free one and tests do not collide. Read it back with
    // serverPort().
    QVERIFY(mServer->listen(QHostAddress::LocalHost));
}

void TestKTcpSocket::cleanup()
{
    mServer.reset();
}

std::unique_ptr<QTcpSocket> TestKTcpSocket::acceptOne(QTcpSocket &client)
{
    client.connectToHost(QHostAddress::LocalHost, mServer->serverPort());
    // Both waits block without an event loop. The server's side is taken first, then the client's
    // own state is brought to connected.
    if (!mServer->waitForNewConnection(TestWait::ceiling()) || !client.waitForConnected(TestWait::ceiling()))
        return nullptr;
    return std::unique_ptr<QTcpSocket>(mServer->nextPendingConnection());
}

void TestKTcpSocket::acceptedSocketStartsConnected()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    // release() gives the raw socket to the wrapper, so the test must not delete it as well.
    KTcpSocket socket(accepted.release());
    QCOMPARE(socket.state(), int(KSocket::Connected));
    // The spies are attached after the constructor. The first signals have to come from the event
    // loop, or they would be missed here.
    QSignalSpy ready(&socket, &KSocket::readyRead);
    QSignalSpy written(&socket, &KSocket::bytesWritten);
    // Nothing new arrives, yet the first turn of the loop announces both directions.
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(written.count(), 1);
    // The first bytesWritten carries 0: nothing was written, it just says that writing can begin.
    QCOMPARE(written.at(0).at(0).toLongLong(), 0);
    QCOMPARE(socket.peerAddress(), QStringLiteral("127.0.0.1"));
}

void TestKTcpSocket::refusedConnectionNeverConnects()
{
    // Read before close(), since a closed server no longer reports its port. The port now has no
    // listener, so the dial is refused.
    const quint16 port = mServer->serverPort();
    mServer->close();
    KTcpSocket socket(new QTcpSocket);
    QList<int> states;
    connect(&socket, &KSocket::stateChanged, this, [&] { states << socket.state(); });
    QSignalSpy connectedSpy(&socket, &KSocket::connected);
    QSignalSpy disconnectedSpy(&socket, &KSocket::disconnected);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Exactly two changes are expected, out of the idle state and back to it. As the socket was
    // never connected, neither connected nor disconnected may fire.
    QTRY_COMPARE(states, (QList<int>{1, 0}));
    QCOMPARE(connectedSpy.count(), 0);
    QCOMPARE(disconnectedSpy.count(), 0);
}

void TestKTcpSocket::readTakesWhatIsThere()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    KTcpSocket socket(accepted.release());
    QCOMPARE(socket.read(100), QByteArray());
    const QByteArray thirty(30, 'x');
    client.write(thirty);
    QTRY_COMPARE(socket.bytesAvailable(), qint64(30));
    // Asking for 100 bytes when 30 are there returns the 30 at once instead of waiting for more.
    QCOMPARE(socket.read(100), thirty);
    QCOMPARE(socket.bytesAvailable(), qint64(0));
}

void TestKTcpSocket::reconnectsAfterAbort()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    KTcpSocket socket(accepted.release());
    QSignalSpy disconnectedSpy(&socket, &KSocket::disconnected);
    socket.abort();
    // Checked without a turn of the event loop: abort() changes the state and emits disconnected
    // before it returns.
    QCOMPARE(socket.state(), int(KSocket::Unconnected));
    QCOMPARE(disconnectedSpy.count(), 1);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);

    QSignalSpy connectedSpy(&socket, &KSocket::connected);
    // The same wrapper dials again after its abort, so it must be able to start over with a socket
    // that works.
    socket.connectToHost(QStringLiteral("127.0.0.1"), mServer->serverPort());
    QTRY_COMPARE(connectedSpy.count(), 1);
    QTRY_VERIFY(mServer->hasPendingConnections());
    std::unique_ptr<QTcpSocket> second(mServer->nextPendingConnection());

    // The fresh socket keeps the read limit: a flood stays in the system's buffers.
    second->write(QByteArray(256 * 1024, 'f'));
    QTRY_VERIFY(socket.bytesAvailable() > 0);
    // Nothing here reads, so the buffered amount can just grow. The pause gives 262144 bytes time
    // to arrive, and the wrapper must still hold no more than its limit.
    QTest::qWait(50);
    QVERIFY(socket.bytesAvailable() <= KTcpSocket::ReadBufferSize);
}

void TestKTcpSocket::gracefulCloseSignalsOnLeavingConnected()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    KTcpSocket socket(accepted.release());
    QSignalSpy disconnectedSpy(&socket, &KSocket::disconnected);
    client.disconnectFromHost();
    QTRY_COMPARE(disconnectedSpy.count(), 1);
    QTRY_COMPARE(socket.state(), int(KSocket::Unconnected));
    // Counted again after the state has reached Unconnected, because a second signal could come
    // with that last step.
    QCOMPARE(disconnectedSpy.count(), 1);
}

// Writers gather their frames into one write: a short answer must go at once, not wait
// for the acknowledgement of the last (TCP_NODELAY), whether the socket was accepted or
// dialled.
void TestKTcpSocket::smallWritesAreNotHeldBack()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    // Kept to read the option after the wrapper has taken the socket; it is valid as long as
    // incoming lives.
    QTcpSocket *acceptedRaw = accepted.get();
    // The accepted socket starts with the option off, so the 1 read below must come from the
    // wrapper.
    QCOMPARE(acceptedRaw->socketOption(QAbstractSocket::LowDelayOption).toInt(), 0);
    KTcpSocket incoming(accepted.release());
    QCOMPARE(acceptedRaw->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);

    auto *dialledRaw = new QTcpSocket;
    KTcpSocket outgoing(dialledRaw);
    QSignalSpy connectedSpy(&outgoing, &KSocket::connected);
    outgoing.connectToHost(QStringLiteral("127.0.0.1"), mServer->serverPort());
    QTRY_COMPARE(connectedSpy.count(), 1);
    // Read once connected, to show that the option also holds on a connection the wrapper dialled
    // itself.
    QCOMPARE(dialledRaw->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QTRY_VERIFY(mServer->hasPendingConnections());
    std::unique_ptr<QTcpSocket> far(mServer->nextPendingConnection());
}

// What the system takes at once goes at once; the rest waits in the socket and goes
// after it, and a later write never overtakes what waits.
void TestKTcpSocket::writeNowKeepsWhatTheSystemLeavesInOrder()
{
    QTcpSocket client;
    auto accepted = acceptOne(client);
    QVERIFY(accepted);
    KTcpSocket socket(accepted.release());
    QSignalSpy written(&socket, &KSocket::bytesWritten);
    // The opening announcement also counts as one bytesWritten. It is waited for and cleared so
    // that later counts belong to the writes alone.
    QTRY_COMPARE(written.count(), 1);
    written.clear();

    const QByteArray small("a short answer");
    QCOMPARE(socket.writeNow(small), qint64(small.size()));
    QCOMPARE(socket.bytesToWrite(), qint64(0));
    QTRY_COMPARE(client.bytesAvailable(), qint64(small.size()));
    QCOMPARE(client.readAll(), small);
    // Bytes the system took at once are not announced: bytesWritten stays silent for a write that
    // left nothing behind.
    QCOMPARE(written.count(), 0);

    // More than the system's buffers hold while the peer does not read.
    QByteArray large(16 * 1024 * 1024, Qt::Uninitialized);
    // The multiplier alone repeats every 256 bytes, so the added i / 4093 shifts the pattern along
    // the way. Byte 0 is 0 while byte 4096 is 1, so swapped or missing blocks show in the
    // comparison.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 + i / 4093);
    // The full size is returned although part of it is still held back; bytesToWrite() tells how
    // much.
    QCOMPARE(socket.writeNow(large), qint64(large.size()));
    const qint64 kept = socket.bytesToWrite();
    QVERIFY(kept > 0);
    QVERIFY(kept < large.size());
    const QByteArray tail("the tail");
    QCOMPARE(socket.writeNow(tail), qint64(tail.size()));
    // The event loop has not turned since kept was read, so nothing has drained. The tail's 8
    // bytes must all join the queue behind it, even if the system had room again.
    QCOMPARE(socket.bytesToWrite(), kept + tail.size());

    QByteArray got;
    const QDeadlineTimer deadline(20000);
    while (got.size() < large.size() + tail.size() && !deadline.hasExpired()) {
        // The wait turns the event loop, which lets the kept bytes go out at one end and come in
        // at the other.
        QTest::qWait(5);
        got += client.readAll();
    }
    QCOMPARE(got.size(), large.size() + tail.size());
    QVERIFY(got == large + tail);
    // Unlike the small write, the part that had to wait is announced as it leaves.
    QVERIFY(written.count() > 0);
    QCOMPARE(socket.bytesToWrite(), qint64(0));
}

QTEST_GUILESS_MAIN(TestKTcpSocket)
#include "tst_ktcpsocket.moc"
