#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

class KCnxPeer;

// Reader of one received peer message. It never reads past the payload: a field that
// runs past the end reads as zero or empty and marks the message bad.
class KCnxMsgIn
{
public:
    static constexpr int NoVersion = -1;

    explicit KCnxMsgIn(const QByteArray &payload);
    virtual ~KCnxMsgIn();

    // The contact the message came from, null for none.
    KCnxPeer *peer() const { return mPeer; }
    // Also takes the sender's wire version, which chooses the field forms from here on.
    void setPeer(KCnxPeer *sender);
    // The sender's client version chooses the string and date forms; none known reads
    // the older forms.
    int peerVersion() const { return mPeerVersion; }
    void setPeerVersion(int version) { mPeerVersion = version; }

    const QByteArray &payload() const { return mPayload; }
    bool isBad() const { return mBad; }
    qsizetype position() const { return mPos; }

    KCnxMsgIn &operator>>(qint16 &value);
    KCnxMsgIn &operator>>(quint16 &value);
    KCnxMsgIn &operator>>(qint32 &value);
    KCnxMsgIn &operator>>(quint32 &value);
    KCnxMsgIn &operator>>(qint64 &value);
    KCnxMsgIn &operator>>(quint64 &value);
    KCnxMsgIn &operator>>(QString &value);
    KCnxMsgIn &operator>>(QByteArray &value);
    KCnxMsgIn &operator>>(QDateTime &value);
    KCnxMsgIn &operator>>(QSize &value);

private:
    template <typename T> T take();
    const char *takeBytes(qsizetype size);

    QByteArray mPayload;
    qsizetype mPos = 0;
    bool mBad = false;
    KCnxPeer *mPeer = nullptr;
    int mPeerVersion = NoVersion;
};
