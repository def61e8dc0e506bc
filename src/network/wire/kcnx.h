#pragma once
#include <QObject>
#include <QTimer>

class KSocket;

// A connection over one owned byte stream: its state mirrors the stream's, and an
// inactivity timer closes it when the owner waits too long for an answer.
class KCnx : public QObject
{
    Q_OBJECT
public:
    explicit KCnx(KSocket *socket, QObject *parent = nullptr);
    ~KCnx() override;

    void connectToHost(const QString &host, quint16 port);
    virtual void disconnectFromHost();
    int state() const { return mState; }
    bool isConnected() const;
    KSocket *socket() const { return mSocket; }

    void setTimeout(int seconds);
    void stopTimeout();

signals:
    void connected();
    void disconnected();
    void stateChanged();

public slots:
    void abort();
    void readBytesIfConnected();
    void writeBytesIfConnected();
    void onTimeout();
    void on_mSocket_stateChanged();

protected:
    virtual void readBytes() = 0;
    virtual void writeBytes() = 0;
    // Called while still connected, as the stream is about to be left: what has arrived
    // and is still being worked on is handed on now.
    virtual void finishReading() { }

    KSocket *const mSocket;
    QTimer mTimer;

private:
    void setState(int state);

    int mState = 0;
    // finishReading() runs: a state change it causes goes straight through.
    bool mFinishing = false;
};
