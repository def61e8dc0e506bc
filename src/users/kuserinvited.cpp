#include "users/kuserinvited.h"
#include "core/kactionid.h"

#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/ktranslator.h"
#include "network/commands/kcmddeleteobjects.h"
#include "users/kuserinviteme.h"

#include <QCoreApplication>
#include <QDomElement>

KUserInvited::KUserInvited(KNetwork *network, int id)
    : KUser(network, UserInvited, id)
{ }

void KUserInvited::setRefused(bool refused)
{
    if (refused == mRefused)
        return;
    mRefused = refused;
    emit actionsChanged(this);
    emit modified();
}

void KUserInvited::setMessage(const QString &message)
{
    if (message == mMessage)
        return;
    mMessage = message;
    emit modified();
    emit messageModified();
}

QIcon KUserInvited::icon() const
{
    return userIcon(mRefused ? 48 : 32, 8, gender());
}

QList<qint32> KUserInvited::actions() const
{
    if (isBusy())
        return {};
    return {mRefused ? ActionInviteAgain : ActionModifyInvitation, ActionRemoveInvitation};
}

bool KUserInvited::execAction(int id, QWidget *view)
{
    if (id == ActionRemoveInvitation) {
        KCmdDeleteObjects::confirmAndDelete(this, view, false);
        return true;
    }
    if (id == ActionInviteAgain || id == ActionModifyInvitation) {
        // The wizard opens on this user's name; nothing is done yet when it returns.
        KMainServices::prompts().inviteUserByName(name(), nullptr, QString(), view);
        return false;
    }
    return KUser::execAction(id, view);
}

QString KUserInvited::subTitle() const
{
    return QCoreApplication::translate("KUserInvited", "Invited on %1")
        .arg(KTranslator::relativeDayText(creationDate()).toLower());
}

void KUserInvited::updateFromXml(const QDomElement &element)
{
    KUser::updateFromXml(element);
    const QDomElement message = element.firstChildElement(QStringLiteral("message"));
    if (!message.isNull())
        setMessage(KUserInviteMe::readMessage(message.text(), "KUserInvited"));
    const QDomElement refused = element.firstChildElement(QStringLiteral("refused"));
    if (!refused.isNull())
        setRefused(refused.text().toInt() != 0);
}
