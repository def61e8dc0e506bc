#pragma once
#include "users/kuseracceptedset.h"

#include "users/kuseraccepted.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

class KCnxMsgIn;
class KNetwork;
class KUserAddress;

// Every contact of the signed-in network, in creation order, and the set of those
// connected now. The user list owns the contacts. It decides when each contact is
// dialled (at most 8 searching at once, the rest waiting in a queue or for the next
// 60-second tick), keeps connections alive and says goodbye when the network closes.
class KUserAcceptedList : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxSearching = 8;
    static constexpr int ConnectLaterInterval = 60000;
    static constexpr int StillAliveInterval = 180000;

    // The timers' periods; tests shorten them.
    struct TIntervals
    {
        int connectLaterMs = ConnectLaterInterval;
        int stillAliveMs = StillAliveInterval;
    };
    static TIntervals &intervals();

    explicit KUserAcceptedList(KNetwork *network);
    ~KUserAcceptedList() override;

    KUserAccepted *createUser(int id);
    void removeUser(KUserAccepted *contact);
    QList<KUserAccepted *> users() const { return mContacts; }

    QList<KUserAccepted *> connectedUsers() const { return mConnected.users(); }
    KUserAcceptedSet *connectedSet() { return &mConnected; }

    // later: wait for the next tick of the connect-later timer; otherwise dial as soon
    // as fewer than 8 contacts are searching.
    void queueUser(KUserAccepted *contact, bool later);
    void unqueueUser(KUserAccepted *contact);

    // A service that takes received messages from every contact: true when the code is
    // its own, whether or not it has a handler for it. The network plugs in each
    // service as it makes it; an empty taker takes nothing.
    using TMessageTaker = std::function<bool(qint16 code, KCnxMsgIn *message, KUserAccepted *contact)>;
    void setMessageService(EMessageService service, const TMessageTaker &taker);
    bool offerMessage(EMessageService service, qint16 code, KCnxMsgIn *message, KUserAccepted *contact) const;

    int searchingCount() const { return mSearching; }
    QList<KUserAccepted *> dialQueue() const { return mQueue; }
    QList<KUserAccepted *> dialLaterList() const { return mLater; }
    const QTimer &connectLaterTimer() const { return mConnectLaterTimer; }
    const QTimer &stillAliveTimer() const { return mStillAliveTimer; }

signals:
    void userAdded(KUserAccepted *contact);
    void userAboutToBeDeleted(KUserAccepted *contact);
    void userConnected(KUserAccepted *contact);
    void userDisconnected(KUserAccepted *contact);
    // The contact's share tree changed, or its count of new files.
    void userShareModified(KUserAccepted *contact);
    void userShareNewFileCountModified(KUserAccepted *contact);

public slots:
    void on_mNetwork_stateChanged();
    void on_mNetworkTunnel_stateChanged();
    void onUserStateChanged(qint32 oldState);
    void emit_userShareModified();
    void emit_userShareNewFileCountModified();
    // The timers' slots; tests call them in place of waiting.
    void connectUsersToConnectLater();
    void sendStillAlive();

private:
    void dialQueued();
    const KUserAddress &myAddress() const;

    KNetwork *mNetwork;
    QList<KUserAccepted *> mContacts;
    KUserAcceptedSet mConnected;
    int mSearching = 0;
    QList<KUserAccepted *> mQueue;
    QList<KUserAccepted *> mLater;
    QTimer mConnectLaterTimer;
    QTimer mStillAliveTimer;
    std::array<TMessageTaker, ServiceCount> mServices;
};
