// Answering the invitations of users who invite me: accepting them as contacts (into a
// group of mine) or refusing them (blocking them on request). Each user answered gets
// its new element, or an "objecterror"; the inviter's client is told.
#include "srvcommands.h"
#include "srvstore.h"

namespace {

constexpr int maxUsersPerAnswer = 64;
// The most of an answer's message a refused or accepted join request keeps.
constexpr int maxAnswerMessage = 256;

// The users named by types[i] and ids[i]: every other kind of object, an id that is no
// number or one who neither invites me nor asks to join a quorl I lead gets
// "NOT_ALLOWED". False when the lists do not pair up or are too long.
bool invitingUsers(SrvContext &c, qint64 me, QList<qint64> *users)
{
    const QStringList types = c.params.list(QStringLiteral("types"));
    const QStringList ids = c.params.list(QStringLiteral("ids"));
    if (types.size() != ids.size() || types.size() > maxUsersPerAnswer)
        return false;
    for (qsizetype i = 0; i < types.size(); ++i) {
        bool ok = false;
        const qint64 id = ids.at(i).toLongLong(&ok);
        TSrvInvitation invitation;
        if (ok && types.at(i) == QLatin1String("USER")
            && (c.store.invitation(id, me, &invitation) || !c.store.quorlsRequested(me, id).isEmpty()))
            users->append(id);
        else
            srvObjectError(c, types.at(i), ok ? id : 0, QStringLiteral("NOT_ALLOWED"));
    }
    return true;
}

// The group the inviter chose takes me as I accept: his category, or a quorl he still
// leads or belongs to. A group gone since, or no longer his, is passed over.
void joinInvitersGroup(SrvContext &c, const TSrvInvitation &invitation, qint64 me)
{
    TSrvGroup group;
    if (invitation.group <= 0 || !c.store.groupById(invitation.group, &group))
        return;
    if (group.type == QLatin1String("QUORL")) {
        const bool inviterIn = group.owner == invitation.sender
            || c.store.quorlState(group.id, invitation.sender) == QLatin1String("ACCEPTED");
        if (inviterIn && group.owner != me && c.store.quorlState(group.id, me) != QLatin1String("ACCEPTED"))
            c.store.joinQuorl(group.id, me, QStringLiteral("ACCEPTED"));
    } else if (group.owner == invitation.sender) {
        c.store.addToGroup(group.id, me);
    }
}

bool atLimit(SrvContext &c, qint64 user)
{
    const int limit = c.store.contactsLimit(user);
    return limit > 0 && c.store.contactsOf(user).size() >= limit;
}

// The user's requests to join my quorls get my answer: "ACCEPTED" or "REFUSED", with
// my message.
void answerJoinRequests(SrvContext &c, qint64 me, qint64 user, const QString &state)
{
    const QString message = c.params.value(QStringLiteral("message")).left(maxAnswerMessage);
    for (qint64 quorl : c.store.quorlsRequested(me, user))
        c.store.joinQuorl(quorl, user, state, message);
}

// The inviter hears of my answer as a message held for him from me: the marker, then my
// message in the compact text form (a slash doubled), or the marker of no message.
void tellInviter(SrvContext &c, qint64 me, qint64 inviter)
{
    QString message = c.params.value(QStringLiteral("message")).left(maxAnswerMessage);
    message.replace(QLatin1Char('/'), QLatin1String("//"));
    const QString text = QLatin1String(srvInvitationAcceptedMarker)
        + (message.trimmed().isEmpty() ? QStringLiteral("__NOMESSAGE__") : message);
    c.store.holdChatMessage(inviter, me, text, QLatin1String(""));
}

// "acceptusers": message, group (0: the default group; a quorl I lead or belong to takes
// the users as members), banish (not used), types[], ids[]. MAX_ME when I have no room
// left, MAX_HIM when the inviter has none. A user asking to join my quorls becomes my
// contact and a member of them. An inviter finds my answer among his held messages.
QString acceptUsers(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    bool ok = false;
    const qint64 group = c.params.value(QStringLiteral("group")).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("INVALID_PARAMETERS");
    TSrvGroup destination;
    const bool intoQuorl = group != 0 && c.store.groupById(group, &destination)
        && destination.type == QLatin1String("QUORL")
        && (destination.owner == me || c.store.quorlState(group, me) == QLatin1String("ACCEPTED"));
    if (group != 0 && !intoQuorl && (!c.store.groupById(group, &destination) || destination.owner != me))
        return QStringLiteral("GROUP_NOT_FOUND");
    QList<qint64> users;
    if (!invitingUsers(c, me, &users))
        return QStringLiteral("INVALID_PARAMETERS");
    QDomElement root = c.answer.documentElement();
    for (qint64 user : std::as_const(users)) {
        if (atLimit(c, me)) {
            srvObjectError(c, QStringLiteral("USER"), user, QStringLiteral("MAX_ME"));
            continue;
        }
        if (atLimit(c, user)) {
            srvObjectError(c, QStringLiteral("USER"), user, QStringLiteral("MAX_HIM"));
            continue;
        }
        // Making us contacts ends the invitation: its group is read first.
        TSrvInvitation invitation;
        const bool invited = c.store.invitation(user, me, &invitation);
        if (c.store.makeContacts(me, user) != SrvStore::EResult::Ok) {
            srvObjectError(c, QStringLiteral("USER"), user, QStringLiteral("NOT_ALLOWED"));
            continue;
        }
        answerJoinRequests(c, me, user, QStringLiteral("ACCEPTED"));
        if (intoQuorl && destination.owner != user && c.store.quorlState(group, user) != QLatin1String("ACCEPTED"))
            c.store.joinQuorl(group, user, QStringLiteral("ACCEPTED"));
        else if (group != 0 && !intoQuorl)
            c.store.addToGroup(group, user);
        joinInvitersGroup(c, invitation, me);
        if (invited)
            tellInviter(c, me, user);
        srvTellUser(c, user, me);
        srvAddRelatedUser(c, root, me, user);
    }
    return QStringLiteral("OK");
}

// "refuseusers": message, group (0), banish, types[], ids[]. The invitation goes; with
// banish the inviter is blocked as well.
QString refuseUsers(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    QList<qint64> users;
    if (!invitingUsers(c, me, &users))
        return QStringLiteral("INVALID_PARAMETERS");
    const bool banish = c.params.value(QStringLiteral("banish")) == QLatin1String("YES");
    QDomElement root = c.answer.documentElement();
    for (qint64 user : std::as_const(users)) {
        c.store.withdrawInvitation(user, me);
        answerJoinRequests(c, me, user, QStringLiteral("REFUSED"));
        if (banish)
            c.store.ban(me, user);
        srvTellUser(c, user, me);
        srvAddRelatedUser(c, root, me, user);
    }
    return QStringLiteral("OK");
}

} // namespace

void registerInvitationCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("acceptusers"), acceptUsers);
    commands.add(QStringLiteral("refuseusers"), refuseUsers);
}
