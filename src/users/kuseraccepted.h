#pragma once
#include "network/wire/kcnxpeer.h"
#include "users/kusermore.h"
#include "users/kuserparts.h"

#include <QPointer>

#include <functional>

class KCnxMsgIn;
class KCnxMsgOut;
class KCnxVpn;
class KSocket;
class KUserAddress;
struct TContactGreeting;

// Connection state of a contact.
enum EUserState {
    StateUnconnected = 0,
    StateSearching = 1,
    StateConnecting = 2,
    StateConnected = 3,
    StateDisconnecting = 4
};

// The services that take received messages by their codes, in the order a message is
// offered to them; the first that takes its code ends the routing. Codes 0x200-0x2FF go
// to the public chat and, when it declines them, to the contact's private chat.
enum EMessageService {
    ServiceThumbnails = 0, // 0x600-0x6FF
    ServiceTraffic,        // 0x400-0x4FF
    ServiceSearch,         // 0x500-0x5FF
    ServiceCache,          // codes with both 0x800 and 0x100 set
    ServiceShare,          // the contact's share root, 0x300-0x3FF
    ServiceBlog,           // the contact's blog, 0x800-0x8FF
    ServicePublicChat,
    ServicePrivateChat,
    ServiceCount
};

// An accepted contact of the signed-in user with its peer connection: it dials the
// contact, takes over the contact's incoming connection, greets it, routes what arrives
// and is the one way to send the contact a message.
class KUserAccepted : public KUserMore, public KCnxPeer
{
    Q_OBJECT
public:
    KUserAccepted(KNetwork *network, int id);
    ~KUserAccepted() override;

    EUserState state() const { return static_cast<EUserState>(mState); }
    int closeReason() const { return mCloseReason; }
    bool isConnected() const { return mState == StateConnected; }
    void setState(EUserState state, int reason);
    QString stateText() const;

    bool isQueued() const { return mQueued; }
    void setQueued(bool queued);

    // The version whose string and date forms both ends of the current connection use:
    // the contact's, but no newer than the one my greeting gave it. An older greeting
    // says 800, so a contact of this version then writes to me and reads from me in
    // the forms of 800, whatever its own greeting says.
    int wireVersion() const override { return mAnnouncedVersion > 0 ? qMin(version(), mAnnouncedVersion) : version(); }
    // The client version my greeting on the current connection gave the contact.
    void setAnnouncedVersion(int version) { mAnnouncedVersion = version; }

    // My private chat with the contact; owned.
    KUserChat *chat() const { return mChat.get(); }
    bool chatHasUnread() const;

    // The peer connection, null while unconnected; owned.
    KCnxVpn *connection() const { return mCnx; }
    // Queues a message on the connection (background 1: behind every normal message);
    // without a connection it is dropped. The caller keeps the message object.
    void send(KCnxMsgOut *message, int background) override;
    // Dials the contact; the contact list's dial queue calls it.
    void connectToUser();
    // Takes over an incoming connection whose ContactHello has been read up to the
    // sender's id. A caller that cannot be this contact is refused and its connection
    // dropped.
    void setConnection(KCnxVpn *connection, KCnxMsgIn *message);
    // Says goodbye and closes once the goodbye has left.
    void disconnectFromUser();
    // Drops the connection now; its closing steps have run when this returns.
    void abortConnection();
    // Routes one received message, whose code has not been read yet.
    void dispatchMessage(KCnxMsgIn *message);

    // At most this many received messages are handled before other events run.
    static constexpr int MessagesPerPass = 8;
    // Seconds the contact has to answer our greeting.
    static constexpr int GreetingTimeout = 30;
    // Seconds a contact's call waits unanswered while my own call to him decides which of
    // the two crossed calls both of us keep (the other then takes mine and drops his).
    static constexpr int CrossedCallWait = 10;

    // Makes the byte stream of an outgoing connection; null means the default (a TCP
    // socket, or a channel of the relay tunnel). Tests replace it.
    using TSocketFactory = std::function<KSocket *(KUserAccepted *contact, bool relayed)>;
    static void setSocketFactory(const TSocketFactory &factory);
    // A TCP socket, or for a relayed contact a channel of the network's tunnel once the
    // relay has accepted it (null before).
    static KSocket *defaultSocket(KUserAccepted *contact, bool relayed);

    QIcon icon() const override;
    QVariant data(int role) const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    bool isRenamable() const override { return true; }
    QString subTitle() const override;
    void updateFromXml(const QDomElement &element) override;
    void setVersion(const QString &text) override;

signals:
    void connected();
    void disconnected();
    void stateChanged(qint32 oldState);
    void readyWrite();

public slots:
    void on_mCnx_stateChanged();
    void on_mCnx_readyRead();

private:
    void adoptConnection(KCnxVpn *connection);
    void onConnected();
    void onConnectionClosed();
    bool isKnownCaller(KCnxVpn *connection) const;
    void takeCall(KCnxVpn *connection, KCnxMsgIn *message);
    bool myCallReached(const KCnxMsgIn &hello) const;
    void holdCall(KCnxVpn *connection, const KCnxMsgIn &hello);
    void dropHeldCall();
    void takeHeldCall();
    void applyGreeting(const TContactGreeting &greeting, int layout);
    void readContactProfile(KCnxMsgIn *message);
    void requestRefresh();
    const KUserAddress &myAddress() const;

    KCnxVpn *mCnx = nullptr;
    KUserPart<KUserChat> mChat{nullptr, nullptr};
    // The last address record the server gave: callers are checked against it, whatever
    // the greetings have filled in since, and a refresh that repeats it keeps the call.
    std::unique_ptr<KUserAddress> mServerAddress;
    qint32 mState = StateUnconnected;
    qint32 mCloseReason = 0;
    bool mQueued = false;
    // 0 until my greeting on the current connection has gone.
    int mAnnouncedVersion = 0;
    // The current connection is my own call, dialled at this address and port.
    bool mOwnCall = false;
    QString mDialledHost;
    quint16 mDialledPort = 0;
    // A call of the contact's that crossed mine, unanswered for now, and its greeting.
    QPointer<KCnxVpn> mHeldCall;
    QByteArray mHeldHello;
};
