/*
 * Waits for the first message of an incoming peer connection and lets the number in it decide
 * where the connection goes. The connection of a known contact is cut loose from this object and
 * given to the network, while that of anyone else stays a child and is destroyed along with it.
 * One readable message settles the matter, and a disconnect before that ends the object too.
 */
#include "network/listener/knetworkserverclient.h"

#include "core/klog.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/knetworkupdate.h"
#include "network/wire/ksocket.h"

#include <QTimer>

#include <memory>

namespace {
const quint16 kContactHello = 257;
const qint32 kUserKind = 1;
}

KNetworkServerClient::KNetworkServerClient(KNetworkServer *server, KCnxVpn *connection)
    : QObject(server)
    , mServer(server)
    , mConnection(connection)
    , mTimeout(new QTimer(this))
{
    mConnection->setParent(this);
    connect(mConnection, &KCnx::disconnected, this, &QObject::deleteLater);
    connect(mConnection, &KCnxVpn::readyRead, this, &KNetworkServerClient::onReadyRead);
    if (mConnection->isConnected()) {
        // The caller has this long to name itself, however slowly it sends.
        mTimeout->setSingleShot(true);
        connect(mTimeout, &QTimer::timeout, mConnection, &KCnx::onTimeout);
        mTimeout->start(KNetworkServer::timeouts().peerFirstMessageMs);
        // Messages may have come in before readyRead was connected, so one check is run without
        // the signal. Being queued, it runs only after the constructor has returned and finds
        // nothing to do if no message waits.
        QMetaObject::invokeMethod(this, &KNetworkServerClient::onReadyRead, Qt::QueuedConnection);
    } else {
        deleteLater();
    }
}

KNetworkServerClient::~KNetworkServerClient() = default;

void KNetworkServerClient::onReadyRead()
{
    if (!mConnection || mConnection->messagesAvailable() == 0)
        return;
    std::unique_ptr<KCnxMsgIn> message(mConnection->read());
    if (!message)
        return;
    quint16 code = 0;
    *message >> code;
    KNetwork *network = mServer->network();
    if (code == kContactHello && !message->isBad()) {
        qint32 id = 0;
        *message >> id;
        if (network && !message->isBad() && network->isContact(id)) {
            // The order matters: with the member cleared and the signals cut, neither a later
            // message nor a disconnect reaches this object. Without the change of parent, the
            // deleteLater below would destroy the connection just handed over.
            KCnxVpn *connection = mConnection;
            mConnection = nullptr;
            mTimeout->stop();
            connection->disconnect(this);
            connection->setParent(nullptr);
            network->setContactConnection(id, connection, message.get());
        } else if (!message->isBad()) {
            // Perhaps a contact whose acceptance has not reached us yet: ask the server.
            if (KNetworkUpdate *updater = network ? network->updater() : nullptr)
                updater->addObjectFromOutside(kUserKind, id);
        }
    } else {
        qCDebug(lcNetwork) << "incoming peer connection opened with code" << code;
    }
    // A connection not handed over goes with us, which aborts its socket.
    deleteLater();
}
