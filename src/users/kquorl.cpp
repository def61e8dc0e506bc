/*
 * Adds to a group what a community needs: a leader, the user's own membership state, descriptive
 * texts and a downloaded avatar. Server elements pass through updateFromXml() to setters that
 * signal only real changes. The leader and the state together decide what actions() offers. The
 * avatar is fetched on demand: avatarData() starts the download and returns what is at hand, and
 * getAvatarDone() tells listeners to ask again.
 */
#include "users/kquorl.h"

#include "core/kactionid.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/pngpicture.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdleavequorl.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDomElement>
#include <QFile>
#include <QIcon>

KQuorl::KQuorl(KGroupList *list, qint32 id)
    : KGroup(list, id, GroupQuorl)
{ }

KQuorl::~KQuorl()
{
    if (mAvatarDownload) {
        // An aborted download still says done(): nobody is left to hear it.
        mAvatarDownload->disconnect(this);
        mAvatarDownload.reset();
    }
}

// Falls back on KUserMe::me() without a network, and is false while no signed-in user is known.
bool KQuorl::isLeader() const
{
    KNetwork *net = network();
    KUserMe *me = net ? net->me() : KUserMe::me();
    return me && me->id() == mLeader;
}

void KQuorl::setMembershipState(EQuorlState state)
{
    if (state == mState)
        return;
    mState = state;
    // actions() depends on the state, so menus must be told as well as views of the data.
    emit actionsChanged(this);
    emit modified();
}

void KQuorl::setLeaderId(qint32 id)
{
    if (id == mLeader)
        return;
    mLeader = id;
    // Ownership is set before the signals go out, so listeners already see the new value.
    setMine(isLeader());
    emit actionsChanged(this);
    emit modified();
}

void KQuorl::setMessage(const QString &message)
{
    if (message == mMessage)
        return;
    mMessage = message;
    emit modified();
}

void KQuorl::setDescription(const QString &description)
{
    if (description == mDescription)
        return;
    mDescription = description;
    emit modified();
}

void KQuorl::setTags(const QString &tags)
{
    if (tags == mTags)
        return;
    mTags = tags;
    emit modified();
}

void KQuorl::setExDirectory(bool exDirectory)
{
    if (exDirectory == mExDirectory)
        return;
    mExDirectory = exDirectory;
    emit modified();
}

QByteArray KQuorl::defaultAvatar()
{
    QFile file(QStringLiteral(":/avatars/quorl"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QIcon KQuorl::icon() const
{
    return pngIcon(QStringLiteral(":/icons/quorl"));
}

QList<qint32> KQuorl::actions() const
{
    if (isBusy())
        return {};
    if (isLeader())
        return {ActionAddContactToCommunity, ActionEditCommunity, ActionDeleteCommunity};
    // Invited, refused and unknown all get the cancel action; only an accepted member can leave.
    return {mState == QuorlAccepted ? ActionLeaveCommunity : ActionCancelInvitation};
}

bool KQuorl::execAction(int id, QWidget *view)
{
    switch (id) {
    case ActionAddContactToCommunity: KMainServices::prompts().inviteIntoGroup(this, view); return true;
    case ActionEditCommunity: KMainServices::prompts().editGroup(this, view); return true;
    case ActionDeleteCommunity: KCmdDeleteObjects::confirmAndDelete(this, view, false); return true;
    // Leaving and cancelling run the same command; only the action id differs.
    case ActionLeaveCommunity:
    case ActionCancelInvitation: KCmdLeaveQuorl::confirmLeave(this, view); return true;
    default: return KGroup::execAction(id, view);
    }
}

// Calling this can start a download. The pending flag reports one that is running or was just
// started, and the default picture stands in while there is no data.
QByteArray KQuorl::avatarData(bool *pending)
{
    if (pending)
        *pending = false;
    // Version 0 means the community has no picture of its own, so nothing is fetched.
    if (avatarVersion() == 0)
        return defaultAvatar();
    if (!mAvatarDownload) {
        mAvatarDownload = std::make_unique<KCmdGetAvatar>();
        connect(mAvatarDownload.get(), &KServerCommand::done, this, &KQuorl::getAvatarDone);
    }
    KCmdGetAvatar *download = mAvatarDownload.get();
    if (download->isPending()) {
        if (pending)
            *pending = true;
    } else if (download->version() != avatarVersion() && download->shouldFetch(avatarVersion(), -1)) {
        if (pending)
            *pending = true;
        download->getAvatar(this);
    }
    const QByteArray data = download->data();
    return data.isEmpty() ? defaultAvatar() : data;
}

void KQuorl::getAvatarDone()
{
    KCmdGetAvatar *download = mAvatarDownload.get();
    if (!download)
        return;
    switch (download->outcome(avatarVersion(), -1)) {
    // Returns without signals, as the new attempt will end in this slot again.
    case KCmdGetAvatar::Restart: download->getAvatar(this); return;
    case KCmdGetAvatar::GiveUp:
        // The server keeps naming another version: my record of the quorl is what is stale.
        if (KNetwork *net = network(); net && net->updater())
            net->updater()->addObjectToUpdate(this);
        break;
    case KCmdGetAvatar::Done: break;
    }
    // Sent after giving up too, so that views drop their pending display and call avatarData()
    // again.
    emit avatarDataChanged();
    emit modified();
}

void KQuorl::updateFromXml(const QDomElement &element)
{
    // The base reads name, password and creation date; the loop then takes the children that
    // belong to a community, in document order, and skips other tags.
    KGroup::updateFromXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        const QString text = child.text();
        if (tag == QLatin1String("description")) {
            setDescription(text);
        } else if (tag == QLatin1String("tags")) {
            setTags(text);
        } else if (tag == QLatin1String("message")) {
            setMessage(text);
        } else if (tag == QLatin1String("exdirectory")) {
            setExDirectory(text.toInt() != 0);
        } else if (tag == QLatin1String("avatar")) {
            setAvatarVersion(text.toInt());
        } else if (tag == QLatin1String("leader")) {
            setLeaderId(text.toInt());
        } else if (tag == QLatin1String("state")) {
            // A text that matches none of the three leaves the state as it was.
            if (text == QLatin1String("ACCEPTED"))
                setMembershipState(QuorlAccepted);
            else if (text == QLatin1String("INVITED"))
                setMembershipState(QuorlInvited);
            else if (text == QLatin1String("REFUSED"))
                setMembershipState(QuorlRefused);
        }
    }
}
