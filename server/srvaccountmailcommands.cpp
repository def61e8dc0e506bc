#include "srvcommands.h"
#include "srvhttpserver.h"
#include "srvsigninguard.h"
#include "srvstore.h"

#include <QDateTime>
#include <QDebug>

// New accounts, forgotten passwords and addresses to validate: every command here ends in
// a mail. The stand-in sends none: each goes into the store's outbox and one line on
// stderr. No mail and no log line ever holds a password.
namespace {

constexpr int maxMailsPerHour = 10;
constexpr int maxLoggedText = 64;

QString param(SrvContext &c, const char *key)
{
    return c.params.value(QString::fromLatin1(key));
}

bool tooManyMails(SrvContext &c, qint64 user)
{
    return c.store.mailsSince(user, QDateTime::currentSecsSinceEpoch() - 3600) >= maxMailsPerHour;
}

bool send(SrvContext &c, const TSrvUser &user, const QString &recipient, const QString &kind, const QString &text)
{
    if (!c.store.queueMail({user.id, recipient, kind, text, 0}))
        return false;
    qInfo().noquote() << "mail" << kind << "to" << SrvHttpServer::loggable(recipient.toUtf8(), maxLoggedText) << "for"
                      << SrvHttpServer::loggable(user.name.toUtf8(), maxLoggedText);
    return true;
}

QString validationText(const QString &name, const QString &email)
{
    return QStringLiteral("Please validate the address %1 of the account %2.").arg(email, name);
}

// "createuser": u, p, email, mailing ("YES" or "NO"), community. The name and password
// follow the client's form (6 to 16 of letters, digits, ".", "-", "*", "_"), the address
// has an "@"; a name taken in any case is refused. The new address waits for its
// validation. Accounts made from one address are paced: past the pace the server does
// not respond.
QString createUser(SrvContext &c)
{
    TSrvNewUser user{param(c, "u"), param(c, "p"), param(c, "email"), param(c, "mailing") == QLatin1String("YES"),
                     param(c, "community")};
    if (!SrvStore::isValidNewName(user.name))
        return QStringLiteral("INVALID_NAME");
    if (!SrvStore::isValidPassword(user.password))
        return QStringLiteral("INVALID_PASSWORD");
    if (!SrvStore::isValidEmail(user.email))
        return QStringLiteral("INVALID_EMAIL");
    if (user.community.size() > SrvStore::maxCommunityLength)
        return QStringLiteral("INVALID_PARAMETERS");
    SrvSignInGuard &guard = *c.options.signInGuard;
    if (!guard.maySignUp(c.peer))
        return QStringLiteral("DOES_NOT_RESPOND");
    qint64 id = 0;
    switch (c.store.createUser(user, &id)) {
    case SrvStore::EResult::Ok: break;
    case SrvStore::EResult::AlreadyExists: return QStringLiteral("USER_ALREADY_EXISTS");
    default: return QStringLiteral("DOES_NOT_RESPOND");
    }
    guard.signedUp(c.peer);
    TSrvUser made;
    if (!c.store.userById(id, &made))
        return QStringLiteral("DOES_NOT_RESPOND");
    send(c, made, made.email, QStringLiteral("validation"), validationText(made.name, made.email));
    return QStringLiteral("OK");
}

// "retrievepassword": u, the name as the user typed it. The server keeps no password to
// send, only a salted hash: the mail says that a new password was asked for.
QString retrievePassword(SrvContext &c)
{
    TSrvUser user;
    if (!c.store.userByName(param(c, "u"), &user))
        return QStringLiteral("USER_NOT_FOUND");
    if (user.email.isEmpty())
        return QStringLiteral("USER_HAS_NOT_EMAIL");
    if (tooManyMails(c, user.id))
        return QStringLiteral("TOO_MUCH_EMAILS");
    if (!send(c, user, user.email, QStringLiteral("password-reset"),
              QStringLiteral("A new password was asked for the account %1. Ask the operator of this server to set "
                             "one; no password is ever sent by mail.")
                  .arg(user.name)))
        return QStringLiteral("DOES_NOT_RESPOND");
    return QStringLiteral("OK");
}

// "changeemail": u, p (the password, the proof) and email, the address to validate now.
QString changeEmail(SrvContext &c)
{
    TSrvUser user;
    if (!c.store.userByName(param(c, "u"), &user))
        return QStringLiteral("USER_NOT_FOUND");
    SrvSignInGuard &guard = *c.options.signInGuard;
    if (!guard.mayCheck(user.id, c.peer))
        return QStringLiteral("WRONG_PASSWORD");
    if (!c.store.checkPassword(user.id, param(c, "p"))) {
        // A check still to be derived is no wrong password yet.
        if (!c.store.isDerivationPending())
            guard.failed(user.id, c.peer);
        return QStringLiteral("WRONG_PASSWORD");
    }
    if (user.suspended)
        return QStringLiteral("USER_SUSPENDED");
    const QString email = param(c, "email");
    if (!SrvStore::isValidEmail(email))
        return QStringLiteral("INVALID_EMAIL");
    if (tooManyMails(c, user.id))
        return QStringLiteral("TOO_MUCH_EMAILS");
    if (!c.store.setEmail(user.id, email))
        return QStringLiteral("DOES_NOT_RESPOND");
    send(c, user, email, QStringLiteral("validation"), validationText(user.name, email));
    return QStringLiteral("OK");
}

} // namespace

void registerAccountMailCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("createuser"), createUser);
    commands.add(QStringLiteral("retrievepassword"), retrievePassword);
    commands.add(QStringLiteral("changeemail"), changeEmail);
}
