#include "users/kuseraccepted.h"

#include "core/ktranslator.h"
#include "network/kcnxmsgin.h"
#include "network/kcnxvpn.h"
#include "network/ksocket.h"
#include "users/kuseraddress.h"

#include <QCoreApplication>
#include <QDomElement>

static void registerAcceptedMetaType()
{
    qRegisterMetaType<KUserAccepted *>("KUserAcceptedStar");
}
Q_COREAPP_STARTUP_FUNCTION(registerAcceptedMetaType)

KUserAccepted::KUserAccepted(KNetwork *network, int id)
    : KUserMore(network, UserAccepted, id)
{
    // The private chat, the share root and the blog are made here, in this order, with
    // the chats, shares and blogs.
}

KUserAccepted::~KUserAccepted()
{
    if (mCnx) {
        mCnx->disconnect(this);
        delete mCnx;
        mCnx = nullptr;
    }
}

void KUserAccepted::send(KCnxMsgOut *message, int background)
{
    if (mCnx && message)
        mCnx->send(message, background);
}

void KUserAccepted::setConnection(KCnxVpn *connection, KCnxMsgIn *message)
{
    if (!connection)
        return;
    if (message)
        message->setUser(this);
    if (mState != StateUnconnected)
        abortConnection();
    // Leaving the dial queues comes here with the contact list's queues.
    mCnx = connection;
    mCnx->setParent(this);
    connect(mCnx, &KCnx::stateChanged, this, &KUserAccepted::on_mCnx_stateChanged);
    connect(mCnx, &KCnxVpn::readyWrite, this, &KUserAccepted::readyWrite);
    // Reading what the contact sends, the rest of the greeting and the profile answer
    // come here with the contact messages.
    setState(StateConnected, 0);
}

void KUserAccepted::abortConnection()
{
    if (!mCnx)
        return;
    mCnx->abort();
    // Aborting normally closes at once; make sure the closing steps ran.
    if (mCnx)
        onConnectionClosed();
}

void KUserAccepted::on_mCnx_stateChanged()
{
    if (mCnx && mCnx->state() == KSocket::Unconnected)
        onConnectionClosed();
}

void KUserAccepted::onConnectionClosed()
{
    if (!mCnx)
        return;
    int reason = 2;
    switch (mState) {
    case StateConnecting:
        reason = 3;
        break;
    case StateConnected:
        reason = 1;
        setLastConnection(QDate::currentDate());
        break;
    case StateDisconnecting:
        reason = 0;
        setLastConnection(QDate::currentDate());
        address()->clear();
        break;
    default:
        break;
    }
    mCnx->disconnect(this);
    mCnx->deleteLater();
    mCnx = nullptr;
    setStatus(StatusAvailable);
    setState(StateUnconnected, reason);
    // Redialling later and the refresh of a lost contact come here with the contact list.
}

void KUserAccepted::setState(EUserState state, int reason)
{
    if (state == mState) {
        if (reason == mCloseReason)
            return;
        mCloseReason = reason;
        emit modified();
        return;
    }
    const qint32 old = mState;
    mState = state;
    mCloseReason = reason;
    emit stateChanged(old);
    if (old == StateConnected)
        emit disconnected();
    else if (state == StateConnected)
        emit connected();
    emit modified();
}

QString KUserAccepted::stateText() const
{
    switch (mState) {
    case StateUnconnected:
        return QCoreApplication::translate("KUserAccepted", "Unconnected")
            + QStringLiteral(" (%1)").arg(KTranslator::daysAgoText(lastConnection()));
    case StateSearching:
        return QCoreApplication::translate("KUserAccepted", "Searching...");
    case StateConnecting:
        return QCoreApplication::translate("KUserAccepted", "Connecting...");
    case StateConnected:
        return QCoreApplication::translate("KUserAccepted", "Connected")
            + QLatin1String(" (") + statusDisplayName() + QLatin1Char(')');
    case StateDisconnecting:
        return QCoreApplication::translate("KUserAccepted", "Disconnecting...");
    default:
        return QString();
    }
}

void KUserAccepted::setQueued(bool queued)
{
    if (queued == mQueued)
        return;
    mQueued = queued;
    emit modified();
}

QIcon KUserAccepted::icon() const
{
    const int code = !isConnected() ? 8 : (status() != StatusAvailable ? 4 : 0);
    return userIcon(16, code, gender());
}

QVariant KUserAccepted::data(int role) const
{
    if (role == ConnectionStateRole)
        return stateText();
    if (role == CommentsRole)
        return comments();
    return KUserMore::data(role);
}

QList<qint32> KUserAccepted::actions() const
{
    if (isBusy())
        return {};
    return {43, 44, 2, 45};
}

bool KUserAccepted::execAction(int id, QWidget *view)
{
    switch (id) {
    case 2:  // the item link shared on the social page, with the website addresses
    case 43: // editing the surname in place, with the object commands
    case 44: // editing my notes, with the status text and notes commands
    case 45: // the delete confirmation, with the object commands
        return true;
    default:
        KUserMore::execAction(id, view);
        return true;
    }
}

QString KUserAccepted::subTitle() const
{
    if (isConnected())
        return stateText();
    return QCoreApplication::translate("KUserAccepted", "Last connexion %1")
        .arg(KTranslator::relativeDayText(lastConnection()).toLower());
}

void KUserAccepted::setVersion(const QString &text)
{
    // While connected the version comes from the contact's greeting.
    if (isConnected())
        return;
    KUserMore::setVersion(text);
}

void KUserAccepted::updateFromXml(const QDomElement &element)
{
    KUserMore::updateFromXml(element);
    for (QDomElement child = element.firstChildElement(QStringLiteral("address")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("address"))) {
        KUserAddress fresh;
        fresh.readFromXml(child);
        if (fresh == *address())
            continue;
        // A connection in progress is aborted and the contact leaves the dial queues here
        // once contacts have connections.
        *address() = fresh;
        // A reachable contact is queued for dialling here with the contact list.
    }
}
