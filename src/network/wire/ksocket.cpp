/*
 * Turns state changes into signals and builds the array forms of reading and writing on the raw
 * calls each stream implements.
 */
#include "network/wire/ksocket.h"

KSocket::KSocket(QObject *parent)
    : QObject(parent)
{ }

QByteArray KSocket::read(qint64 maxSize)
{
    const qint64 size = qMin(maxSize, bytesAvailable());
    if (size <= 0)
        return QByteArray();
    QByteArray data(size, Qt::Uninitialized);
    const qint64 got = read(data.data(), size);
    // A short read trims the array; a negative result leaves it empty.
    data.resize(qMax<qint64>(got, 0));
    return data;
}

qint64 KSocket::write(const QByteArray &data)
{
    return write(data.constData(), data.size());
}

qint64 KSocket::writeNow(const QByteArray &data)
{
    return write(data);
}

void KSocket::setState(int state)
{
    if (state == mState)
        return;
    const int old = mState;
    mState = state;
    emit stateChanged();
    // Leaving Connected for Closing already emits disconnected(); Connecting to Unconnected emits
    // stateChanged() alone.
    if (state == Connected)
        emit connected();
    else if (old == Connected)
        emit disconnected();
}
