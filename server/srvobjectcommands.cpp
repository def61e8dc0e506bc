// Signing in and out, and the objects of a signed-in user: the user itself, its
// contacts, the invitations both ways and its groups, written as the client reads them.
#include "srvcommands.h"
#include "srvsigninguard.h"
#include "srvstore.h"

#include <QDateTime>

namespace {

// A request for every object: the kind "UNKNOWN" with id 0.
const char kAllKind[] = "UNKNOWN";

QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// How a user is reached: the key the server keeps for the user and, while the user is
// signed in, the addresses of its session.
void addAddress(SrvContext &c, QDomElement parent, const TSrvUser &user)
{
    QDomElement address = srvChild(c.answer, parent, QStringLiteral("address"));
    srvChild(c.answer, address, QStringLiteral("key"), user.peerKey);
    TSrvSession session;
    if (!c.store.sessionOf(user.id, &session))
        return;
    // With a relay, every signed-in user keeps a tunnel to it.
    if (!c.options.relay.isEmpty())
        srvChild(c.answer, address, QStringLiteral("relayip"), c.options.relay);
    srvChild(c.answer, address, QStringLiteral("publicip"), session.publicIp);
    srvChild(c.answer, address, QStringLiteral("privateip"), session.privateIp);
    srvChild(c.answer, address, QStringLiteral("port"), QString::number(session.port));
}

// The version of the object's picture, once it has one.
void addAvatarVersion(SrvContext &c, QDomElement element, const QString &kind, qint64 id)
{
    if (const qint32 version = c.store.avatarVersion(kind, id); version > 0)
        srvChild(c.answer, element, QStringLiteral("avatar"), QString::number(version));
}

QDomElement addUser(SrvContext &c, QDomElement parent, const QString &tag, const TSrvUser &user)
{
    QDomElement element = srvChild(c.answer, parent, tag);
    srvChild(c.answer, element, QStringLiteral("id"), QString::number(user.id));
    srvChild(c.answer, element, QStringLiteral("name"), user.name);
    addAvatarVersion(c, element, QStringLiteral("USER"), user.id);
    return element;
}

// My own names for a user, and the user's status text.
void addNotes(SrvContext &c, QDomElement element, qint64 me, qint64 user)
{
    const QString surname = c.store.surname(me, user);
    if (!surname.isEmpty())
        srvChild(c.answer, element, QStringLiteral("surname"), surname);
    const QString comments = c.store.comments(me, user);
    if (!comments.isEmpty())
        srvChild(c.answer, element, QStringLiteral("comments"), comments);
}

void addStatusText(SrvContext &c, QDomElement element, qint64 user)
{
    const QString text = c.store.statusText(user);
    if (!text.isEmpty())
        srvChild(c.answer, element, QStringLiteral("statustext"), text);
}

void addMe(SrvContext &c, QDomElement parent, const TSrvUser &me)
{
    QDomElement element = addUser(c, parent, QStringLiteral("me"), me);
    srvChild(c.answer, element, QStringLiteral("creationdate"), srvDay(me.created));
    addStatusText(c, element, me.id);
    addAddress(c, element, me);
}

void addContact(SrvContext &c, QDomElement parent, qint64 me, const TSrvUser &contact)
{
    QDomElement element = addUser(c, parent, QStringLiteral("accepteduser"), contact);
    srvChild(c.answer, element, QStringLiteral("creationdate"), srvDay(contact.created));
    // The contact's client version chooses the layout of the greetings between the two.
    if (!contact.version.isEmpty())
        srvChild(c.answer, element, QStringLiteral("version"), contact.version);
    addNotes(c, element, me, contact.id);
    addStatusText(c, element, contact.id);
    const QList<qint64> groups = c.store.groupsWith(me, contact.id);
    // A quorl shows each of its members among its users.
    const QList<qint64> quorls = c.store.quorlsShared(me, contact.id);
    // The default group holds the contacts that are nowhere else: a contact met through a
    // quorl shows there alone, once.
    if (groups.isEmpty() && quorls.isEmpty())
        srvChild(c.answer, element, QStringLiteral("group"), QStringLiteral("0"));
    for (qint64 group : groups)
        srvChild(c.answer, element, QStringLiteral("group"), QString::number(group));
    for (qint64 quorl : quorls)
        srvChild(c.answer, element, QStringLiteral("group"), QString::number(quorl));
    addAddress(c, element, contact);
}

void addInvitation(SrvContext &c, QDomElement parent, const QString &tag, const TSrvUser &user,
                   const TSrvInvitation &invitation)
{
    QDomElement element = addUser(c, parent, tag, user);
    srvChild(c.answer, element, QStringLiteral("creationdate"), srvDay(invitation.created));
    srvChild(c.answer, element, QStringLiteral("message"), invitation.message);
    // My own invitation names the group I chose for it; another's groups are his business.
    if (invitation.sender != user.id && invitation.group > 0)
        srvChild(c.answer, element, QStringLiteral("group"), QString::number(invitation.group));
}

// A user asking to join quorls I lead invites me into them: accepting makes him a member.
void addJoinRequest(SrvContext &c, QDomElement parent, const TSrvUser &user, const QList<qint64> &quorls)
{
    QDomElement element = addUser(c, parent, QStringLiteral("invitemeuser"), user);
    srvChild(c.answer, element, QStringLiteral("message"), c.store.quorlJoinMessage(quorls.first(), user.id));
    for (qint64 quorl : quorls)
        srvChild(c.answer, element, QStringLiteral("group"), QString::number(quorl));
}

// A quorl also says who leads it, what its leader tells about it and how I belong to it.
// The invitation pass goes to the group's owner alone (state empty): it lets whoever
// knows it in at once.
void addGroup(SrvContext &c, QDomElement parent, const TSrvGroup &group, const QString &state = QString(),
              qint64 member = 0)
{
    QDomElement element = srvChild(c.answer, parent, QStringLiteral("group"));
    srvChild(c.answer, element, QStringLiteral("id"), QString::number(group.id));
    srvChild(c.answer, element, QStringLiteral("type"), group.type);
    srvChild(c.answer, element, QStringLiteral("name"), group.name);
    if (state.isEmpty()) {
        srvChild(c.answer, element, QStringLiteral("password"),
                 group.id == 0 ? c.store.defaultGroupPassword(group.owner) : group.password);
    }
    if (group.type == QLatin1String("QUORL")) {
        srvChild(c.answer, element, QStringLiteral("description"), group.description);
        srvChild(c.answer, element, QStringLiteral("tags"), group.tags);
        srvChild(c.answer, element, QStringLiteral("exdirectory"),
                 group.exDirectory ? QStringLiteral("1") : QStringLiteral("0"));
        srvChild(c.answer, element, QStringLiteral("leader"), QString::number(group.owner));
        srvChild(c.answer, element, QStringLiteral("state"), state.isEmpty() ? QStringLiteral("ACCEPTED") : state);
        // A member's request, or the leader's answer to it.
        if (!state.isEmpty())
            srvChild(c.answer, element, QStringLiteral("message"), c.store.quorlJoinMessage(group.id, member));
    }
    if (group.id > 0)
        addAvatarVersion(c, element, QStringLiteral("GROUP"), group.id);
}

// My default group, which has no row of its own.
TSrvGroup defaultGroup(qint64 me)
{
    TSrvGroup group;
    group.owner = me;
    group.type = QStringLiteral("CATEGORY");
    return group;
}

// The default group: every contact not put in a group of mine belongs to it. Then the
// quorls I belong to without leading them.
void addGroups(SrvContext &c, QDomElement parent, qint64 me)
{
    addGroup(c, parent, defaultGroup(me));
    for (const TSrvGroup &group : c.store.groupsOf(me))
        addGroup(c, parent, group);
    for (const auto &joined : c.store.quorlsJoined(me)) {
        TSrvGroup quorl;
        if (c.store.groupById(joined.first, &quorl))
            addGroup(c, parent, quorl, joined.second, me);
    }
}

// The element that tells me about one user, by the user's relation to me; a user I am
// not related to is "not found" whatever the server knows of it.
void addRelatedUser(SrvContext &c, QDomElement parent, qint64 me, qint64 id)
{
    TSrvUser user;
    TSrvInvitation invitation;
    if (id == me && c.store.userById(id, &user)) {
        addMe(c, parent, user);
    } else if (c.store.isContact(me, id) && c.store.userById(id, &user)) {
        addContact(c, parent, me, user);
    } else if (c.store.invitation(id, me, &invitation) && c.store.userById(id, &user)) {
        addInvitation(c, parent, QStringLiteral("invitemeuser"), user, invitation);
    } else if (c.store.invitation(me, id, &invitation) && c.store.userById(id, &user)) {
        addInvitation(c, parent, QStringLiteral("inviteduser"), user, invitation);
    } else if (c.store.isBanned(me, id) && c.store.userById(id, &user)) {
        addNotes(c, addUser(c, parent, QStringLiteral("banneduser"), user), me, id);
    } else if (const QList<qint64> quorls = c.store.quorlsRequested(me, id);
               !quorls.isEmpty() && c.store.userById(id, &user)) {
        addJoinRequest(c, parent, user, quorls);
    } else {
        srvChild(c.answer, srvChild(c.answer, parent, QStringLiteral("usernotfound")), QStringLiteral("id"),
                 QString::number(id));
    }
}

// Contacts, then the users who invite me, then those I invited, then those I blocked.
void addUsers(SrvContext &c, QDomElement parent, qint64 me)
{
    for (qint64 id : c.store.contactsOf(me))
        addRelatedUser(c, parent, me, id);
    for (qint64 id : c.store.invitationsTo(me))
        addRelatedUser(c, parent, me, id);
    for (qint64 id : c.store.invitationsFrom(me))
        addRelatedUser(c, parent, me, id);
    for (qint64 id : c.store.bannedBy(me))
        addRelatedUser(c, parent, me, id);
    // Those asking to join my quorls without being related to me otherwise.
    for (qint64 id : c.store.joinRequestsTo(me)) {
        TSrvInvitation invitation;
        if (!c.store.isContact(me, id) && !c.store.invitation(id, me, &invitation)
            && !c.store.invitation(me, id, &invitation) && !c.store.isBanned(me, id))
            addRelatedUser(c, parent, me, id);
    }
}

// "opennetwork": u (name), p (password), port and privateip (where the client listens),
// ver (the client's version, kept for its contacts).
QString openNetwork(SrvContext &c)
{
    TSrvUser me;
    if (!c.store.userByName(c.params.value(QStringLiteral("u")), &me))
        return QStringLiteral("USER_NOT_FOUND");
    SrvSignInGuard &guard = *c.options.signInGuard;
    if (!guard.mayCheck(me.id, c.peer))
        return QStringLiteral("WRONG_PASSWORD");
    if (!c.store.checkPassword(me.id, c.params.value(QStringLiteral("p")))) {
        // A check still to be derived is no wrong password yet.
        if (!c.store.isDerivationPending())
            guard.failed(me.id, c.peer);
        return QStringLiteral("WRONG_PASSWORD");
    }
    if (me.suspended)
        return QStringLiteral("USER_SUSPENDED");
    if (!me.emailValidated) {
        c.add(QStringLiteral("email"), me.email);
        return QStringLiteral("EMAIL_NOT_VALIDATED");
    }
    bool ok = false;
    const int port = c.params.value(QStringLiteral("port")).toInt(&ok);
    const QHostAddress privateIp(c.params.value(QStringLiteral("privateip")));
    const QString sid =
        c.store.openSession(me.id, addressText(c.peer), privateIp.isNull() ? QString() : privateIp.toString(),
                            ok && port > 0 && port <= 0xFFFF ? port : 0);
    if (sid.isEmpty())
        return QStringLiteral("DOES_NOT_RESPOND");
    if (c.options.sessionChanged)
        c.options.sessionChanged(me.id);
    c.store.setClientVersion(me.id, c.params.value(QStringLiteral("ver")));
    c.store.setLastConnection(me.id, srvDay(QDateTime::currentSecsSinceEpoch()));

    c.add(QStringLiteral("meid"), QString::number(me.id));
    c.add(QStringLiteral("mebranding"));
    if (!c.options.latestVersion.isEmpty())
        c.add(QStringLiteral("latestversion"), c.options.latestVersion);
    c.add(QStringLiteral("sid"), sid);
    QDomElement tunnels = c.add(QStringLiteral("tunnels"));
    if (!c.options.relay.isEmpty()) {
        QDomElement tunnel = srvChild(c.answer, tunnels, QStringLiteral("tunnel"));
        srvChild(c.answer, tunnel, QStringLiteral("id"), QStringLiteral("1"));
        srvChild(c.answer, tunnel, QStringLiteral("ip"), c.options.relay);
    }
    const QDomElement root = c.answer.documentElement();
    addMe(c, root, me);
    addGroups(c, c.add(QStringLiteral("groups")), me.id);
    addUsers(c, c.add(QStringLiteral("users")), me.id);
    srvAddHeldChatMessages(c, c.add(QStringLiteral("chat")), me.id);
    return QStringLiteral("OK");
}

// "closenetwork": the session ends; the contacts see the user without addresses.
QString closeNetwork(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    c.store.closeSession(session.sid);
    if (c.options.sessionChanged)
        c.options.sessionChanged(session.user);
    return QStringLiteral("OK");
}

// "getobjects": types[i] and ids[i] name the objects wanted; each comes back at the top
// of the answer as the element of its kind, or as "not found".
QString getObjects(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const QStringList types = c.params.list(QStringLiteral("types"));
    const QStringList ids = c.params.list(QStringLiteral("ids"));
    if (types.size() != ids.size() || types.size() > srvMaxObjectsPerRequest)
        return QStringLiteral("INVALID_PARAMETERS");
    const qint64 me = session.user;
    QDomElement root = c.answer.documentElement();
    for (qsizetype i = 0; i < types.size(); ++i) {
        bool ok = false;
        const qint64 id = ids.at(i).toLongLong(&ok);
        if (!ok)
            continue;
        const QString &type = types.at(i);
        if (type == QLatin1String(kAllKind) && id == 0) {
            addRelatedUser(c, root, me, me);
            addGroups(c, root, me);
            addUsers(c, root, me);
        } else if (type == QLatin1String("USER")) {
            // A leader's answer to my joining is told through him: my quorls he leads
            // come first, so that his element finds them.
            for (const auto &joined : c.store.quorlsJoined(me)) {
                TSrvGroup quorl;
                if (c.store.groupById(joined.first, &quorl) && quorl.owner == id)
                    addGroup(c, root, quorl, joined.second, me);
            }
            addRelatedUser(c, root, me, id);
        } else if (type == QLatin1String("GROUP")) {
            srvAddGroupOf(c, root, me, id);
        } else if (type == QLatin1String("CHATMESSAGE")) {
            bool held = false;
            for (const TSrvChatMessage &m : c.store.heldFor(me, id - 1))
                held = held || m.id == id;
            if (!held)
                srvChild(c.answer, srvChild(c.answer, root, QStringLiteral("chatmessagenotfound")),
                         QStringLiteral("id"), QString::number(id));
        }
    }
    // What was held for me while I was away rides on the refresh the admin channel asked for.
    srvAddHeldChatMessages(c, root, me);
    return QStringLiteral("OK");
}

} // namespace

void srvAddRelatedUser(SrvContext &c, QDomElement parent, qint64 me, qint64 id)
{
    addRelatedUser(c, parent, me, id);
}

void srvAddGroupOf(SrvContext &c, QDomElement parent, qint64 me, qint64 id)
{
    TSrvGroup group;
    if (id == 0) {
        addGroup(c, parent, defaultGroup(me));
        return;
    }
    if (c.store.groupById(id, &group)) {
        if (group.owner == me) {
            addGroup(c, parent, group);
            return;
        }
        for (const auto &joined : c.store.quorlsJoined(me)) {
            if (joined.first == id) {
                addGroup(c, parent, group, joined.second, me);
                return;
            }
        }
    }
    srvChild(c.answer, srvChild(c.answer, parent, QStringLiteral("groupnotfound")), QStringLiteral("id"),
             QString::number(id));
}

bool srvSignedIn(SrvContext &c, TSrvSession *session)
{
    return c.store.sessionBySid(c.params.value(QStringLiteral("sid")), session);
}

void registerObjectCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("opennetwork"), openNetwork);
    commands.add(QStringLiteral("closenetwork"), closeNetwork);
    commands.add(QStringLiteral("getobjects"), getObjects);
}
