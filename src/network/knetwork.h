#pragma once
#include "network/kservercommand.h"

#include <QDomElement>
#include <QObject>
#include <QString>

class QSettings;
class KGroupList;
class KNetworkServer;
class KNetworkTunnel;
class KNetworkUpdate;
class KObject;
class KUserList;
class KNetworkUPnP;
class KServerCommand;

// The signed-in network of one user: the one object through which every other part
// reaches the signed-in user's services. Made once by the application object.
class KNetwork : public QObject
{
    Q_OBJECT
public:
    enum EState { Closed = 0, Opening = 1, Opened = 2, Closing = 3 };

    KNetwork();
    ~KNetwork() override;

    int state() const { return mState; }
    bool isOpened() const { return mState == Opened; }
    bool isClosed() const { return mState == Closed; }
    int commandStep() const { return mStep; }
    int lastError() const { return mLastError; }
    QString lastErrorText() const { return mLastErrorText; }
    QString sessionId() const { return mSessionId; }
    QString dataPath() const { return mDataPath; }
    QSettings *settings() const { return mSettings; }
    KNetworkServer *server() const { return mServer; }
    KNetworkUPnP *upnp() const { return mUpnp; }
    KNetworkUpdate *updater() const { return mUpdater; }
    KNetworkTunnel *tunnel() const { return mTunnel; }
    KUserList *users() const { return mUsers; }
    KGroupList *groups() const { return mGroups; }

    // The only writer of the state.
    void setState(int newState, int code = 0);

    // Router of the answer elements that describe objects of the signed-in network.
    void updateObjectFromXml(const QDomElement &element);

    // Applies the root element of a successful "OpenNetwork" answer: makes the services
    // and reads the signed-in user and the groups.
    void applyOpenAnswer(const QDomElement &answer);

    quint16 port() const { return mPort; }
    static quint16 defaultPort() { return 3728; }
    static quint16 portSetting();
    void setPort(quint16 port);

signals:
    void opened();
    void closed();
    void stateChanged();
    void openedChanged(bool opened);
    void initializeUPnP(KServerCommand *command = nullptr);
    void networkUpnpCreated();
    void objectCreated(KObject *object);
    void objectModified(KObject *object);
    void objectDeleted(KObject *object);

public slots:
    // Ends the network now, recording the code (and a detail text) for the sign-in dialog.
    void abort(EServerCommandError code = EServerCommandError::ABORTED, const QString &text = QString());
    void onModified();

private:
    void deleteServices();

    int mStep = 0;
    int mState = Closed;
    int mLastError = 0;
    QString mLastErrorText;
    QString mSessionId;
    QString mDataPath;
    QSettings *mSettings = nullptr;
    KNetworkServer *mServer = nullptr;
    quint16 mPort = 3728;
    KNetworkUPnP *mUpnp = nullptr;
    KNetworkUpdate *mUpdater = nullptr;
    KNetworkTunnel *mTunnel = nullptr;
    KUserList *mUsers = nullptr;
    KGroupList *mGroups = nullptr;
};
