#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

// The byte stream under every connection: a TCP connection of its own or a channel of
// the relay tunnel. Connections are written against this and never see which.
class KSocket : public QObject
{
    Q_OBJECT
public:
    enum {
        Unconnected = 0,
        Connecting = 1,
        Connected = 2,
        Closing = 3
    };

    explicit KSocket(QObject *parent = nullptr);

    int state() const { return mState; }
    QByteArray read(qint64 maxSize);

    virtual void connectToHost(const QString &host, quint16 port) = 0;
    virtual void disconnectFromHost() = 0;
    virtual void abort() = 0;
    virtual QString peerAddress() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual bool canReadLine() const = 0;
    virtual QByteArray readLine() = 0;
    virtual qint64 read(char *data, qint64 maxSize) = 0;
    virtual qint64 write(const char *data, qint64 size) = 0;
    // The same bytes as an array, which a stream may keep until they are sent instead of
    // copying them.
    virtual qint64 write(const QByteArray &data);
    // The same, but what the system takes at once goes now rather than at the next pass
    // of the event loop; the rest is kept as write() keeps it. Only kept bytes are told
    // by bytesWritten(), so a writer that has more waiting uses write().
    virtual qint64 writeNow(const QByteArray &data);
    // The system's descriptor of a TCP connection of its own; -1 for a relay channel.
    virtual qintptr descriptor() const { return -1; }

signals:
    void connected();
    void disconnected();
    void stateChanged();
    void bytesWritten(qint64 bytes);
    void readyRead();

protected:
    void setState(int state);

private:
    int mState = Unconnected;
};
