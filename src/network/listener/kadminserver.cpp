/*
 * Carries out the command lines of the admin channel. addClient() wraps a socket in a
 * KAdminServerClient, which passes its lines to execute() and turns the result into the reply.
 * Refresh commands go on to the network's KNetworkUpdate by its functions for outside requests, so
 * its budget applies on top of the interval kept here.
 */
#include "network/listener/kadminserver.h"

#include "core/klog.h"
#include "network/listener/kadminserverclient.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/knetworkupdate.h"

#include <QTcpSocket>

namespace {
// Compares without stopping at the first difference, so timing tells nothing of the token.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The loop below reads both arrays by the same index, so the sizes must match first.
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of all positions: 'a' ^ 'b' is 3, and once set a bit stays set.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}
}

KAdminServer::KAdminServer(KNetworkServer *server)
    : mServer(server)
{ }

KAdminServer::~KAdminServer() = default;

void KAdminServer::addClient(QTcpSocket *socket)
{
    // Nothing needs to hold the pointer: the client is a child of this server, owns the socket and
    // deletes itself when the connection ends.
    new KAdminServerClient(this, socket);
}

bool KAdminServer::execute(const QByteArray &line)
{
    // Splits at the first space only: "UPDATE_USER 42" gives the command "UPDATE_USER" and the
    // argument "42".
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const bool hasArgument = space >= 0;
    const QByteArray argument = hasArgument ? line.mid(space + 1) : QByteArray();

    if (command == "TEST_CONNECTION") {
        const QByteArray token = mServer->authToken().toLatin1();
        // With no token set the test fails, even for an empty argument.
        return hasArgument && !token.isEmpty() && sameBytes(argument, token);
    }
    if (command == "UPDATE_USER") {
        KNetwork *network = mServer->network();
        if (!network || !network->isOpened())
            return false;
        bool ok = false;
        qint32 id = argument.toInt(&ok);
        // A missing or unreadable number becomes 0 and so asks for a single object; only a
        // negative id asks for all. The reply is true even when the refresh is held back.
        if (!ok)
            id = 0;
        updateUser(id);
        return true;
    }
    return false;
}

void KAdminServer::updateUser(qint32 id)
{
    KNetwork *network = mServer->network();
    KNetworkUpdate *updater = network ? network->updater() : nullptr;
    if (id < 0) {
        // Every object again is a heavy request to the command server; one per interval
        // is enough whatever the channel asks.
        if (mLastRefreshAll.isValid() && mLastRefreshAll.elapsed() < KNetworkServer::timeouts().refreshAllMs) {
            qCDebug(lcNetwork) << "refresh of every object asked again too soon";
            return;
        }
        // Only a request that got through restarts the clock, so steady asking cannot put off the
        // next refresh for ever.
        mLastRefreshAll.start();
        if (updater)
            updater->addAllFromOutside();
        emit refreshAllPassedOn();
        return;
    }
    if (updater)
        updater->addObjectFromOutside(1, id);
}
