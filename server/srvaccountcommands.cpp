#include "srvcommands.h"
#include "srvsigninguard.h"
#include "srvstore.h"

namespace {

// "changepassword": id, currentpassword (the MD5 digest of the current password in
// lower-case hex) and newpassword. The current password is the proof: no match, no change.
QString changePassword(SrvContext &c)
{
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    TSrvUser user;
    if (!ok || !c.store.userById(id, &user))
        return QStringLiteral("USER_NOT_FOUND");
    if (user.suspended)
        return QStringLiteral("USER_SUSPENDED");
    SrvSignInGuard &guard = *c.options.signInGuard;
    if (!guard.mayCheck(id, c.peer))
        return QStringLiteral("WRONG_PASSWORD");
    if (!c.store.checkPasswordDigest(id, c.params.value(QStringLiteral("currentpassword")))) {
        guard.failed(id, c.peer);
        return QStringLiteral("WRONG_PASSWORD");
    }
    if (!c.store.setPassword(id, c.params.value(QStringLiteral("newpassword"))))
        return QStringLiteral("INVALID_PASSWORD");
    return QStringLiteral("OK");
}

} // namespace

void registerAccountCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("changepassword"), changePassword);
}
