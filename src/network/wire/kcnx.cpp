/*
 * Ties a connection to one socket it owns and passes the socket's signals on to the subclass.
 * Socket events reach readBytes and writeBytes only while mState is Connected. State changes go
 * through setState, which lets finishReading hand on what is left before the connection counts as
 * closed. A single-shot timer ends a wait that takes too long.
 */
#include "network/wire/kcnx.h"

#include "network/wire/ksocket.h"

#include <QPointer>

KCnx::KCnx(KSocket *socket, QObject *parent)
    : QObject(parent)
    , mSocket(socket)
{
    mSocket->setParent(this);
    connect(mSocket, &KSocket::readyRead, this, &KCnx::readBytesIfConnected);
    connect(mSocket, &KSocket::bytesWritten, this, &KCnx::writeBytesIfConnected);
    connect(mSocket, &KSocket::stateChanged, this, &KCnx::on_mSocket_stateChanged);
    mState = mSocket->state() == KSocket::Connected ? KSocket::Connected : KSocket::Unconnected;
    // Bytes already waiting may bring no new signal. The call is queued because readBytes is pure
    // virtual here and the subclass is not built yet.
    if (mSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KCnx::readBytesIfConnected, Qt::QueuedConnection);
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &KCnx::onTimeout);
}

KCnx::~KCnx()
{
    // Cut off first: abort could otherwise signal back into this object when the subclass, and its
    // readBytes, is already gone.
    mSocket->disconnect(this);
    if (mState != KSocket::Unconnected)
        mSocket->abort();
    delete mSocket;
}

void KCnx::connectToHost(const QString &host, quint16 port)
{
    mSocket->connectToHost(host, port);
}

void KCnx::disconnectFromHost()
{
    mSocket->disconnectFromHost();
}

bool KCnx::isConnected() const
{
    return mState == KSocket::Connected;
}

void KCnx::setTimeout(int seconds)
{
    mTimer.start(seconds * 1000);
}

void KCnx::stopTimeout()
{
    mTimer.stop();
}

void KCnx::abort()
{
    mSocket->abort();
}

void KCnx::readBytesIfConnected()
{
    if (mState == KSocket::Connected)
        readBytes();
}

void KCnx::writeBytesIfConnected()
{
    if (mState == KSocket::Connected)
        writeBytes();
}

void KCnx::onTimeout()
{
    if (mState == KSocket::Connected)
        disconnectFromHost();
    else
        mSocket->abort();
}

void KCnx::on_mSocket_stateChanged()
{
    const int s = mSocket->state();
    setState(s >= KSocket::Connecting && s <= KSocket::Closing ? s : KSocket::Unconnected);
}

void KCnx::setState(int state)
{
    if (state == mState)
        return;
    if (mState == KSocket::Connected && !mFinishing) {
        // A receiver may delete this object during finishReading, so no member is touched before
        // alive is checked.
        const QPointer<KCnx> alive(this);
        mFinishing = true;
        finishReading();
        if (!alive)
            return;
        mFinishing = false;
        // A receiver of what was handed on may have left the connection itself.
        if (mState != KSocket::Connected || state == mState)
            return;
    }
    const int old = mState;
    mState = state;
    // A time-out covers one state only; after a change the owner has to start a new one.
    mTimer.stop();
    emit stateChanged();
    if (state == KSocket::Connected)
        emit connected();
    else if (old == KSocket::Connected)
        emit disconnected();
}
