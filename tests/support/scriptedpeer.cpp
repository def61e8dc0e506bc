/*
 * Drives one wire connection at a time, made by accepting a caller or by dialling; both ways meet
 * in adopt(), which replaces the connection before it. From there each arriving message is drained
 * into the received list and then announced by a signal. The waiting methods spin until that list
 * or the connection state satisfies them. Messages outlive a change of connection, so a test that
 * expects a second message of the same code should clear the list or compare counts first.
 */
#include "scriptedpeer.h"

#include "spin.h"
#include "wirebytes.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/wire/ktcpsocket.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace WireBytes;

namespace {

using TestWait::spin;

// The order of the fields is the wire layout shared by the greeting and the profile answer. The
// client version is sent as a field and also picks the form of every string, so changing it in the
// profile changes both.
QByteArray v3Fields(const TPeerProfile &me)
{
    const int v = me.clientVersion;
    return cat({i32(768), i32(v), i32(me.gender), i32(me.avatarVersion), i32(me.status), str(me.statusText, v),
                str(me.relayIp, v), str(me.publicIp, v), str(me.privateIp, v), u16(me.port), str(me.key, v)});
}

QByteArray olderFixed(const TPeerProfile &me)
{
    // The first field is the reverse of a flag: status 0 is written as 1, any other status as 0.
    return cat({i32(me.status == 0 ? 1 : 0), i32(0), i32(0), i32(0x12345678), i32(800), i32(me.gender)});
}

} // namespace

ScriptedPeer::ScriptedPeer(QObject *parent)
    : QObject(parent)
{ }

ScriptedPeer::~ScriptedPeer() = default;

quint16 ScriptedPeer::listen(const QString &ownKey)
{
    mOwnKey = ownKey;
    // Listening again drops the former server, and the system picks a new port.
    mServer = std::make_unique<QTcpServer>();
    connect(mServer.get(), &QTcpServer::newConnection, this, &ScriptedPeer::onNewConnection);
    if (!mServer->listen(QHostAddress::LocalHost))
        return 0;
    return mServer->serverPort();
}

void ScriptedPeer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        ++mIncoming;
        // The latest caller replaces an earlier one, as a client's own listener would.
        adopt(new KCnxVpn(mOwnKey, new KTcpSocket(socket)), socket);
    }
}

bool ScriptedPeer::waitForIncoming(int count, int ms)
{
    // The count runs over the peer's whole life and does not restart with listen(); the latest
    // connection must also still be up.
    return spin([&] { return mIncoming >= count && isConnected(); }, ms);
}

bool ScriptedPeer::dial(quint16 port, const QString &theirKey, int ms, const QString &fromAddress)
{
    auto *socket = new QTcpSocket;
    if (!fromAddress.isEmpty() && !socket->bind(QHostAddress(fromAddress))) {
        // Nothing owns the socket before adopt(), so a failed bind has to delete it here.
        delete socket;
        return false;
    }
    adopt(new KCnxVpn(theirKey, new KTcpSocket(socket)), socket);
    mCnx->connectToHost(QStringLiteral("127.0.0.1"), port);
    return spin([&] { return isConnected(); }, ms);
}

void ScriptedPeer::adopt(KCnxVpn *cnx, QTcpSocket *socket)
{
    mCnx.reset(cnx);
    // After the connection has read: the acknowledgement the system holds back goes now.
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        const int one = 1;
        // Linux can leave quick acknowledgement mode by itself, so the option is set again after
        // every read. A closed socket has the descriptor -1 and is passed over.
        if (mQuickAck && socket->socketDescriptor() >= 0)
            ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    });
    connect(cnx, &KCnxVpn::readyRead, this, &ScriptedPeer::drain);
    connect(cnx, &KCnx::disconnected, this, &ScriptedPeer::disconnected);
}

void ScriptedPeer::drain()
{
    // One signal can stand for several messages, so it reads until none is left.
    while (mCnx && mCnx->messagesAvailable() > 0) {
        std::unique_ptr<KCnxMsgIn> in(mCnx->read());
        mReceived.append(in->payload());
        emit messageReceived(codeOf(in->payload()));
    }
}

bool ScriptedPeer::isConnected() const
{
    return mCnx && mCnx->isConnected();
}

void ScriptedPeer::send(const QByteArray &body)
{
    if (!mCnx)
        return;
    // The body goes out byte for byte, so it must already begin with its message code.
    KCnxMsgOut out;
    for (char c : body)
        out.appendByte(uchar(c));
    mCnx->send(&out, 0);
}

void ScriptedPeer::disconnectGracefully()
{
    if (mCnx)
        mCnx->disconnectFromHost();
}

void ScriptedPeer::abort()
{
    if (mCnx)
        mCnx->abort();
}

bool ScriptedPeer::waitForDisconnected(int ms)
{
    return spin([&] { return !isConnected(); }, ms);
}

int ScriptedPeer::countOf(qint16 code) const
{
    int n = 0;
    for (const QByteArray &p : mReceived)
        n += codeOf(p) == code ? 1 : 0;
    return n;
}

QByteArray ScriptedPeer::waitFor(qint16 code, int ms)
{
    QByteArray found;
    spin(
        [&] {
            // The scan starts at the oldest message, so one that arrived before the call satisfies
            // the wait at once.
            for (const QByteArray &p : mReceived) {
                if (codeOf(p) == code) {
                    found = p;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

qint16 ScriptedPeer::codeOf(const QByteArray &payload)
{
    // Too short for a code: 0 stands for none. The bytes 01 01 give 257.
    if (payload.size() < 2)
        return 0;
    return qFromLittleEndian<qint16>(payload.constData());
}

QByteArray ScriptedPeer::helloV3(const TPeerProfile &me)
{
    return cat({i16(257), i32(me.id), v3Fields(me)});
}

QByteArray ScriptedPeer::profileV3(const TPeerProfile &me)
{
    return cat({i16(258), v3Fields(me)});
}

QByteArray ScriptedPeer::helloOlder(const TPeerProfile &me, const QString &reachText, int stringVersion)
{
    const QString priv = me.privateIp.isEmpty() ? QStringLiteral("NoIp") : me.privateIp;
    // Only the strings follow stringVersion; the 276 stays the same whatever is passed.
    return cat({i16(257), i32(me.id), i32(276), str(reachText, stringVersion), u16(me.port), str(me.key, stringVersion),
                olderFixed(me), str(priv, stringVersion)});
}

QByteArray ScriptedPeer::profileOlder(const TPeerProfile &me, int stringVersion)
{
    // An empty private address is written as the word NoIp, as in the older greeting.
    const QString priv = me.privateIp.isEmpty() ? QStringLiteral("NoIp") : me.privateIp;
    return cat({i16(258), i32(276), olderFixed(me), str(priv, stringVersion)});
}
