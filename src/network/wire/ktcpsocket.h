#pragma once
#include "network/wire/ksocket.h"

#include <QAbstractSocket>

class QTcpSocket;

// A KSocket over a TCP connection of its own.
class KTcpSocket : public KSocket
{
    Q_OBJECT
public:
    explicit KTcpSocket(QTcpSocket *socket, QObject *parent = nullptr);
    ~KTcpSocket() override;

    using KSocket::read;
    void connectToHost(const QString &host, quint16 port) override;
    void disconnectFromHost() override;
    void abort() override;
    QString peerAddress() const override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    QByteArray readLine() override;
    qint64 read(char *data, qint64 maxSize) override;
    qint64 write(const char *data, qint64 size) override;
    // Qt keeps the array itself in its write buffer and lets it go once it is sent.
    qint64 write(const QByteArray &data) override;
    qint64 writeNow(const QByteArray &data) override;
    qintptr descriptor() const override;

    // Bytes the socket takes from the system before the reader has caught up: a whole
    // write of the peer's (up to 64 KiB of frames) comes in with one read.
    static constexpr qint64 ReadBufferSize = 64 * 1024;

private slots:
    void emitFirst();
    void on_stateChanged(QAbstractSocket::SocketState state);

private:
    void adopt(QTcpSocket *socket);
    void release();

    QTcpSocket *mSocket = nullptr;
};
