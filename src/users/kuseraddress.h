#pragma once
#include <QHostAddress>
#include <QString>

class QDomElement;
class KCnxMsgIn;
class KCnxMsgOut;

// How a user can be reached: relay (tunnel server), public and private addresses, the
// listening port and the key that enciphers connections made to that user.
class KUserAddress
{
public:
    KUserAddress();
    virtual ~KUserAddress();
    KUserAddress(const KUserAddress &) = default;
    KUserAddress &operator=(const KUserAddress &) = default;

    bool operator==(const KUserAddress &other) const;
    bool operator!=(const KUserAddress &other) const { return !(*this == other); }

    void clear();
    bool isEmpty() const;

    // An empty public text takes the relay text.
    void set(const QString &relay, const QString &publicIp, const QString &privateIp, quint16 port, const QString &key);
    void setPrivateIp(const QString &privateIp);
    void readFromXml(const QDomElement &element);
    // The peer form: relay, public and private texts, u16 port, key.
    void readFromStream(KCnxMsgIn &in);
    void writeToStream(KCnxMsgOut &out) const;

    QString relayIp() const { return mRelay.toString(); }
    QString publicIp() const { return mPublic.toString(); }
    QString privateIp() const { return mPrivate.toString(); }
    quint16 port() const { return mPort; }
    QString key() const { return mKey; }
    bool hasRelay() const { return !mRelay.isNull(); }

    // Compared with the signed-in user's own record.
    bool hasMyPublicIp() const;
    bool isReachable() const;
    QString dialTarget(bool *relayed) const;

    // The same rules against a given record of mine.
    bool hasMyPublicIp(const KUserAddress &mine) const;
    bool isReachable(const KUserAddress &mine) const;
    QString dialTarget(const KUserAddress &mine, bool *relayed) const;

private:
    QHostAddress mRelay;
    QHostAddress mPublic;
    QHostAddress mPrivate;
    quint16 mPort = 0;
    QString mKey;
};
