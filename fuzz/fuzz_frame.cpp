// Frame reader: bytes a peer sends, cut into arbitrary reads, with and without a key,
// with a consumer that sometimes leaves messages waiting.
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxvpn.h"
#include "network/wire/ksocket.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace {

class MemorySocket : public KSocket
{
public:
    MemorySocket() { setState(Connected); }

    void feed(const QByteArray &bytes)
    {
        mIn.append(bytes);
        emit readyRead();
    }

    void connectToHost(const QString &, quint16) override { }
    void disconnectFromHost() override { setState(Unconnected); }
    void abort() override
    {
        mIn.clear();
        mPos = 0;
        setState(Unconnected);
    }
    QString peerAddress() const override { return QStringLiteral("127.0.0.1"); }
    qint64 bytesAvailable() const override { return mIn.size() - mPos; }
    qint64 bytesToWrite() const override { return 0; }
    bool canReadLine() const override { return mIn.indexOf('\n', mPos) >= 0; }
    QByteArray readLine() override { return QByteArray(); }
    qint64 read(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, bytesAvailable());
        if (n < 0 || n > maxSize)
            std::abort();
        std::memcpy(data, mIn.constData() + mPos, size_t(n));
        mPos += n;
        return n;
    }
    qint64 write(const char *, qint64 size) override { return size; }

private:
    QByteArray mIn;
    qsizetype mPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qputenv("QT_LOGGING_RULES", "tessaloom.*=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    auto *socket = new MemorySocket;
    auto cnx = std::make_unique<KCnxVpn>(flags & 1 ? QStringLiteral("fuzz-key") : QString(), socket);
    size_t pos = 1;
    while (pos < size && cnx->state() == KSocket::Connected) {
        // Each step: one byte gives the size of the next read the socket delivers.
        const size_t chunk = qMin<size_t>(size - pos - 1, size_t(data[pos]) + 1);
        socket->feed(QByteArray(reinterpret_cast<const char *>(data + pos + 1), qsizetype(chunk)));
        pos += 1 + chunk;
        QCoreApplication::sendPostedEvents(cnx.get());
        if (cnx->messagesAvailable() > KCnxVpn::MaxWaiting + int(size / 3) + 1)
            std::abort();
        // Take a message on some steps only, so the waiting limit is reached as well.
        if ((flags & 2) && cnx->messagesAvailable() > 0) {
            std::unique_ptr<KCnxMsgIn> in(cnx->read());
            if (in->payload().size() > 65533)
                std::abort();
            qint16 code;
            QString text;
            *in >> code >> text;
        }
    }
    QCoreApplication::sendPostedEvents(cnx.get());
    return 0;
}
