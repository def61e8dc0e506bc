#pragma once
#include "core/ksession.h"
#include "network/commands/kservercommand.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QSettings;
class QWidget;
class KCmdOpenNetwork;
class KCnxMsgIn;
class KCnxVpn;
class KGroupList;
class KNetworkCache;
class KMediaService;
class KNetworkChat;
class KNetworkSearch;
class KNetworkServer;
class KNetworkTraffic;
class KNetworkTunnel;
class KNetworkUpdate;
class KObject;
class KThumbnails;
class KTrafficItem;
class KUser;
class KUserList;
class KUserMe;
class KNetworkUPnP;
class KServerCommand;
class WNetworkWindow;
struct TRequestPasswordFile;

// The signed-in network of one user: the one object through which every other part
// reaches the signed-in user's services. Made once by the application object.
//
// Signing in: open() listens on the port, waits for the router mapping, posts
// "OpenNetwork"; its answer makes the services, then my shared folders are read and
// the network is opened. Signing out: close() posts "CloseNetwork" and the services go
// when it is done. Every failure ends closed through abort(), with lastError() (and
// lastErrorText()) for the sign-in dialog to show.
class KNetwork : public QObject, public KSession
{
    Q_OBJECT
public:
    enum EState {
        Closed = 0,
        Opening = 1,
        Opened = 2,
        Closing = 3
    };

    KNetwork();
    ~KNetwork() override;

    int state() const { return mState; }
    bool isOpened() const override { return mState == Opened; }
    bool isClosed() const override { return mState == Closed; }
    // 0 at first, 1 once open() or close() was called, 2 once the services exist.
    int commandStep() const { return mStep; }
    int lastError() const { return mLastError; }
    QString lastErrorText() const { return mLastErrorText; }
    QString sessionId() const override { return mSessionId; }
    QString dataPath() const { return mDataPath; }
    QSettings *settings() const { return mSettings; }
    WNetworkWindow *mainWindow() const { return mMainWindow; }
    // The same as a plain widget (the logic cannot convert it), null without a window.
    QWidget *mainWindowWidget() const;

    KNetworkServer *server() const { return mServer; }
    KNetworkTunnel *tunnel() const { return mTunnel; }
    KNetworkUpdate *updater() const { return mUpdater; }
    KThumbnails *thumbnails() const { return mThumbnails; }
    KGroupList *groups() const { return mGroups; }
    KUserList *users() const { return mUsers; }
    // The signed-in user, null until the user list has me.
    KUserMe *me() const;
    QString myName() const override;
    QString myCommunityName() const override;
    void requestUpdate(KObject *object) override;
    QString downloadPath() const override;
    void onOpenedChanged(QObject *context, std::function<void(bool)> call) override;
    void onceClosed(QObject *context, std::function<void()> call) override;
    KThumbnail *registeredThumbnail(const QString &key) const override;
    void registerThumbnail(KThumbnail *thumbnail) override;
    QUrl browserAddress(const QUrl &website) override;
    // What the listener and the tunnel ask of me and my contacts, for they stand below the
    // users: my id (0 without me), peer key and relay address (empty without me or relay).
    qint32 myId() const;
    QString myKey() const;
    QString myRelayIp() const;
    // Whether the id is an accepted contact's, and its greeting handed to it with the
    // connection it came on (only for such an id).
    bool isContact(qint32 id) const;
    void setContactConnection(qint32 id, KCnxVpn *connection, KCnxMsgIn *greeting);
    KNetworkCache *cache() const { return mCache; }
    KNetworkChat *chat() const { return mChat; }
    KNetworkTraffic *traffic() const { return mTraffic; }
    // The media server behind the listening port, for the listener, owned by parent.
    KMediaService *createMediaService(QObject *parent);
    // The shares' road to the transfers, which stand above them (nothing, or nothing done,
    // before the transfer manager exists): KNetworkTraffic's transfersOfSharePath,
    // downloadOfLocalFile and uploadFiles.
    QList<KTrafficItem *> transfersOfSharePath(const QString &remotePath) const;
    KTrafficItem *downloadOfLocalFile(const QString &localPath) const;
    void uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password);
    KNetworkSearch *search() const { return mSearch; }
    KNetworkUPnP *upnp() const { return mUpnp; }

    KCmdOpenNetwork *openCommand() const { return mOpenCommand; }
    KServerCommand *closeCommand() const { return mCloseCommand; }

    // The only writer of the state.
    void setState(int newState, int code = 0);

    // Router of the answer elements that describe objects of the signed-in network:
    // true when a list took the element.
    bool updateObjectFromXml(const QDomElement &element);

    // The object a navigation path names ("page://set/group/user/folder/..."), through
    // the application's network; the folder names go to rest. Null when none.
    static KObject *objectFromPath(const QString &path, QStringList *rest = nullptr);
    // The path of a user under a user set on a page.
    static QString userPath(const QString &page, KUser *user, KObject *set);
    // Root user sets of the network tree, looked up by id; not owned.
    void addRootObject(KObject *object);
    bool removeRootObject(KObject *object);
    KObject *rootObject(int id) const;

    // An invitation or download from a link, confirmed and waiting for the network.
    bool hasPendingInvitation() const { return !mPendingUser.isEmpty(); }
    QString pendingUser() const { return mPendingUser; }
    QString pendingMessage() const { return mPendingMessage; }
    QString pendingDownload() const { return mPendingDownload; }
    void handlePendingLink();
    // Empty when the password is acceptable, else the reason.
    static QString passwordError(const QString &password);

    // Applies the root element of a successful "OpenNetwork" answer: my id, branding,
    // latest version, session id, settings group and data folder, then the services in
    // their order with the tunnels, me and my groups. Reading my shared folders follows.
    void applyOpenAnswer(const QDomElement &answer);

    quint16 port() const { return mPort; }
    static quint16 defaultPort() { return 3728; }
    // The stored "Network/Port" (0 included), 3728 when there is none.
    static quint16 portSetting();
    static quint16 portSetting(const QSettings &settings);
    // Takes effect at the next sign-in; 0 is stored but the default port is listened on.
    void setPort(quint16 port);
    // Reads the stored port again (the version-2 import may have brought one over).
    void loadPort();

signals:
    void commandStepChanged(qint32 step);
    void opened();
    void closed();
    void stateChanged();
    void openedChanged(bool opened);
    // The relay tunnel was lost too many times in a row; the network aborts right after.
    void tunnelLostForGood();
    void initializeUPnP(KServerCommand *command = nullptr);
    void networkUpnpCreated();
    void objectCreated(KObject *object);
    void objectModified(KObject *object);
    void objectDeleted(KObject *object);

public slots:
    // Signs in with the user name as typed and the password.
    void open(const QString &user, const QString &password);
    // Stops a sign-in in progress: ends closed with ABORTED.
    void cancelOpen() override;
    // Ends the network now, recording the code (and a detail text) for the sign-in dialog.
    void abort(EServerCommandError code = EServerCommandError::ABORTED, const QString &text = QString());
    // Signs out.
    void close() override;
    void onModified();
    void cmdOpenNetworkDone();
    void sharedFoldersRead();
    void cmdCloseNetworkDone();
    void inviteUserAtConnect(const QString &link);

private:
    void askAboutLink(const QString &link);
    void deleteServices();
    void deleteMainWindow();
    void reportCannotListen();

    KCmdOpenNetwork *mOpenCommand = nullptr;
    KServerCommand *mCloseCommand = nullptr;
    int mStep = 0;
    int mState = Closed;
    int mLastError = 0;
    QString mLastErrorText;
    QString mSessionId;
    WNetworkWindow *mMainWindow = nullptr;
    QSettings *mSettings = nullptr;
    bool mInUserGroup = false;
    QString mDataPath;
    int mMeId = 0;
    // The sign-in answer, read again once my shared folders are read.
    QDomDocument mOpenAnswer;
    KNetworkServer *mServer = nullptr;
    KNetworkTunnel *mTunnel = nullptr;
    KNetworkUpdate *mUpdater = nullptr;
    KThumbnails *mThumbnails = nullptr;
    KGroupList *mGroups = nullptr;
    KUserList *mUsers = nullptr;
    KNetworkCache *mCache = nullptr;
    KNetworkChat *mChat = nullptr;
    KNetworkTraffic *mTraffic = nullptr;
    KNetworkSearch *mSearch = nullptr;
    quint16 mPort = 3728;
    KNetworkUPnP *mUpnp = nullptr;
    QList<QPointer<KObject>> mRootObjects;
    QString mPendingUser;
    QString mPendingMessage;
    QString mPendingDownload;
    // One link question at a time: a link that comes while one is open waits here,
    // and a later one takes its place.
    bool mAskingLink = false;
    QString mWaitingLink;
};
