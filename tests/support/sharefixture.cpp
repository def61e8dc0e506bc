/*
 * Brings a scripted contact to the state where share tests begin, and offers a way to know that a
 * message sent afterwards has been handled.
 */
#include "sharefixture.h"

#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "spin.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

namespace ShareContacts {

bool connect(UsersFixture &fix, PeerHandOver &handOver, ScriptedPeer &peer, const QString &xml, qint32 id,
             const QString &fromAddress)
{
    // The contact has to exist before the greeting arrives, because the hand-over looks it up by
    // id and drops unknown callers.
    fix.network()->updateObjectFromXml(fix.element(xml));
    if (!peer.dial(handOver.port(), QStringLiteral("alice-key"), 5000, fromAddress))
        return false;
    TPeerProfile profile;
    profile.id = id;
    peer.send(ScriptedPeer::helloV3(profile));
    if (peer.waitFor(KUserShare::ShareListRequest).isEmpty())
        return false;
    const auto *contact = qobject_cast<KUserAccepted *>(fix.network()->users()->userById(id));
    return contact && contact->isConnected();
}

bool deliver(ScriptedPeer &peer, const QByteArray &body)
{
    using namespace WireBytes;
    // Counted before sending, so older answers do not end the wait: with two received, the third
    // does.
    const int answers = peer.countOf(1794);
    if (!body.isEmpty())
        peer.send(body);
    peer.send(i16(1793) + i32(answers) + i32(0));
    return TestWait::spin([&] { return peer.countOf(1794) > answers; });
}

} // namespace ShareContacts
