#include "bench_support.h"
#include "network/wire/kblowfish.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/wire/ktcpsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

// The low-level calls are deprecated in OpenSSL 3 but are the plain cipher without
// the provider machinery; EVP with the legacy provider is measured beside them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

namespace {

const QString kKey = QStringLiteral("5f1e0c9a7b3d42e8a6c1f0b9d8e7a6c5");

QByteArray buffer(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 131 + 7);
    return data;
}

void BM_KBlowFishEncrypt(benchmark::State &state)
{
    KBlowFish fish;
    fish.setKey(kKey);
    QByteArray data = buffer(state.range(0));
    for (auto _ : state) {
        fish.encrypt(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_KBlowFishDecrypt(benchmark::State &state)
{
    KBlowFish fish;
    fish.setKey(kKey);
    const QByteArray data = buffer(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(fish.decrypt(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// What a message between two connections in one thread costs the cipher: enciphered
// once and deciphered once.
void BM_KBlowFishBothWays(benchmark::State &state)
{
    KBlowFish fish;
    fish.setKey(kKey);
    QByteArray data = buffer(state.range(0));
    for (auto _ : state) {
        fish.encrypt(data);
        fish.decryptInPlace(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_KBlowFishKeySchedule(benchmark::State &state)
{
    KBlowFish fish;
    for (auto _ : state)
        fish.setKey(kKey);
}

void BM_OpenSslBfEcbBlocks(benchmark::State &state)
{
    BF_KEY key;
    const QByteArray k = kKey.toLatin1();
    BF_set_key(&key, int(k.size()), reinterpret_cast<const unsigned char *>(k.constData()));
    QByteArray data = buffer(state.range(0));
    for (auto _ : state) {
        auto *p = reinterpret_cast<unsigned char *>(data.data());
        for (qint64 i = 0; i < state.range(0); i += 8)
            BF_ecb_encrypt(p + i, p + i, &key, BF_ENCRYPT);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslBfEcbEvp(benchmark::State &state)
{
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    if (!legacy || !base || !cipher) {
        state.SkipWithError("the legacy provider is not available");
        return;
    }
    const QByteArray k = kKey.toLatin1();
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, int(k.size()));
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray data = buffer(state.range(0));
    for (auto _ : state) {
        int outLength = 0;
        auto *p = reinterpret_cast<unsigned char *>(data.data());
        EVP_EncryptUpdate(ctx, p, &outLength, p, int(data.size()));
        benchmark::DoNotOptimize(outLength);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}

// Two enciphered connections joined over loopback, the receiver deleting each message as
// it comes; `sendBatch` returns once the receiver has taken every message it sent.
struct VpnPair
{
    static constexpr int batch = 64;
    // One thread enciphers and deciphers every message.
    static constexpr bool cipherBothWays = true;
    QTcpServer server;
    KCnxVpn sender;
    std::unique_ptr<KCnxVpn> receiver;
    int taken = 0;

    VpnPair()
        : sender(kKey, new KTcpSocket(new QTcpSocket))
    {
        server.listen(QHostAddress::LocalHost);
        sender.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        server.waitForNewConnection(5000);
        receiver = std::make_unique<KCnxVpn>(kKey, new KTcpSocket(server.nextPendingConnection()));
        while (sender.state() != KSocket::Connected)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QObject::connect(receiver.get(), &KCnxVpn::readyRead, receiver.get(), [this] {
            while (receiver->messagesAvailable() > 0) {
                delete receiver->read();
                ++taken;
            }
        });
    }

    void sendBatch(KCnxMsgOut *message)
    {
        taken = 0;
        for (int i = 0; i < batch; ++i)
            sender.send(message, 0);
        while (taken < batch)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Messages of the given size from one connection to another over loopback, enciphered,
// until the receiver has taken every one.
void BM_FramesOverLoopback(benchmark::State &state)
{
    VpnPair pair;
    const int size = int(state.range(0));
    KCnxMsgOut message;
    message << qint16(0x404) << QByteArray(size - 4, 'm');
    for (auto _ : state)
        pair.sendBatch(&message);
    state.SetBytesProcessed(state.iterations() * VpnPair::batch * size);
    state.SetItemsProcessed(state.iterations() * VpnPair::batch);
}

// Two enciphered connections over loopback, the receiver on a thread of its own, as when
// the two ends are two programs: the sender enciphers while the receiver deciphers.
// `sendBatch` returns once the receiver has taken every message it sent.
struct ThreadedPair
{
    static constexpr int batch = 64;
    // The sender enciphers while the receiver deciphers.
    static constexpr bool cipherBothWays = false;
    QTcpServer server;
    KCnxVpn sender;
    QThread thread;
    QObject context;
    KCnxVpn *receiver = nullptr;
    std::atomic<int> taken{0};

    ThreadedPair()
        : sender(kKey, new KTcpSocket(new QTcpSocket))
    {
        server.listen(QHostAddress::LocalHost);
        sender.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        server.waitForNewConnection(5000);
        QTcpSocket *accepted = server.nextPendingConnection();
        accepted->setParent(nullptr);
        while (sender.state() != KSocket::Connected)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        accepted->moveToThread(&thread);
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context,
            [this, accepted] {
                receiver = new KCnxVpn(kKey, new KTcpSocket(accepted));
                QObject::connect(receiver, &KCnxVpn::readyRead, receiver, [this] {
                    while (receiver->messagesAvailable() > 0) {
                        delete receiver->read();
                        taken.fetch_add(1, std::memory_order_release);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedPair()
    {
        QMetaObject::invokeMethod(
            &context, [this] { delete receiver; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void sendBatch(KCnxMsgOut *message)
    {
        taken.store(0);
        for (int i = 0; i < batch; ++i)
            sender.send(message, 0);
        while (taken.load(std::memory_order_acquire) < batch)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Large messages between two threads over loopback and the cipher one way on the same
// bytes, taken in turns within every iteration: the machine this runs on has stretches of
// a second or two in which all work runs up to twice as slow (its cores are shared with
// the builds), and two benchmarks run seconds apart can land one in such a stretch and not
// the other. With each end on its own thread the cipher one way is the ceiling: one side
// enciphers while the other deciphers. Each figure is its bytes over its own time.
void BM_FramesBesideCipher(benchmark::State &state)
{
    ThreadedPair pair;
    const int size = int(state.range(0));
    KCnxMsgOut message;
    message << qint16(0x404) << QByteArray(size - 4, 'm');
    KBlowFish fish;
    fish.setKey(kKey);
    QByteArray data = buffer((size + 7) / 8 * 8);
    qint64 framesNs = 0;
    qint64 cipherNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        pair.sendBatch(&message);
        framesNs += clock.nsecsElapsed();
        clock.start();
        for (int i = 0; i < ThreadedPair::batch; ++i)
            fish.encrypt(data);
        benchmark::DoNotOptimize(data.data());
        cipherNs += clock.nsecsElapsed();
    }
    const double bytes = double(state.iterations()) * ThreadedPair::batch;
    state.counters["frames_bytes_per_second"] = bytes * size / (double(qMax<qint64>(framesNs, 1)) / 1e9);
    state.counters["cipher_bytes_per_second"] = bytes * data.size() / (double(qMax<qint64>(cipherNs, 1)) / 1e9);
}

// Messages with the receiver on its own thread. On one thread each message costs both
// sides, so there messages cannot pass half the cipher's speed.
void BM_FramesBetweenThreads(benchmark::State &state)
{
    ThreadedPair pair;
    const int size = int(state.range(0));
    KCnxMsgOut message;
    message << qint16(0x404) << QByteArray(size - 4, 'm');
    for (auto _ : state)
        pair.sendBatch(&message);
    state.SetBytesProcessed(state.iterations() * ThreadedPair::batch * size);
    state.SetItemsProcessed(state.iterations() * ThreadedPair::batch);
}

// Two plain Qt sockets connected over loopback, for the raw references.
struct RawPair
{
    RawPair()
    {
        server.listen(QHostAddress::LocalHost);
        sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
        server.waitForNewConnection(5000);
        receiver = server.nextPendingConnection();
        while (sender.state() != QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QTcpServer server;
    QTcpSocket sender;
    QTcpSocket *receiver = nullptr;
};

// The reference for framed messages: the same batches as plain writes of that size on
// one socket and reads of them on the other, without frames or cipher.
void BM_RawLoopback(benchmark::State &state)
{
    RawPair pair;
    QTcpSocket &sender = pair.sender;
    QTcpSocket *receiver = pair.receiver;

    const qint64 size = state.range(0);
    const QByteArray message(size, 'm');
    constexpr int batch = 64;
    qint64 got = 0;
    QByteArray chunk(size, Qt::Uninitialized);
    QObject::connect(receiver, &QTcpSocket::readyRead, receiver, [&] {
        while (receiver->bytesAvailable() >= size) {
            receiver->read(chunk.data(), size);
            got += size;
        }
    });
    for (auto _ : state) {
        got = 0;
        for (int i = 0; i < batch; ++i)
            sender.write(message);
        while (got < batch * size)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.SetBytesProcessed(state.iterations() * batch * size);
    state.SetItemsProcessed(state.iterations() * batch);
}

// A raw write/read pair a message: one write() of the message on one end of a loopback
// connection and one read() of it on the other, without Qt, frames or cipher. Each
// message pays its two system calls, as a connection does that writes one frame at a time.
void BM_RawWriteReadPairs(benchmark::State &state)
{
    RawPair pair;
    QTcpSocket &sender = pair.sender;
    QTcpSocket *receiver = pair.receiver;
    const int out = int(sender.socketDescriptor());
    const int in = int(receiver->socketDescriptor());
    // Nagle would hold back every small write until the previous one is acknowledged.
    const int one = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const size_t size = size_t(state.range(0));
    const QByteArray message(qsizetype(size), 'm');
    QByteArray chunk(qsizetype(size), Qt::Uninitialized);
    for (auto _ : state) {
        if (::write(out, message.constData(), size) != ssize_t(size)) {
            state.SkipWithError("write failed");
            break;
        }
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(in, chunk.data() + got, size - got);
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            got += size_t(n);
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(size));
    state.SetItemsProcessed(state.iterations());
}

// The fair reference for small messages: the connection gathers what is queued into one
// write, so the same 64 messages go here as one write() on one end of a loopback connection
// and read() calls on the other until all arrived, without Qt, frames or cipher.
void BM_RawBatchedWrites(benchmark::State &state)
{
    RawPair pair;
    const int out = int(pair.sender.socketDescriptor());
    const int in = int(pair.receiver->socketDescriptor());
    const int one = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    constexpr int batch = 64;
    const size_t size = size_t(state.range(0)) * batch;
    const QByteArray messages(qsizetype(size), 'm');
    QByteArray chunk(qsizetype(size), Qt::Uninitialized);
    for (auto _ : state) {
        if (::write(out, messages.constData(), size) != ssize_t(size)) {
            state.SkipWithError("write failed");
            break;
        }
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(in, chunk.data() + got, size - got);
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            got += size_t(n);
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(size));
    state.SetItemsProcessed(state.iterations() * batch);
}

// Small messages beside the same batches as raw writes (above), in turns within every
// iteration, so both meet the machine in the same moments. Pair: both ends on one thread
// (VpnPair) or the receiver on its own (ThreadedPair). A third turn is the ceiling the
// cipher leaves, since every peer message is enciphered: the same raw batch with each
// message enciphered on its own before the write and, where one thread does both ends,
// deciphered after the read.
template <typename Pair> void BM_SmallFramesBesideRaw(benchmark::State &state)
{
    Pair pair;
    RawPair raw;
    const int out = int(raw.sender.socketDescriptor());
    const int in = int(raw.receiver->socketDescriptor());
    const int one = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int size = int(state.range(0));
    KCnxMsgOut message;
    message << qint16(0x404) << QByteArray(size - 4, 'm');
    const size_t rawSize = size_t(size) * Pair::batch;
    QByteArray messages = buffer(qsizetype(rawSize));
    QByteArray chunk(qsizetype(rawSize), Qt::Uninitialized);
    KBlowFish fish;
    fish.setKey(kKey);
    // Whole blocks of each message, so that no cipher pass reaches into the next one.
    const qsizetype blocks = size / 8 * 8;
    const auto rawBatch = [&] {
        if (::write(out, messages.constData(), rawSize) != ssize_t(rawSize))
            return false;
        size_t got = 0;
        while (got < rawSize) {
            const ssize_t n = ::read(in, chunk.data() + got, rawSize - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    };
    qint64 framesNs = 0;
    qint64 rawNs = 0;
    qint64 ceilingNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        pair.sendBatch(&message);
        framesNs += clock.nsecsElapsed();
        clock.start();
        if (!rawBatch()) {
            state.SkipWithError("raw write or read failed");
            return;
        }
        rawNs += clock.nsecsElapsed();
        clock.start();
        for (int i = 0; i < Pair::batch; ++i)
            fish.encrypt(messages.data() + i * size, blocks);
        if (!rawBatch()) {
            state.SkipWithError("raw write or read failed");
            return;
        }
        if (Pair::cipherBothWays) {
            for (int i = 0; i < Pair::batch; ++i)
                fish.decrypt(chunk.constData() + i * size, chunk.data() + i * size, blocks);
        }
        benchmark::DoNotOptimize(chunk.data());
        ceilingNs += clock.nsecsElapsed();
    }
    const double items = double(state.iterations()) * Pair::batch;
    state.counters["frames_items_per_second"] = items / (double(qMax<qint64>(framesNs, 1)) / 1e9);
    state.counters["raw_items_per_second"] = items / (double(qMax<qint64>(rawNs, 1)) / 1e9);
    state.counters["ceiling_items_per_second"] = items / (double(qMax<qint64>(ceilingNs, 1)) / 1e9);
}

} // namespace

// Every rate in wall-clock time, as the messages over loopback are: on a busy machine a
// rate in processor time would set the cipher above anything a message can reach.
BENCHMARK(BM_RawLoopback)->Arg(256)->Arg(64999)->UseRealTime();
BENCHMARK(BM_RawWriteReadPairs)->Arg(256)->UseRealTime();
BENCHMARK(BM_RawBatchedWrites)->Arg(256)->UseRealTime();
BENCHMARK(BM_KBlowFishEncrypt)->Arg(64)->Arg(1024)->Arg(65000)->UseRealTime();
BENCHMARK(BM_KBlowFishDecrypt)->Arg(64)->Arg(1024)->Arg(65000)->UseRealTime();
BENCHMARK(BM_OpenSslBfEcbBlocks)->Arg(64)->Arg(1024)->Arg(65000)->UseRealTime();
BENCHMARK(BM_OpenSslBfEcbEvp)->Arg(64)->Arg(1024)->Arg(65000)->UseRealTime();
BENCHMARK(BM_KBlowFishBothWays)->Arg(65000)->UseRealTime();
BENCHMARK(BM_KBlowFishKeySchedule);
BENCHMARK(BM_FramesOverLoopback)->Arg(256)->Arg(4096)->Arg(64999)->UseRealTime();
BENCHMARK(BM_FramesBesideCipher)->Arg(64999)->UseRealTime();
BENCHMARK(BM_FramesBetweenThreads)->Arg(256)->Arg(64999)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SmallFramesBesideRaw, VpnPair)->Arg(256)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SmallFramesBesideRaw, ThreadedPair)->Arg(256)->UseRealTime();
