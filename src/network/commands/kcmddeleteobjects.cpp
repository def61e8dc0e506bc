/*
 * Words the question about deleting objects, asks it and posts the command. The static helpers
 * fill a new command and pass it to confirmAndStart(), which calls confirm() and then start(). The
 * objects must be added before confirm(), because question() counts them. After a No the command
 * is already due for deletion and must not be started.
 */
#include "network/commands/kcmddeleteobjects.h"

#include "core/kmainservices.h"
#include "core/kobject.h"
#include "users/kuser.h"

#include <QCoreApplication>

namespace {
QString bold(const QString &text)
{
    return QLatin1String("<b>") + text + QLatin1String("</b>");
}
} // namespace

KCmdDeleteObjects::KCmdDeleteObjects()
    : KCmdObjects(2)
{ }

void KCmdDeleteObjects::start()
{
    startCommand(QStringLiteral("DeleteObjects"));
}

TDeleteQuestion KCmdDeleteObjects::question(bool ban) const
{
    int users = 0;
    int groups = 0;
    KObject *lastUser = nullptr;
    KObject *lastGroup = nullptr;
    // One user who is not blocked is enough to clear this. It starts true even with no users, so
    // it is read only together with a user count above zero.
    bool allBlocked = true;
    for (KObject *object : objects()) {
        if (object->kind() == KObject::USER) {
            ++users;
            // Used only when the count is one, when the last user is also the only one.
            lastUser = object;
            auto *user = qobject_cast<KUser *>(object);
            if (!user || !user->isBanned())
                allBlocked = false;
        } else if (object->kind() == KObject::GROUP) {
            ++groups;
            lastGroup = object;
        }
    }
    TDeleteQuestion q;
    // Objects of other kinds are not counted; the empty text tells confirm() to go on without
    // asking.
    if (users == 0 && groups == 0)
        return q;

    // Titles come from the server: they are escaped before they join the rich text.
    QString userPart;
    if (users == 1 && allBlocked) {
        userPart = tr("%1 from your blocked list. If you want this user to be a part of your network again, you'll "
                      "have to invite him again")
                       .arg(bold(lastUser->title().toHtmlEscaped()));
        q.subTitle = tr("Deletion of a blocked user");
    } else if (users == 1) {
        userPart = tr("the user %1").arg(bold(lastUser->title().toHtmlEscaped()));
        q.checkText = tr("Ban user");
        q.subTitle = tr("Deletion of a user");
    } else if (users > 1 && allBlocked) {
        userPart = tr("%1 users from your blocked list. If you want these users to be a part of your network again, "
                      "you'll have to invite them again")
                       .arg(users);
        q.subTitle = tr("Deletion of several blocked users");
    } else if (users > 1) {
        userPart = bold(tr("%1 users").arg(users));
        q.checkText = tr("Ban users");
        q.subTitle = tr("Deletion of several users");
    }
    QString groupPart;
    if (groups > 0) {
        if (users > 0)
            groupPart = tr(" and ");
        groupPart += groups == 1 ? tr("the group %1").arg(bold(lastGroup->title().toHtmlEscaped()))
                                 : bold(tr("%1 groups").arg(groups));
        if (users == 0)
            q.subTitle = groups == 1 ? tr("Deletion of a group") : tr("Deletion of several groups");
    }
    // Two users, one of them blocked, and a group named Work give "You will delete 2 users and the
    // group Work. Are you sure ?", with "2 users" and "Work" in bold and a "Ban users" box.
    q.text = tr("You will delete ") + userPart + groupPart + QLatin1String(".<br><br>") + tr("Are you sure ?");
    q.title = tr("Deletion");
    q.picture = groups == 0 ? QStringLiteral(":/wdialog/deleteuser") : QStringLiteral(":/wdialog/error");
    // Blocked users and groups alone have no check text, so the caller's wish to ban is dropped
    // for them.
    q.checked = ban && !q.checkText.isEmpty();
    return q;
}

bool KCmdDeleteObjects::confirm(QWidget *parent, bool ban)
{
    const TDeleteQuestion q = question(ban);
    if (q.text.isEmpty())
        return true;
    const TDeleteAnswer answer = KMainServices::prompts().confirmDelete(q, parent);
    if (!answer.yes) {
        deleteLater();
        return false;
    }
    // Tested again so that "banish" is sent only when the question really offered the ban box.
    if (!q.checkText.isEmpty() && answer.ban)
        addParam(QStringLiteral("banish"), true);
    return true;
}

bool KCmdDeleteObjects::confirmAndStart(QWidget *parent, bool ban)
{
    if (!confirm(parent, ban))
        return false;
    setView(parent);
    start();
    return true;
}

bool KCmdDeleteObjects::confirmAndDelete(const QList<KObject *> &objects, QWidget *parent, bool ban)
{
    auto *command = new KCmdDeleteObjects;
    command->addObjects(objects);
    return command->confirmAndStart(parent, ban);
}

bool KCmdDeleteObjects::confirmAndDelete(KObject *object, QWidget *parent, bool ban)
{
    return confirmAndDelete(QList<KObject *>{object}, parent, ban);
}
