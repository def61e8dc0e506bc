#pragma once
#include "users/kusermore.h"

class KCnxMsgIn;
class KCnxMsgOut;
class KCnxVpn;

// Connection state of a contact.
enum EUserState {
    StateUnconnected = 0,
    StateSearching = 1,
    StateConnecting = 2,
    StateConnected = 3,
    StateDisconnecting = 4
};

// An accepted contact of the signed-in user. Its peer connection, dialling and
// messages join this class with the contacts' connections.
class KUserAccepted : public KUserMore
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

    // The peer connection, null while unconnected; owned.
    KCnxVpn *connection() const { return mCnx; }
    // Queues a message on the connection; without one it is dropped. The caller keeps
    // the message object.
    void send(KCnxMsgOut *message, int background);
    // Takes over an incoming connection whose ContactHello has been read up to the
    // sender's id.
    void setConnection(KCnxVpn *connection, KCnxMsgIn *message);
    void abortConnection();

    bool isQueued() const { return mQueued; }
    void setQueued(bool queued);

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

private slots:
    void on_mCnx_stateChanged();

private:
    void onConnectionClosed();

    KCnxVpn *mCnx = nullptr;
    qint32 mState = StateUnconnected;
    qint32 mCloseReason = 0;
    bool mQueued = false;
};

