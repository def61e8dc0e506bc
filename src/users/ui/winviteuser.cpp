/*
 * Builds the wizard's four pages and keeps the data they share. The static functions differ in the
 * group, name and message they pass to the one constructor, and show the wizard they made. With a
 * name, the constructor also queues a call of next(), so the search starts only when control is
 * back in the event loop. The pages then replace or extend the found users through clearUsers()
 * and addUser().
 */
#include "users/ui/winviteuser.h"

#include "core/pngpicture.h"
#include "users/kgroup.h"
#include "users/kuser.h"
#include "users/ui/winviteuseremail.h"
#include "users/ui/winviteusername.h"
#include "users/ui/winviteuserusers.h"
#include "users/ui/winviteuserwelcome.h"

// mGroup turns null by itself when the group is destroyed; mHadGroup is kept apart so that
// hasGroup() still tells how the wizard was opened.
WInviteUser::WInviteUser(KGroup *group, const QString &name, const QString &message, QWidget *parent)
    : WWizard(parent)
    , mGroup(group)
    , mHadGroup(group != nullptr)
    , mName(name)
    , mMessage(message)
{
    // The wizard goes with its group.
    if (group)
        connect(group, &QObject::destroyed, this, &QObject::deleteLater);
    setPage(PageWelcome, new WInviteUserWelcome(this));
    setPage(PageName, new WInviteUserName(this, name));
    setPage(PageUsers, new WInviteUserUsers(this, message));
    setPage(PageEmail, new WInviteUserEmail(this));
    // The welcome page is passed over when the caller has already settled on a group or a user
    // name.
    if (group || !name.isEmpty())
        showPage(PageName);
    setTitle(tr("User invitation"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/adduser")));
    setButtonText(QWizard::FinishButton, tr("Invite"));
    // The search for the given name starts by itself.
    if (!name.isEmpty())
        QMetaObject::invokeMethod(this, &WWizard::next, Qt::QueuedConnection);
}

WInviteUser::~WInviteUser()
{
    clearUsers();
}

WInviteUser *WInviteUser::inviteNew(QWidget *parent)
{
    auto *wizard = new WInviteUser(nullptr, QString(), QString(), parent);
    // Opened from the main window, it leaves the window usable.
    wizard->setWindowModality(Qt::NonModal);
    wizard->show();
    return wizard;
}

WInviteUser *WInviteUser::inviteUserByName(const QString &name, const QString &message, QWidget *parent)
{
    auto *wizard = new WInviteUser(nullptr, name, message, parent);
    wizard->show();
    return wizard;
}

WInviteUser *WInviteUser::inviteUserIntoGroup(const QString &name, KGroup *group, const QString &message,
                                              QWidget *parent)
{
    auto *wizard = new WInviteUser(group, name, message, parent);
    wizard->show();
    return wizard;
}

WInviteUser *WInviteUser::inviteUser(KUser *user, QWidget *parent)
{
    if (!user)
        return nullptr;
    return inviteUserByName(user->name(), QString(), parent);
}

WInviteUser *WInviteUser::inviteIntoGroup(KGroup *group, QWidget *parent)
{
    auto *wizard = new WInviteUser(group, QString(), QString(), parent);
    wizard->show();
    return wizard;
}

// Deletes the records too, so pointers taken earlier from users() are dead after this call, even
// in a copy of the list.
void WInviteUser::clearUsers()
{
    qDeleteAll(mUsers);
    mUsers.clear();
}

void WInviteUser::addUser(TUserDetails *user)
{
    if (user)
        mUsers.append(user);
}
