/*
 * Wraps every incoming loopback connection in the keyed wire layer and lets the code and id of its
 * first message decide whether an accepted contact takes it over or it is deleted.
 */
#include "peerhandover.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/wire/ktcpsocket.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QTcpSocket>

#include <memory>

PeerHandOver::PeerHandOver(KNetwork *network, const QString &myKey)
    : mNetwork(network)
    , mKey(myKey)
{
    connect(&mServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = mServer.nextPendingConnection()) {
            auto *cnx = new KCnxVpn(mKey, new KTcpSocket(s), this);
            connect(cnx, &KCnxVpn::readyRead, this, [this, cnx] { firstMessage(cnx); });
        }
    });
    mServer.listen(QHostAddress::LocalHost);
}

void PeerHandOver::firstMessage(KCnxVpn *cnx)
{
    // The parent marks who owns the connection: once handed on it has another, and a late call
    // here must not read the contact's messages.
    if (cnx->parent() != this || cnx->messagesAvailable() == 0)
        return;
    std::unique_ptr<KCnxMsgIn> in(cnx->read());
    quint16 code = 0;
    qint32 id = 0;
    *in >> code >> id;
    KUser *user = mNetwork->users() ? mNetwork->users()->userById(id) : nullptr;
    if (code == 257 && user && user->isAccepted()) {
        // Both ties are cut first, so this object neither reads later messages nor deletes the
        // connection when destroyed.
        cnx->disconnect(this);
        cnx->setParent(nullptr);
        static_cast<KUserAccepted *>(user)->setConnection(cnx, in.get());
        return;
    }
    cnx->deleteLater();
}
