// Deleting, blocking, renaming, moving and annotating the objects of a signed-in user,
// leaving quorls, and the user and quorl searches. Each answer carries what changed; a
// change that concerns another signed-in user is told to that user's client.
#include "srvcommands.h"
#include "srvstore.h"

#include <QDateTime>
#include <QHostAddress>

namespace {

constexpr int maxTextLength = 256;
constexpr int maxGroupNameLength = 32;
// One more than a client lists, so that it knows there are more.
constexpr int userSearchPage = 51;
constexpr int quorlSearchPage = 6;

// An answer that clears a text says so with an empty element: the last user element of
// the answer gets one when it has none.
void markCleared(SrvContext &c, const QString &tag)
{
    QDomElement last = c.answer.documentElement().lastChildElement();
    if (!last.isNull() && last.tagName() != QLatin1String("usernotfound") && last.firstChildElement(tag).isNull())
        srvChild(c.answer, last, tag);
}

void objectError(SrvContext &c, const QString &type, qint64 id, const QString &error)
{
    QDomElement element = c.add(QStringLiteral("objecterror"));
    srvChild(c.answer, element, QStringLiteral("type"), type);
    srvChild(c.answer, element, QStringLiteral("id"), QString::number(id));
    srvChild(c.answer, element, QStringLiteral("error"), error);
}

// The other user's client learns that I changed, while it is signed in.
void tellUser(SrvContext &c, qint64 user, qint64 about)
{
    TSrvSession session;
    if (!c.options.adminNotice || !c.store.sessionOf(user, &session))
        return;
    c.options.adminNotice(session.publicIp, session.port, about);
}

struct TObjectRef
{
    QString type;
    qint64 id = 0;
};

// types[i] and ids[i]; false when the lists do not pair up or are too long.
bool objectRefs(SrvContext &c, QList<TObjectRef> *refs)
{
    const QStringList types = c.params.list(QStringLiteral("types"));
    const QStringList ids = c.params.list(QStringLiteral("ids"));
    if (types.size() != ids.size() || types.size() > srvMaxObjectsPerRequest)
        return false;
    for (qsizetype i = 0; i < types.size(); ++i) {
        bool ok = false;
        const qint64 id = ids.at(i).toLongLong(&ok);
        if (ok)
            refs->append({types.at(i), id});
    }
    return true;
}

// The opening of every handler that names objects: the caller's session, then the
// objects. Empty when both are fine, else the status to answer.
QString signedInWithRefs(SrvContext &c, qint64 *me, QList<TObjectRef> *refs)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    if (!objectRefs(c, refs))
        return QStringLiteral("INVALID_PARAMETERS");
    *me = session.user;
    return QString();
}

bool isYes(SrvContext &c, const QString &key)
{
    return c.params.value(key) == QLatin1String("YES");
}

QString groupNameProblem(SrvContext &c, qint64 me, qint64 id, const QString &name)
{
    static const QString forbidden = QStringLiteral("#/+&\\");
    if (name.trimmed().isEmpty() || name.size() > maxGroupNameLength)
        return QStringLiteral("INVALID_NAME");
    for (const QChar ch : name) {
        if (forbidden.contains(ch) || ch.category() == QChar::Other_Control)
            return QStringLiteral("INVALID_NAME");
    }
    for (const TSrvGroup &group : c.store.groupsOf(me)) {
        if (group.id != id && group.name.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("NAME_ALREADY_EXISTS");
    }
    return QString();
}

// "deleteobjects": types[], ids[], banish. A contact goes on both sides (and is blocked
// with banish), a blocked user is unblocked, my invitation is withdrawn (the user blocked
// with banish), my group is deleted; group 0 and anything not mine get an "objecterror".
QString deleteObjects(SrvContext &c)
{
    qint64 me = 0;
    QList<TObjectRef> refs;
    if (const QString status = signedInWithRefs(c, &me, &refs); !status.isEmpty())
        return status;
    const bool banish = isYes(c, QStringLiteral("banish"));
    QDomElement root = c.answer.documentElement();
    qint64 lastChat = 0;
    for (const TObjectRef &ref : std::as_const(refs)) {
        if (ref.type == QLatin1String("USER")) {
            TSrvInvitation invitation;
            if (ref.id != me && c.store.isContact(me, ref.id)) {
                c.store.removeContact(me, ref.id);
                if (banish)
                    c.store.ban(me, ref.id);
                tellUser(c, ref.id, me);
            } else if (c.store.isBanned(me, ref.id)) {
                c.store.unban(me, ref.id);
            } else if (c.store.invitation(me, ref.id, &invitation)) {
                c.store.withdrawInvitation(me, ref.id);
                if (banish)
                    c.store.ban(me, ref.id);
                tellUser(c, ref.id, me);
            } else {
                objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
                continue;
            }
            srvAddRelatedUser(c, root, me, ref.id);
        } else if (ref.type == QLatin1String("GROUP")) {
            TSrvGroup group;
            if (ref.id == 0 || !c.store.groupById(ref.id, &group) || group.owner != me) {
                objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
                continue;
            }
            c.store.deleteGroup(ref.id);
            srvChild(c.answer, srvChild(c.answer, root, QStringLiteral("groupnotfound")), QStringLiteral("id"),
                     QString::number(ref.id));
        } else if (ref.type == QLatin1String("CHATMESSAGE")) {
            // Deleted or never held for me: either way it is not held any more.
            c.store.dropHeld(me, ref.id);
            srvChild(c.answer, srvChild(c.answer, root, QStringLiteral("chatmessagenotfound")), QStringLiteral("id"),
                     QString::number(ref.id));
            lastChat = qMax(lastChat, ref.id);
        } else {
            objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
        }
    }
    // The held messages one answer could not carry follow the ones just deleted.
    if (lastChat > 0)
        srvAddHeldChatMessages(c, root, me, lastChat);
    return QStringLiteral("OK");
}

// "renameobject"": types[0], ids[0], name. For a user, my surname for it (empty clears
// it); for my group, its new name.
QString renameObject(SrvContext &c)
{
    qint64 me = 0;
    QList<TObjectRef> refs;
    if (const QString status = signedInWithRefs(c, &me, &refs); !status.isEmpty())
        return status;
    if (refs.size() != 1)
        return QStringLiteral("INVALID_PARAMETERS");
    const TObjectRef ref = refs.first();
    const QString name = c.params.value(QStringLiteral("name"));
    QDomElement root = c.answer.documentElement();
    if (ref.type == QLatin1String("USER")) {
        TSrvInvitation invitation;
        const bool related = ref.id != me
            && (c.store.isContact(me, ref.id) || c.store.isBanned(me, ref.id)
                || c.store.invitation(me, ref.id, &invitation) || c.store.invitation(ref.id, me, &invitation));
        if (!related) {
            objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
            return QStringLiteral("OK");
        }
        if (name.size() > 64)
            return QStringLiteral("INVALID_NAME");
        c.store.setSurname(me, ref.id, name.trimmed());
        srvAddRelatedUser(c, root, me, ref.id);
        markCleared(c, QStringLiteral("surname"));
        return QStringLiteral("OK");
    }
    TSrvGroup group;
    if (ref.type != QLatin1String("GROUP") || ref.id == 0 || !c.store.groupById(ref.id, &group) || group.owner != me) {
        objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
        return QStringLiteral("OK");
    }
    const QString problem = groupNameProblem(c, me, ref.id, name);
    if (!problem.isEmpty())
        return problem;
    c.store.renameGroup(ref.id, name);
    srvAddGroupOf(c, root, me, ref.id);
    return QStringLiteral("OK");
}

// "leavequorl": types[], ids[] name quorls I belong to without leading them.
QString leaveQuorl(SrvContext &c)
{
    qint64 me = 0;
    QList<TObjectRef> refs;
    if (const QString status = signedInWithRefs(c, &me, &refs); !status.isEmpty())
        return status;
    QDomElement root = c.answer.documentElement();
    for (const TObjectRef &ref : std::as_const(refs)) {
        TSrvGroup group;
        if (ref.type != QLatin1String("GROUP") || !c.store.groupById(ref.id, &group)
            || group.type != QLatin1String("QUORL") || group.owner == me) {
            objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
            continue;
        }
        // A request withdrawn goes from the leader's received invitations too.
        const bool asked = c.store.quorlState(ref.id, me) == QLatin1String("INVITED");
        c.store.leaveQuorl(ref.id, me);
        if (asked)
            srvTellUser(c, group.owner, me);
        srvAddGroupOf(c, root, me, ref.id);
    }
    return QStringLiteral("OK");
}

// "moveusers": sources[i] the set each user was taken from, dest my group or a quorl I
// belong to (0 the default group, -1 none: out of the source only), copy, types[], ids[].
// A contact joins the group (a quorl as a member); a user I invited has his invitation
// moved to it (an invitation is for one group, so copying moves it too).
QString moveUsers(SrvContext &c)
{
    qint64 me = 0;
    QList<TObjectRef> refs;
    if (const QString status = signedInWithRefs(c, &me, &refs); !status.isEmpty())
        return status;
    const QStringList sources = c.params.list(QStringLiteral("sources"));
    if (sources.size() != refs.size())
        return QStringLiteral("INVALID_PARAMETERS");
    bool ok = false;
    const qint64 dest = c.params.value(QStringLiteral("dest")).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("INVALID_PARAMETERS");
    TSrvGroup destGroup;
    const bool destQuorl = dest > 0 && c.store.groupById(dest, &destGroup) && destGroup.type == QLatin1String("QUORL");
    if (dest > 0
        && (!c.store.groupById(dest, &destGroup)
            || (destQuorl ? destGroup.owner != me && c.store.quorlState(dest, me) != QLatin1String("ACCEPTED")
                          : destGroup.owner != me)))
        return QStringLiteral("GROUP_NOT_FOUND");
    const bool copy = isYes(c, QStringLiteral("copy"));
    QDomElement root = c.answer.documentElement();
    for (qsizetype i = 0; i < refs.size(); ++i) {
        const TObjectRef &ref = refs.at(i);
        const qint64 source = sources.at(i).toLongLong();
        TSrvInvitation invitation;
        if (ref.type == QLatin1String("USER") && !c.store.isContact(me, ref.id)
            && c.store.invitation(me, ref.id, &invitation)) {
            if (dest >= 0)
                c.store.setInvitationGroup(me, ref.id, dest);
            else if (source == invitation.group)
                c.store.setInvitationGroup(me, ref.id, 0);
            srvAddRelatedUser(c, root, me, ref.id);
            continue;
        }
        if (ref.type != QLatin1String("USER") || !c.store.isContact(me, ref.id)) {
            objectError(c, ref.type, ref.id, QStringLiteral("NOT_ALLOWED"));
            continue;
        }
        if (destQuorl) {
            // The quorl's leader is in it already.
            if (destGroup.owner != ref.id)
                c.store.joinQuorl(dest, ref.id, QStringLiteral("ACCEPTED"));
            srvAddRelatedUser(c, root, me, ref.id);
            continue;
        }
        TSrvGroup sourceGroup;
        const bool sourceMine = source > 0 && c.store.groupById(source, &sourceGroup) && sourceGroup.owner == me;
        if (dest > 0)
            c.store.addToGroup(dest, ref.id);
        if (sourceMine && source != dest && (dest == -1 || !copy))
            c.store.removeFromGroup(source, ref.id);
        srvAddRelatedUser(c, root, me, ref.id);
    }
    return QStringLiteral("OK");
}

// "changestatustext": id, text. My own id: my status text, told to my signed-in
// contacts; a user I know: my notes on that user.
QString changeStatusText(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("INVALID_PARAMETERS");
    const QString text = c.params.value(QStringLiteral("text")).left(maxTextLength);
    const qint64 me = session.user;
    if (id == me) {
        c.store.setStatusText(me, text);
        for (qint64 contact : c.store.contactsOf(me))
            tellUser(c, contact, me);
    } else {
        TSrvInvitation invitation;
        const bool related = c.store.isContact(me, id) || c.store.isBanned(me, id)
            || c.store.invitation(me, id, &invitation) || c.store.invitation(id, me, &invitation);
        if (!related)
            return QStringLiteral("USER_NOT_FOUND");
        c.store.setComments(me, id, text);
    }
    srvAddRelatedUser(c, c.answer.documentElement(), me, id);
    markCleared(c, id == me ? QStringLiteral("statustext") : QStringLiteral("comments"));
    return QStringLiteral("OK");
}

// The public record of a user as a search shows it; the e-mail address only to its owner.
void addUserDetails(SrvContext &c, qint64 me, const TSrvUser &user)
{
    QDomElement element = c.add(QStringLiteral("userdetails"));
    QString tag;
    TSrvInvitation invitation;
    if (user.id == me)
        tag = QStringLiteral("me");
    else if (c.store.isContact(me, user.id))
        tag = QStringLiteral("accepteduser");
    else if (c.store.invitation(me, user.id, &invitation))
        tag = QStringLiteral("inviteduser");
    else if (c.store.invitation(user.id, me, &invitation))
        tag = QStringLiteral("invitemeuser");
    else if (c.store.isBanned(me, user.id))
        tag = QStringLiteral("banneduser");
    if (!tag.isEmpty())
        srvChild(c.answer, element, QStringLiteral("type"), tag);
    srvChild(c.answer, element, QStringLiteral("exdirectory"),
             c.store.isExDirectory(user.id) ? QStringLiteral("YES") : QStringLiteral("NO"));
    const TSrvDetails details = c.store.details(user.id);
    srvChild(c.answer, element, QStringLiteral("showinnews"),
             details.showInNews ? QStringLiteral("YES") : QStringLiteral("NO"));
    srvChild(c.answer, element, QStringLiteral("id"), QString::number(user.id));
    srvChild(c.answer, element, QStringLiteral("name"), user.name);
    if (user.id == me)
        srvChild(c.answer, element, QStringLiteral("email"), user.email);
    srvChild(c.answer, element, QStringLiteral("fullname"), details.fullname);
    srvChild(c.answer, element, QStringLiteral("gender"), details.gender);
    srvChild(c.answer, element, QStringLiteral("birthdate"), details.birthdate);
    srvChild(c.answer, element, QStringLiteral("country"), details.country);
    srvChild(c.answer, element, QStringLiteral("description"), details.description);
    srvChild(c.answer, element, QStringLiteral("frequency"), details.frequency);
    srvChild(c.answer, element, QStringLiteral("usersince"), srvDay(user.created));
    srvChild(c.answer, element, QStringLiteral("lastconnection"), c.store.lastConnection(user.id));
    srvChild(c.answer, element, QStringLiteral("avatar"),
             QString::number(c.store.avatarVersion(QStringLiteral("USER"), user.id)));
    if (!user.version.isEmpty())
        srvChild(c.answer, element, QStringLiteral("version"), user.version);
    srvChild(c.answer, element, QStringLiteral("contactsnb"), QString::number(c.store.contactsOf(user.id).size()));
    srvChild(c.answer, element, QStringLiteral("contactslimit"), QString::number(c.store.contactsLimit(user.id)));
    QDomElement more = srvChild(c.answer, element, QStringLiteral("moreinfos"), QString());
    const QList<QPair<QString, quint64>> sets{{QStringLiteral("hobbies"), details.hobbies},
                                              {QStringLiteral("musics"), details.musics},
                                              {QStringLiteral("movies"), details.movies}};
    for (int set = 0; set < sets.size(); ++set) {
        QDomElement tastes = srvChild(c.answer, more, sets.at(set).first, QString());
        const QStringList &keys = srvTasteKeys(set);
        for (int bit = 0; bit < keys.size(); ++bit) {
            if (sets.at(set).second & (quint64(1) << bit))
                srvChild(c.answer, tastes, keys.at(bit), QStringLiteral("1"));
        }
    }
    if (user.id == me) {
        for (auto it = details.notifications.cbegin(); it != details.notifications.cend(); ++it) {
            QDomElement notification = srvChild(c.answer, element, QStringLiteral("notification"), QString());
            srvChild(c.answer, notification, QStringLiteral("type"), it.key());
            srvChild(c.answer, notification, QStringLiteral("ways"), it.value());
        }
    }
}

// "searchusers": by "id", or by "name" with "like" (YES: the name holds the text) and
// "offset"; at most 51 records. Ex-directory users are found only by their exact name.
QString searchUsers(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    if (c.params.has(QStringLiteral("id"))) {
        bool ok = false;
        const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
        TSrvUser user;
        if (ok && c.store.userById(id, &user) && !user.suspended)
            addUserDetails(c, me, user);
        return QStringLiteral("OK");
    }
    const int offset = qMax(0, c.params.value(QStringLiteral("offset")).toInt());
    const QString name = c.params.value(QStringLiteral("name")).left(64);
    for (qint64 id : c.store.searchUsers(name, isYes(c, QStringLiteral("like")), offset, userSearchPage)) {
        TSrvUser user;
        if (c.store.userById(id, &user))
            addUserDetails(c, me, user);
    }
    return QStringLiteral("OK");
}

// "searchquorls": "name" held by the quorl's name, from "offset"; at most 6 records,
// one more than a page, so the client knows there are more.
QString searchQuorls(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const int offset = qMax(0, c.params.value(QStringLiteral("offset")).toInt());
    const QString name = c.params.value(QStringLiteral("name")).left(64);
    for (qint64 id : c.store.searchQuorls(name, offset, quorlSearchPage)) {
        TSrvGroup quorl;
        TSrvUser leader;
        if (!c.store.groupById(id, &quorl) || !c.store.userById(quorl.owner, &leader))
            continue;
        QDomElement element = c.add(QStringLiteral("group"));
        srvChild(c.answer, element, QStringLiteral("id"), QString::number(quorl.id));
        srvChild(c.answer, element, QStringLiteral("name"), quorl.name);
        srvChild(c.answer, element, QStringLiteral("leader"), QString::number(leader.id));
        srvChild(c.answer, element, QStringLiteral("leadername"), leader.name);
        srvChild(c.answer, element, QStringLiteral("description"), quorl.description);
        srvChild(c.answer, element, QStringLiteral("tags"), quorl.tags);
        srvChild(c.answer, element, QStringLiteral("exdirectory"),
                 quorl.exDirectory ? QStringLiteral("1") : QStringLiteral("0"));
        srvChild(c.answer, element, QStringLiteral("userscount"), QString::number(c.store.quorlMemberCount(quorl.id)));
    }
    return QStringLiteral("OK");
}

} // namespace

void srvObjectError(SrvContext &c, const QString &type, qint64 id, const QString &error)
{
    objectError(c, type, id, error);
}

void srvTellUser(SrvContext &c, qint64 user, qint64 about)
{
    tellUser(c, user, about);
}

void registerContactCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("deleteobjects"), deleteObjects);
    commands.add(QStringLiteral("renameobject"), renameObject);
    commands.add(QStringLiteral("leavequorl"), leaveQuorl);
    commands.add(QStringLiteral("moveusers"), moveUsers);
    commands.add(QStringLiteral("changestatustext"), changeStatusText);
    commands.add(QStringLiteral("searchusers"), searchUsers);
    commands.add(QStringLiteral("searchquorls"), searchQuorls);
}
