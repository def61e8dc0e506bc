/*
 * Carries one user's sign-in through its states and owns the services that live as long as it
 * does. open() starts the listener and the command, cmdOpenNetworkDone() has applyOpenAnswer()
 * build the services, and sharedFoldersRead() declares the network open before it adds contacts,
 * transfers and the window. close() and abort() lead back to Closed, where setState() calls
 * deleteServices(). mState and mStep tie the steps together: while opening, step 2 means that
 * services exist and must be deleted on failure. Outside a sign-in the service pointers are null,
 * so the lookups here test them first.
 */
#include "network/knetwork.h"

#include "blog/kuserblog.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kitemmodel.h"
#include "core/kobject.h"
#include "core/kprompts.h"
#include "mainwindow/navigationpaths.h"
#include "media/kmediaserver.h"
#include "media/kthumbnails.h"
#include "network/commands/kcmdopennetwork.h"
#include "network/knetworkcache.h"
#include "network/listener/knetworkserver.h"
#include "network/relay/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/upnp/knetworkupnp.h"
#include "shares/knetworksearch.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "platform/knetworkinterfaces.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace {
const char kPortKey[] = "Network/Port";

QString openAnswerText(const QDomElement &parent, const char *tag)
{
    return parent.firstChildElement(QLatin1String(tag)).text();
}
} // namespace

// The port is read through mSettings, which works because the header declares mSettings before
// mPort and members are made in that order. A stored 0 becomes the default port here, as in
// setPort() and loadPort().
KNetwork::KNetwork()
    : mOpenCommand(new KCmdOpenNetwork(this))
    , mCloseCommand(new KServerCommand)
    , mSettings(new QSettings)
    , mPort(portSetting(*mSettings) ? portSetting(*mSettings) : defaultPort())
    , mUpnp(new KNetworkUPnP)
{
    // Programs without the application object hand the mapper the network here.
    mUpnp->connectToNetwork(this);
    KItemModel::setPathTranslation({&networkPathOfFolderPath, &folderPathOfNetworkPath});
}

KNetwork::~KNetwork()
{
    // A command still pending ends with the network; its answer has nobody to go to.
    mOpenCommand->disconnect(this);
    mCloseCommand->disconnect(this);
    // Going through setState() instead of only deleting lets those who wait for closed() hear of
    // it. The deleteServices() call after it then finds null pointers and does nothing more.
    if (!isClosed())
        setState(Closed, 0);
    // Services made without a sign-in (tests that apply an answer directly) go too.
    deleteServices();
    delete mServer;
    mServer = nullptr;
    // Its destructor takes the port mapping off the router.
    delete mUpnp;
    mUpnp = nullptr;
    // Deleted only after deleteServices(), which still has to end the user's group on this object.
    delete mSettings;
    mSettings = nullptr;
    delete mOpenCommand;
    mOpenCommand = nullptr;
    delete mCloseCommand;
    mCloseCommand = nullptr;
}

quint16 KNetwork::portSetting()
{
    // A fresh settings object reads at the top level, whatever group mSettings is in at the
    // moment.
    return portSetting(QSettings());
}

// Gives the default port for text that is not a number and for values that don't fit 16 bits:
// 70000 is above 0xFFFF and yields 3728. A stored 0 passes through unchanged, so callers that
// listen must replace it themselves.
quint16 KNetwork::portSetting(const QSettings &settings)
{
    bool ok = false;
    const uint value = settings.value(QLatin1String(kPortKey), defaultPort()).toUInt(&ok);
    return ok && value <= 0xFFFF ? quint16(value) : defaultPort();
}

void KNetwork::setPort(quint16 port)
{
    // Written through an object of its own because mSettings may stand in the signed-in user's
    // group, where the same key would land under that user's id.
    QSettings().setValue(QLatin1String(kPortKey), port);
    // A stored 0 (an empty manual port) is kept as the user left it, but listening on
    // it would give a port nobody knows: the default one serves instead.
    mPort = port ? port : defaultPort();
}

void KNetwork::loadPort()
{
    const quint16 port = portSetting(*mSettings);
    mPort = port ? port : defaultPort();
}

void KNetwork::open(const QString &user, const QString &password)
{
    // One sign-in at a time: a second call while signed in or on the way would replace
    // the listener under the running network.
    if (mState != Closed) {
        qCWarning(lcNetwork) << "sign-in asked while the network is in state" << mState;
        return;
    }
    // A sign-in that failed before step 2 leaves its closed listener behind, since setState()
    // doesn't call deleteServices() in that case. It is replaced here.
    delete mServer;
    mServer = new KNetworkServer(this);
    mServer->listen(mPort);

    // Set before the state changes, as setState() decides by the step whether there are services
    // to delete. A 2 left from an earlier sign-in would mislead it and anyone who reads
    // commandStep() on stateChanged().
    mStep = 1;
    setState(Opening, 0);

    if (!mServer->isListening()) {
        // Reported from the event loop, after open() has returned to its caller.
        QMetaObject::invokeMethod(this, &KNetwork::reportCannotListen, Qt::QueuedConnection);
        return;
    }

    connect(mOpenCommand, &KServerCommand::done, this, &KNetwork::cmdOpenNetworkDone, Qt::UniqueConnection);
    mOpenCommand->reset();
    mOpenCommand->addParam(QStringLiteral("p"), password);
    // The token and the port come from the running listener, so this has to follow a successful
    // listen().
    mOpenCommand->addParam(QStringLiteral("auth"), mServer->authToken());
    mOpenCommand->addParam(QStringLiteral("port"), QString::number(mServer->serverPort()));
    mOpenCommand->addParam(QStringLiteral("privateip"), localPrivateAddress());
    mOpenCommand->addParam(QStringLiteral("pathmere"), true);
    mOpenCommand->start(user, mPort, mUpnp);
}

void KNetwork::reportCannotListen()
{
    // Only the sign-in that could not listen ends here; a later one is not touched.
    if (mState == Opening && mStep == 1 && (!mServer || !mServer->isListening()))
        abort(EServerCommandError::CANNOT_LISTEN, QString::number(mPort));
}

void KNetwork::cancelOpen()
{
    // If the aborted command reports done, cmdOpenNetworkDone() closes the network first, and the
    // abort() below then finds it Closed and returns. Otherwise that abort() does the closing.
    if (mOpenCommand->isPending())
        mOpenCommand->abort(true);
    abort(EServerCommandError::ABORTED, QString());
}

void KNetwork::cmdOpenNetworkDone()
{
    const EServerCommandError status = mOpenCommand->status();
    // Tested before the listener, so that a cancelled sign-in is recorded as ABORTED and not as a
    // port that cannot be listened on.
    if (status == EServerCommandError::ABORTED) {
        abort(EServerCommandError::ABORTED, QString());
        return;
    }
    if (!mServer || !mServer->isListening()) {
        // The port goes with the error, for the message to name it.
        abort(EServerCommandError::CANNOT_LISTEN, QString::number(mPort));
        return;
    }
    if (status != EServerCommandError::OK) {
        QString detail;
        if (status == EServerCommandError::EMAIL_NOT_VALIDATED)
            detail = mOpenCommand->answerElement(QStringLiteral("email")).text();
        abort(status, detail);
        return;
    }
    // One answer serves one sign-in: with the connection gone, a further done signal cannot build
    // the services a second time. open() connects again.
    disconnect(mOpenCommand, &KServerCommand::done, this, &KNetwork::cmdOpenNetworkDone);
    // Kept in a member because the contacts and chat elements are read from it only later, in
    // sharedFoldersRead().
    mOpenAnswer = mOpenCommand->answerDocument();
    applyOpenAnswer(mOpenAnswer.documentElement());

    // applyOpenAnswer() has set step 2 by now, so the abort() below also deletes the services that
    // were just made.
    KUserMe *me = mUsers ? mUsers->me() : nullptr;
    KUserShare *share = me ? me->share() : nullptr;
    if (!share) {
        // An answer without my own user cannot make a signed-in network.
        qCWarning(lcNetwork) << "the sign-in answer holds no user of mine";
        abort(EServerCommandError::DOES_NOT_RESPOND, QString());
        return;
    }
    // Connected before the reading starts, since the signal may come from inside
    // readSharedFolders() and would otherwise be missed, leaving the network in Opening.
    connect(share, &KUserShare::sharedFoldersRead, this, &KNetwork::sharedFoldersRead, Qt::UniqueConnection);
    // Without shared folders this opens the network before it returns.
    share->readSharedFolders();
}

void KNetwork::applyOpenAnswer(const QDomElement &answer)
{
    bool ok = false;
    mMeId = openAnswerText(answer, "meid").toInt(&ok);
    if (!ok)
        mMeId = 0;
    KMainServices *app = KMainServices::instance();
    if (app) {
        app->setBranding(openAnswerText(answer, "mebranding"));
        app->noteLatestVersion(openAnswerText(answer, "latestversion"));
    }
    mSessionId = openAnswerText(answer, "sid");

    // The id names both the settings group and the data folder: user 42 gets the keys under "42/"
    // and a folder "42" below the data location. Both must be in place before the services are
    // made, because the KNetworkCache constructor reads its folder and its next id from them.
    const QString id = QString::number(mMeId);
    // Groups nest in QSettings. If an answer is applied while a user's group is still open,
    // beginning another without ending it would give keys such as "42/42/...".
    if (mInUserGroup)
        mSettings->endGroup();
    mSettings->beginGroup(id);
    mInUserGroup = true;

    const QString base =
        app ? app->dataLocation() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    mDataPath = QDir::toNativeSeparators(base) + QDir::separator() + id;
    QDir().mkpath(mDataPath);

    mTunnel = new KNetworkTunnel(this);
    mUpdater = new KNetworkUpdate(this);
    mCache = new KNetworkCache(this);
    mChat = new KNetworkChat(this);
    mThumbnails = new KThumbnails(this);
    mUsers = new KUserList(this);
    // A contact's share messages go to that contact's share root.
    if (KUserAcceptedList *contacts = mUsers->acceptedList()) {
        // Thumbnail messages, offered first, to the registry.
        contacts->setMessageService(ServiceThumbnails, [this](qint16 code, KCnxMsgIn *message, KUserAccepted *contact) {
            return mThumbnails && mThumbnails->dispatchMessage(code, message, contact);
        });
        // Resource messages to the image cache.
        contacts->setMessageService(ServiceCache, [this](qint16 code, KCnxMsgIn *message, KUserAccepted *contact) {
            return mCache && mCache->dispatchMessage(code, message, contact);
        });
        // Needs no captured pointer: the share root is found through the contact each time, and a
        // message without contact or root is reported as not taken.
        contacts->setMessageService(ServiceShare, [](qint16 code, KCnxMsgIn *message, KUserAccepted *contact) {
            KUserShare *root = contact ? contact->share() : nullptr;
            return root && root->dispatchMessage(code, message);
        });
        // And blog messages to that contact's blog, which hands requests about mine to mine.
        contacts->setMessageService(ServiceBlog, [](qint16 code, KCnxMsgIn *message, KUserAccepted *contact) {
            KUserBlog *blog = contact ? contact->blog() : nullptr;
            return blog && blog->dispatchMessage(code, message);
        });
        // Chat codes: the public chat first, then the contact's private chat.
        KNetworkChat *chat = mChat;
        contacts->setMessageService(ServicePublicChat, [chat](qint16 code, KCnxMsgIn *message, KUserAccepted *from) {
            KPublicChat *pub = chat->publicChat();
            return pub && pub->dispatchMessage(code, message, from);
        });
        contacts->setMessageService(ServicePrivateChat, [](qint16 code, KCnxMsgIn *message, KUserAccepted *from) {
            KUserChat *own = from ? from->chat() : nullptr;
            return own && own->dispatchMessage(code, message, from);
        });
    }
    mGroups = new KGroupList(this);
    mTunnel->setTunnels(answer.firstChildElement(QStringLiteral("tunnels")));
    // Only my own user is made here. The contacts in the same answer wait for sharedFoldersRead(),
    // by which time the groups below exist too.
    mUsers->createUser(answer.firstChildElement(QStringLiteral("me")));
    mTraffic = new KNetworkTraffic(this);
    if (KUserAcceptedList *contacts = mUsers->acceptedList()) {
        // The handler holds a plain pointer, and deleteServices() deletes the traffic before the
        // user list. It therefore has to clear this handler first; the search handler below
        // follows the same rule.
        KNetworkTraffic *traffic = mTraffic;
        contacts->setMessageService(ServiceTraffic, [traffic](qint16 code, KCnxMsgIn *message, KUserAccepted *from) {
            return traffic->dispatchMessage(code, message, from);
        });
    }
    mSearch = new KNetworkSearch(this);
    if (KUserAcceptedList *contacts = mUsers->acceptedList()) {
        KNetworkSearch *search = mSearch;
        contacts->setMessageService(ServiceSearch, [search](qint16 code, KCnxMsgIn *message, KUserAccepted *) {
            return search->dispatchMessage(code, message);
        });
    }
    const QDomElement groups = answer.firstChildElement(QStringLiteral("groups"));
    for (QDomElement g = groups.firstChildElement(QStringLiteral("group")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("group")))
        mGroups->createGroup(g);
    // From here on setState() deletes the services if the sign-in fails, and sharedFoldersRead()
    // is willing to open the network.
    mStep = 2;
    emit commandStepChanged(2);
}

void KNetwork::sharedFoldersRead()
{
    // A reading that ends after the sign-in was given up opens nothing.
    if (mState != Opening || mStep != 2)
        return;
    // Handlers of openedChanged() and opened() run inside this call, when the contacts of the
    // answer have not been created yet. They may also end the network, which is why the code below
    // tests the service pointers again.
    setState(Opened, 0);
    // The loops walk a deep copy, so a handler that signs out and in again, and so replaces
    // mOpenAnswer, doesn't disturb the elements being read.
    const QDomElement answer = mOpenAnswer.cloneNode(true).toDocument().documentElement();
    const QDomElement users = answer.firstChildElement(QStringLiteral("users"));
    // The user list is tested on each round because creating a user can set off handlers that
    // close the network and delete the list.
    for (QDomElement u = users.firstChildElement(); !u.isNull() && mUsers; u = u.nextSiblingElement())
        mUsers->createUser(u);
    if (mTraffic)
        mTraffic->restoreTransfers();
    // The main window, made now that the contacts and transfers exist, opens on my news.
    deleteMainWindow();
    KMainWindowHooks &hooks = KMainServices::prompts();
    KUserMe *my = me();
    if (my) {
        mMainWindow = hooks.createMainWindow(this);
        if (mMainWindow)
            hooks.cdMainWindow(mMainWindow,
                               QStringLiteral("news://?/?/") + QString::number(my->id()) + u':' + my->title());
    }
    const QDomElement chat = answer.firstChildElement(QStringLiteral("chat"));
    for (QDomElement c = chat.firstChildElement(); !c.isNull() && mChat; c = c.nextSiblingElement())
        mChat->handleServerElement(c);
    // A link confirmed while signed out is handled now that the user list exists.
    handlePendingLink();
}

void KNetwork::close()
{
    // Signing out is for a signed-in network; a sign-in on the way is cancelled instead.
    if (mState != Opened) {
        qCWarning(lcNetwork) << "sign-out asked while the network is in state" << mState;
        return;
    }
    // Removed while the services it shows are still there; they are deleted only when the server
    // command has ended.
    deleteMainWindow();
    // Going back to step 1 doesn't save the services from deletion: setState() looks at the step
    // only when it comes from Opening, and here it will come from Closing.
    mStep = 1;
    setState(Closing, 0);
    if (mServer)
        mServer->close();
    connect(mCloseCommand, &KServerCommand::done, this, &KNetwork::cmdCloseNetworkDone, Qt::UniqueConnection);
    mCloseCommand->reset();
    mCloseCommand->startCommand(QStringLiteral("CloseNetwork"));
}

// The result of the command is not looked at, so a server that fails to answer cannot keep the
// user signed in. setState() deletes the services.
void KNetwork::cmdCloseNetworkDone()
{
    disconnect(mCloseCommand, &KServerCommand::done, this, &KNetwork::cmdCloseNetworkDone);
    // Whatever the server said, the user is signed out.
    setState(Closed, 0);
}

KUserMe *KNetwork::me() const
{
    return mUsers ? mUsers->me() : nullptr;
}

QString KNetwork::myName() const
{
    const KUserMe *user = me();
    return user ? user->name() : QString();
}

QString KNetwork::myCommunityName() const
{
    const KUserMe *user = me();
    return user ? user->communityName() : QString();
}

qint32 KNetwork::myId() const
{
    const KUserMe *user = me();
    return user ? user->id() : 0;
}

QString KNetwork::myKey() const
{
    const KUserMe *user = me();
    return user ? user->address()->key() : QString();
}

QString KNetwork::myRelayIp() const
{
    const KUserMe *user = me();
    return user && user->address()->hasRelay() ? user->address()->relayIp() : QString();
}

bool KNetwork::isContact(qint32 id) const
{
    const KUser *user = mUsers ? mUsers->userById(id) : nullptr;
    return user && user->isAccepted();
}

// Call only for an id that isContact() has just accepted: neither the lookup nor the cast is
// checked here, and the user list must exist.
void KNetwork::setContactConnection(qint32 id, KCnxVpn *connection, KCnxMsgIn *greeting)
{
    static_cast<KUserAccepted *>(mUsers->userById(id))->setConnection(connection, greeting);
}

QString KNetwork::downloadPath() const
{
    return mTraffic ? mTraffic->downloadPath() : QString();
}

KThumbnail *KNetwork::registeredThumbnail(const QString &key) const
{
    return mThumbnails ? mThumbnails->thumbnail(key) : nullptr;
}

// The address leads through the media server behind the listening port, so without a listener that
// is really listening the answer is an empty URL.
QUrl KNetwork::browserAddress(const QUrl &website)
{
    KMediaService *media = mServer ? mServer->mediaServer() : nullptr;
    return media && mServer->isListening() ? media->forwardAddress(website) : QUrl();
}

void KNetwork::registerThumbnail(KThumbnail *thumbnail)
{
    if (mThumbnails)
        mThumbnails->add(thumbnail);
}

KMediaService *KNetwork::createMediaService(QObject *parent)
{
    return new KMediaServer(this, parent);
}

QList<KTrafficItem *> KNetwork::transfersOfSharePath(const QString &remotePath) const
{
    return mTraffic ? mTraffic->transfersOfSharePath(remotePath) : QList<KTrafficItem *>();
}

KTrafficItem *KNetwork::downloadOfLocalFile(const QString &localPath) const
{
    return mTraffic ? mTraffic->downloadOfLocalFile(localPath) : nullptr;
}

void KNetwork::uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password)
{
    if (mTraffic)
        mTraffic->uploadFiles(files, password);
}

void KNetwork::onOpenedChanged(QObject *context, std::function<void(bool)> call)
{
    connect(this, &KNetwork::openedChanged, context, std::move(call));
}

// Waits for the next closed() signal and then disconnects itself; on a network that is already
// closed it doesn't call at once. The connection also ends when context is destroyed.
void KNetwork::onceClosed(QObject *context, std::function<void()> call)
{
    connect(this, &KNetwork::closed, context, std::move(call), Qt::SingleShotConnection);
}

void KNetwork::requestUpdate(KObject *object)
{
    if (mUpdater)
        mUpdater->addObjectToUpdate(object);
}

// Records the code even when the state stays the same, then signals in a fixed order:
// stateChanged(), openedChanged(), opened() or closed(). Leaving Opened gives openedChanged(false)
// once, whether the next state is Closing or, through abort(), Closed directly.
void KNetwork::setState(int newState, int code)
{
    mLastError = code;
    if (newState == mState)
        return;
    const int old = mState;
    mState = newState;
    emit stateChanged();
    if (old == Opened) {
        emit openedChanged(false);
    } else if (newState == Opened) {
        qCInfo(lcNetwork) << "Signed in: the network is open";
        emit openedChanged(true);
        emit opened();
    }
    if (newState != Closed)
        return;
    // Sent while the services still exist, so handlers can read them a last time. They must not
    // keep the pointers, because deleteServices() follows.
    emit closed();
    // An opening that never reached step 2 has made no services, so there is nothing to delete;
    // its listener stays until the next open() or the destructor.
    if (old == Opening && mStep != 2)
        return;
    deleteServices();
}

QWidget *KNetwork::mainWindowWidget() const
{
    return mMainWindow ? KMainServices::prompts().mainWindowWidget(mMainWindow) : nullptr;
}

void KNetwork::deleteMainWindow()
{
    // The member is cleared before the window is destroyed, so code that runs during the
    // destruction sees no window and a nested call does nothing.
    WNetworkWindow *window = std::exchange(mMainWindow, nullptr);
    if (window)
        KMainServices::prompts().destroyMainWindow(window);
}

// May be called repeatedly, since each pointer is set to null after its delete. Search and traffic
// go before the user list, and their message handlers are emptied first because these hold plain
// pointers to them.
void KNetwork::deleteServices()
{
    // Whatever ends the services, the window that shows them goes first.
    deleteMainWindow();
    if (mSearch && mUsers && mUsers->acceptedList())
        mUsers->acceptedList()->setMessageService(ServiceSearch, {});
    delete mSearch;
    mSearch = nullptr;
    if (mTraffic && mUsers && mUsers->acceptedList())
        mUsers->acceptedList()->setMessageService(ServiceTraffic, {});
    delete mTraffic;
    mTraffic = nullptr;
    delete mUsers;
    mUsers = nullptr;
    delete mGroups;
    mGroups = nullptr;
    delete mServer;
    mServer = nullptr;
    delete mThumbnails;
    mThumbnails = nullptr;
    delete mCache;
    mCache = nullptr;
    delete mChat;
    mChat = nullptr;
    delete mUpdater;
    mUpdater = nullptr;
    delete mTunnel;
    mTunnel = nullptr;
    // Returns mSettings to the top level so that the next sign-in opens its group there. The flag
    // makes sure that endGroup() is called only for a group that was begun.
    if (mInUserGroup && mSettings) {
        mSettings->endGroup();
        mInUserGroup = false;
        // Undoes the branding that the sign-in answer gave.
        if (KMainServices *app = KMainServices::instance())
            app->loadBranding();
    }
}

// Works only as a slot run by an object's signal: sender() is null on a direct call, and then
// nothing is emitted.
void KNetwork::onModified()
{
    if (KObject *object = qobject_cast<KObject *>(sender()))
        emit objectModified(object);
}

void KNetwork::abort(EServerCommandError code, const QString &text)
{
    if (mState == Closed)
        return;
    if (mState == Opening) {
        // Disconnected before the command is aborted, so that its done signal cannot come back
        // into cmdOpenNetworkDone() and close the network a second time.
        disconnect(mOpenCommand, &KServerCommand::done, this, &KNetwork::cmdOpenNetworkDone);
        mOpenCommand->abort(false);
    }
    if (mServer)
        mServer->close();
    if (mState == Closing) {
        disconnect(mCloseCommand, &KServerCommand::done, this, &KNetwork::cmdCloseNetworkDone);
        mCloseCommand->abort(false);
        // An abort while closing always records no error.
        code = EServerCommandError::OK;
    }
    // The window goes before the services it shows.
    deleteMainWindow();
    // Stored before setState(), whose signals let listeners read lastErrorText() right away. An
    // open network goes straight to Closed here, without the CloseNetwork command.
    mLastErrorText = text;
    setState(Closed, int(code));
}

// Groups are asked first, then users, and the first to take the element ends the search. The chat
// comes last and its answer is the result; without services the element is reported as not taken.
bool KNetwork::updateObjectFromXml(const QDomElement &element)
{
    if (mGroups && mGroups->updateGroup(element))
        return true;
    if (mUsers && mUsers->updateUser(element))
        return true;
    if (mChat)
        return mChat->handleServerElement(element);
    return false;
}
