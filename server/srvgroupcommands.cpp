// Groups and quorls made and changed by their owner ("CreateGroup", "ModifyGroup"; the
// answer carries the group's new element, and "idcreated" for a new one), and the
// invitations sent from the invitation wizards: to friends by e-mail ("InviteEmails"),
// to users by id ("InviteUsers") and to a quorl ("InviteQuorl").
#include "srvcommands.h"
#include "srvhttpserver.h"
#include "srvpassguard.h"
#include "srvstore.h"

#include <QDateTime>
#include <QDebug>

namespace {

constexpr int groupNameMax = 32;
constexpr int groupPassMax = 16;
constexpr int groupTagsMax = 256;
constexpr int groupDescriptionMax = 2048;
constexpr int groupQuorlsLedMax = 10;
constexpr int inviteEmailsMax = 20;
constexpr int inviteMailsPerHour = 10;
constexpr int inviteMessageMax = 1024;
constexpr int inviteUsersMax = 200;
constexpr int inviteLoggedText = 64;

const QString kGroupTypeQuorl = QStringLiteral("QUORL");
const QString kGroupTypeCategory = QStringLiteral("CATEGORY");

// The rule of a group's name, as for a rename: 1 to 32 characters, none of #/+&\.
bool isValidNewGroupName(const QString &name)
{
    static const QString forbidden = QStringLiteral("#/+&\\");
    if (name.trimmed().isEmpty() || name.size() > groupNameMax)
        return false;
    for (const QChar ch : name) {
        if (forbidden.contains(ch) || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Another of my groups of that name in any case; for a quorl also any quorl of anyone.
bool groupNameTaken(SrvContext &c, qint64 me, qint64 id, const QString &name, bool quorl)
{
    for (const TSrvGroup &group : c.store.groupsOf(me)) {
        if (group.id != id && group.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    TSrvGroup other;
    return quorl && c.store.quorlByName(name, &other) && other.id != id;
}

// The pass, and a quorl's tags, description and privacy from the request; the status of
// a refusal, else empty.
QString readGroupFields(SrvContext &c, TSrvGroup *group)
{
    group->password = c.params.value(QStringLiteral("password"));
    if (group->password.size() > groupPassMax)
        return QStringLiteral("INVALID_PARAMETERS");
    if (group->type != kGroupTypeQuorl)
        return QString();
    group->tags = c.params.value(QStringLiteral("tags"));
    group->description = c.params.value(QStringLiteral("description"));
    group->exDirectory = c.params.value(QStringLiteral("exdirectory")) == QLatin1String("YES");
    if (group->tags.size() > groupTagsMax || group->description.size() > groupDescriptionMax)
        return QStringLiteral("INVALID_PARAMETERS");
    return QString();
}

// "creategroup": name, password, for a quorl tags, description and exdirectory (YES/NO),
// then type (CATEGORY/QUORL).
QString createGroup(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    TSrvGroup group;
    group.owner = me;
    group.type = c.params.value(QStringLiteral("type"));
    if (group.type != kGroupTypeQuorl && group.type != kGroupTypeCategory)
        return QStringLiteral("INVALID_PARAMETERS");
    const bool quorl = group.type == kGroupTypeQuorl;
    group.name = c.params.value(QStringLiteral("name"));
    if (!isValidNewGroupName(group.name))
        return QStringLiteral("INVALID_NAME");
    if (const QString problem = readGroupFields(c, &group); !problem.isEmpty())
        return problem;
    if (groupNameTaken(c, me, -1, group.name, quorl))
        return QStringLiteral("NAME_ALREADY_EXISTS");
    if (quorl && c.store.quorlsLedBy(me) >= groupQuorlsLedMax)
        return QStringLiteral("TOO_MUCH_QUORLS");
    if (c.store.createGroup(group, &group.id) != SrvStore::EResult::Ok)
        return QStringLiteral("DOES_NOT_RESPOND");
    c.add(QStringLiteral("idcreated"), QString::number(group.id));
    srvAddGroupOf(c, c.answer.documentElement(), me, group.id);
    return QStringLiteral("OK");
}

// "modifygroup": the same with id in place of type. A quorl keeps its name whatever is
// sent; the default group (0) has only its pass.
QString modifyGroup(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || id < 0)
        return QStringLiteral("INVALID_PARAMETERS");
    TSrvGroup group;
    if (id == 0) {
        group.type = kGroupTypeCategory;
        if (const QString problem = readGroupFields(c, &group); !problem.isEmpty())
            return problem;
        if (!c.store.setDefaultGroupPassword(me, group.password))
            return QStringLiteral("DOES_NOT_RESPOND");
        srvAddGroupOf(c, c.answer.documentElement(), me, 0);
        return QStringLiteral("OK");
    }
    if (!c.store.groupById(id, &group) || group.owner != me)
        return group.type == kGroupTypeQuorl ? QStringLiteral("QUORL_NOT_FOUND") : QStringLiteral("GROUP_NOT_FOUND");
    const bool quorl = group.type == kGroupTypeQuorl;
    if (!quorl) {
        group.name = c.params.value(QStringLiteral("name"));
        if (!isValidNewGroupName(group.name))
            return QStringLiteral("INVALID_NAME");
    }
    if (const QString problem = readGroupFields(c, &group); !problem.isEmpty())
        return problem;
    if (!quorl && groupNameTaken(c, me, id, group.name, false))
        return QStringLiteral("NAME_ALREADY_EXISTS");
    if (!c.store.updateGroup(group))
        return QStringLiteral("DOES_NOT_RESPOND");
    srvAddGroupOf(c, c.answer.documentElement(), me, id);
    return QStringLiteral("OK");
}

// "inviteemails": emails[i], message. One mail per address to friends who do not use the
// program yet; the stand-in keeps them in its outbox.
QString inviteEmails(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    TSrvUser me;
    if (!c.store.userById(session.user, &me))
        return QStringLiteral("SID_NOT_FOUND");
    const QStringList emails = c.params.list(QStringLiteral("emails"));
    const QString message = c.params.value(QStringLiteral("message"));
    if (emails.isEmpty() || message.size() > inviteMessageMax)
        return QStringLiteral("INVALID_PARAMETERS");
    if (emails.size() > inviteEmailsMax
        || c.store.mailsSince(me.id, QDateTime::currentSecsSinceEpoch() - 3600) + emails.size() > inviteMailsPerHour)
        return QStringLiteral("TOO_MUCH_EMAILS");
    for (const QString &email : emails) {
        if (!SrvStore::isValidEmail(email))
            return QStringLiteral("INVALID_EMAIL");
    }
    for (const QString &email : emails) {
        const QString text = QStringLiteral("%1 invites you to share files with the program.%2")
                                 .arg(me.name, message.isEmpty() ? QString() : QStringLiteral("\n") + message);
        if (!c.store.queueMail({me.id, email, QStringLiteral("invitation"), text, 0}))
            return QStringLiteral("DOES_NOT_RESPOND");
        qInfo().noquote() << "mail invitation to" << SrvHttpServer::loggable(email.toUtf8(), inviteLoggedText) << "for"
                          << SrvHttpServer::loggable(me.name.toUtf8(), inviteLoggedText);
    }
    return QStringLiteral("OK");
}

// The group of the user's own whose invitation pass the message holds: 0 for the
// default group, -1 for none, or when the sender has tried too many passes lately.
qint64 groupHoldingPass(SrvContext &c, qint64 sender, qint64 user, const QString &message)
{
    QStringList passes{c.store.defaultGroupPassword(user)};
    QList<qint64> groups{0};
    for (const TSrvGroup &group : c.store.groupsOf(user)) {
        if (group.type != kGroupTypeQuorl && !group.password.isEmpty()) {
            passes << group.password;
            groups << group.id;
        }
    }
    const int held = c.options.passGuard->heldPass(sender, SrvPassGuard::userTarget(user), message, passes);
    return held < 0 ? -1 : groups.at(held);
}

// "inviteusers": ids[i], group (one of my groups or a quorl I belong to), message. Each
// user is invited (the invitation keeps the group: accepting it joins it), or becomes my
// contact at once when he already invites me or when the message holds the pass of one of
// his groups (into that group). Myself, an unknown user and a user who blocked me are
// passed over.
QString inviteUsers(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    const QStringList ids = c.params.list(QStringLiteral("ids"));
    if (ids.size() > inviteUsersMax)
        return QStringLiteral("TOO_MUCH_USERS");
    bool ok = false;
    const qint64 groupId = c.params.value(QStringLiteral("group")).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("INVALID_PARAMETERS");
    TSrvGroup group;
    group.id = 0;
    if (groupId != 0) {
        if (!c.store.groupById(groupId, &group))
            return QStringLiteral("GROUP_NOT_FOUND");
        const bool member = group.owner == me
            || (group.type == kGroupTypeQuorl && c.store.quorlState(groupId, me) == QLatin1String("ACCEPTED"));
        if (!member)
            return QStringLiteral("GROUP_NOT_FOUND");
    }
    const QString message = c.params.value(QStringLiteral("message"));
    if (message.size() > inviteMessageMax)
        return QStringLiteral("INVALID_PARAMETERS");
    // A category of mine takes the new contacts; a quorl takes them as members.
    const bool intoMyCategory = groupId != 0 && group.owner == me && group.type != kGroupTypeQuorl;
    const bool intoQuorl = groupId != 0 && group.type == kGroupTypeQuorl;

    QDomElement root = c.answer.documentElement();
    for (const QString &text : ids) {
        const qint64 id = text.toLongLong(&ok);
        TSrvUser user;
        if (!ok || id == me || !c.store.userById(id, &user) || c.store.isBanned(id, me))
            continue;
        // Inviting a user I blocked lifts the block.
        c.store.unban(me, id);
        TSrvInvitation invitation;
        qint64 hisGroup = -1;
        const bool contact = c.store.isContact(me, id) || c.store.invitation(id, me, &invitation)
            || (hisGroup = groupHoldingPass(c, me, id, message)) >= 0;
        if (contact) {
            if (!c.store.isContact(me, id))
                c.store.makeContacts(me, id);
            if (hisGroup > 0)
                c.store.addToGroup(hisGroup, me);
            if (intoMyCategory)
                c.store.addToGroup(groupId, id);
            if (intoQuorl && group.owner != id)
                c.store.joinQuorl(groupId, id, QStringLiteral("ACCEPTED"));
        } else if (c.store.invite(me, id, message, groupId) != SrvStore::EResult::Ok) {
            continue;
        }
        srvTellUser(c, id, me);
        srvAddRelatedUser(c, root, me, id);
    }
    return QStringLiteral("OK");
}

// "invitequorl": id, message. I ask to join a quorl: my membership waits for its leader
// (INVITED), or is ACCEPTED at once when the message holds the quorl's pass.
QString inviteQuorl(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const qint64 me = session.user;
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    TSrvGroup quorl;
    if (!ok || !c.store.groupById(id, &quorl) || quorl.type != kGroupTypeQuorl)
        return QStringLiteral("QUORL_NOT_FOUND");
    const QString message = c.params.value(QStringLiteral("message"));
    if (message.size() > inviteMessageMax)
        return QStringLiteral("INVALID_PARAMETERS");
    if (quorl.owner == me)
        return QStringLiteral("INVALID_PARAMETERS");
    // A member stays one.
    if (c.store.quorlState(id, me) != QLatin1String("ACCEPTED")) {
        const bool pass =
            c.options.passGuard->heldPass(me, SrvPassGuard::quorlTarget(id), message, {quorl.password}) == 0;
        c.store.joinQuorl(id, me, pass ? QStringLiteral("ACCEPTED") : QStringLiteral("INVITED"), message);
    }
    srvTellUser(c, quorl.owner, me);
    srvAddGroupOf(c, c.answer.documentElement(), me, id);
    return QStringLiteral("OK");
}

} // namespace

void registerGroupCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("creategroup"), createGroup);
    commands.add(QStringLiteral("modifygroup"), modifyGroup);
    commands.add(QStringLiteral("inviteemails"), inviteEmails);
    commands.add(QStringLiteral("inviteusers"), inviteUsers);
    commands.add(QStringLiteral("invitequorl"), inviteQuorl);
}
