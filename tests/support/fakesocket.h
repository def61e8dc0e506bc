#pragma once
#include "network/wire/ksocket.h"

// A byte stream that goes only where the test moves it: connecting stays in state 1
// until the test calls succeed() or fail(). Nothing travels through it.
class FakeSocket : public KSocket
{
    Q_OBJECT
public:
    using KSocket::KSocket;
    using KSocket::read;

    QString host;
    quint16 port = 0;

    void connectToHost(const QString &h, quint16 p) override
    {
        host = h;
        port = p;
        setState(Connecting);
    }
    void disconnectFromHost() override { setState(Unconnected); }
    void abort() override { setState(Unconnected); }
    QString peerAddress() const override { return host; }
    qint64 bytesAvailable() const override { return 0; }
    qint64 bytesToWrite() const override { return 0; }
    bool canReadLine() const override { return false; }
    QByteArray readLine() override { return {}; }
    qint64 read(char *, qint64) override { return 0; }
    qint64 write(const char *, qint64 size) override { return size; }

    void succeed() { setState(Connected); }
    void fail() { setState(Unconnected); }
};
