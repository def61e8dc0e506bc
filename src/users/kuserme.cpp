/*
 * Holds the signed-in user's own state and passes its changes on to the connected contacts. The
 * setters store a value through KUserMore and then let sendToContacts build one message per
 * contact; changes of gender and avatar reach it through signals. A flag beside the status tells
 * whether it was chosen by hand, which decides whether renewed activity may end an Away. sendHello
 * and sendProfile pack one shared greeting for a single contact.
 */
#include "users/kuserme.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kactionid.h"
#include "network/commands/kcmdchangestatustext.h"
#include "network/wire/kcnxmsgout.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "users/kcontactmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QSettings>

KUserMe::KUserMe(KNetwork *network, int id)
    : KUserMore(network, UserMe, id)
{
    // No contact is connected yet: the restored status is only stored.
    QSettings *settings = network ? network->settings() : nullptr;
    const int stored = settings ? settings->value(QLatin1String(StatusKey), 0).toInt() : 0;
    // The base method is named outright because setStatus of this class would remove the stored
    // key and write to contacts.
    KUserMore::setStatus(stored);
    // A restored Away counts as chosen by hand, so the first sign of activity does not end it.
    mByHand = stored != StatusAvailable;
    if (KMainServices *app = KMainServices::instance())
        connect(app, &KMainServices::myStatusChanged, this, &KUserMe::onRealStatusChanged);
    connect(this, &KUser::genderChanged, this, &KUserMe::onGenderChanged);
    setShare(KUserParts::share(this));
    // My blog reads its file at once.
    setBlog(KUserParts::myBlog(this));
    setMine(true);
    connect(this, &KObject::avatarVersionChanged, this, &KUserMe::onAvatarVersionChanged);
    // setVersion does nothing in this class, so the number is set directly.
    setVersionNumber(versionFromText(programVersion()));
}

KUserMe *KUserMe::create(KNetwork *network, int id)
{
    return new KUserMe(network, id);
}

KUserMe *KUserMe::me()
{
    return KCurrentNetwork::me();
}

QIcon KUserMe::icon() const
{
    return userIcon(0, status() != StatusAvailable ? 4 : 0, gender());
}

QList<qint32> KUserMe::actions() const
{
    if (isBusy())
        return {};
    return {ActionEditMyProfile, ActionEditMyMessage};
}

bool KUserMe::execAction(int id, QWidget *view)
{
    if (id == ActionEditMyMessage)
        KCmdChangeStatusText::editMyStatusText(view);
    else if (id == ActionEditMyProfile)
        KMainServices::prompts().editMyProfile(view, this, [this] { emit profileChanged(); });
    else
        KUserMore::execAction(id, view);
    return true;
}

QString KUserMe::subTitle() const
{
    return QCoreApplication::translate("KUserMe", "Connected") + QLatin1String(" (") + statusDisplayName()
        + QLatin1Char(')');
}

void KUserMe::setStatusByUser(int status)
{
    if (status == this->status())
        return;
    // This has to come first: setStatus removes the stored key and clears mByHand, and both are
    // set anew below.
    setStatus(status);
    // Only Away needs the mark, since onRealStatusChanged ends no other status.
    mByHand = status == StatusAway;
    if (QSettings *settings = network() ? network()->settings() : nullptr)
        settings->setValue(QLatin1String(StatusKey), status);
}

void KUserMe::setStatus(int status)
{
    if (status == this->status())
        return;
    // Without the key the next sign-in starts from the default 0, so an Away set by idleness is
    // not carried over.
    if (QSettings *settings = network() ? network()->settings() : nullptr)
        settings->remove(QLatin1String(StatusKey));
    mByHand = false;
    KUserMore::setStatus(status);
    sendToContacts(false, [status](KCnxMsgOut &out) { KContactMessages::writeStatus(out, status); });
}

void KUserMe::setStatusText(const QString &text)
{
    if (text == statusText())
        return;
    KUserMore::setStatusText(text);
    sendToContacts(true, [&text](KCnxMsgOut &out) { KContactMessages::writeStatusText(out, text); });
}

void KUserMe::setBlogVersion(int version)
{
    if (version == blogVersion())
        return;
    KUserMore::setBlogVersion(version);
    // Read back after the base setter, so contacts are told the version that was kept rather than
    // the one asked for.
    const qint32 now = blogVersion();
    sendToContacts(true, [now](KCnxMsgOut &out) { KContactMessages::writeBlogVersion(out, now); });
}

void KUserMe::onRealStatusChanged(bool active)
{
    // Busy is never changed by activity, nor an Away chosen by hand.
    if (!active) {
        // setStatus leaves mByHand false, so an Away set here ends with the next activity:
        // Available, idle, Away, active, Available.
        if (status() == StatusAvailable)
            setStatus(StatusAway);
    } else if (status() == StatusAway && !mByHand) {
        setStatus(StatusAvailable);
    }
}

void KUserMe::onGenderChanged()
{
    const qint32 g = gender();
    sendToContacts(false, [g](KCnxMsgOut &out) { KContactMessages::writeGender(out, g); });
}

void KUserMe::onAvatarVersionChanged()
{
    const qint32 v = avatarVersion();
    sendToContacts(true, [v](KCnxMsgOut &out) { KContactMessages::writeAvatarVersion(out, v); });
}

void KUserMe::sendRefreshRequest()
{
    sendToContacts(false, [](KCnxMsgOut &out) { KContactMessages::writeBare(out, ContactRefreshRequest); });
}

void KUserMe::sendToContacts(bool version3Only, const std::function<void(KCnxMsgOut &)> &write)
{
    KUserList *users = network() ? network()->users() : nullptr;
    KUserAcceptedList *contacts = users ? users->acceptedList() : nullptr;
    if (!contacts)
        return;
    for (KUserAccepted *contact : contacts->connectedUsers()) {
        if (version3Only && !KCnxMsgOut::isVersion3OrLater(contact->version()))
            continue;
        // Each message is built for one contact, so the writer runs again for every recipient
        // instead of one message being shared.
        KCnxMsgOut out(contact);
        write(out);
        contact->send(&out, 0);
    }
}

void KUserMe::updateFromXml(const QDomElement &element)
{
    KUserMore::updateFromXml(element);
    // Read into a separate object, so that it can be compared with the address in use before
    // anything is overwritten.
    KUserAddress fresh;
    const QDomElement address = element.firstChildElement(QStringLiteral("address"));
    if (!address.isNull())
        fresh.readFromXml(address);
    if (fresh == *this->address())
        return;
    // The first address fills the empty one and is simply taken over; a different one later is not
    // stored.
    if (this->address()->isEmpty()) {
        *this->address() = fresh;
        return;
    }
    // My address changed while signed in: the network cannot go on with it.
    qCWarning(lcUsers) << "my address changed while signed in";
    // Queued, so that abort runs from the event loop and not in the middle of handling this
    // element. With net as the context, the call is dropped if net is destroyed first.
    if (KNetwork *net = network())
        QMetaObject::invokeMethod(
            net, [net] { net->abort(); }, Qt::QueuedConnection);
}

TContactGreeting KUserMe::greeting() const
{
    // Filled afresh on every call, so a contact gets the values of the moment its message is
    // written.
    TContactGreeting g;
    g.clientVersion = version();
    g.gender = gender();
    g.avatarVersion = avatarVersion();
    g.status = status();
    g.statusText = statusText();
    const KUserAddress *a = address();
    g.relayIp = a->relayIp();
    g.publicIp = a->publicIp();
    g.privateIp = a->privateIp();
    g.port = a->port();
    g.key = a->key();
    return g;
}

void KUserMe::sendHello(KUserAccepted *contact)
{
    KCnxMsgOut out(contact, contact->version());
    // The older layout names my relay by the id the sign-in gave its tunnel server.
    KNetwork *net = network();
    KNetworkTunnel *tunnel = net ? net->tunnel() : nullptr;
    // The lookup is passed as a function and gives 0 when there is no tunnel. The version that
    // writeHello returns is noted on the contact before the message is sent.
    contact->setAnnouncedVersion(KContactMessages::writeHello(
        out, id(), greeting(), [tunnel](const QString &relayIp) { return tunnel ? tunnel->tunnelId(relayIp) : 0; }));
    contact->send(&out, 0);
}

void KUserMe::sendProfile(KUserAccepted *contact)
{
    // Unlike sendHello, the answer carries neither my id nor a tunnel lookup.
    KCnxMsgOut out(contact, contact->version());
    contact->setAnnouncedVersion(KContactMessages::writeProfile(out, greeting()));
    contact->send(&out, 0);
}
