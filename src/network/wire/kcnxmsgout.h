#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

class KCnxPeer;

// Writer of one peer message: a 16-bit code, then little-endian fields. Strings and
// dates take the form that the other side's client version reads.
class KCnxMsgOut
{
public:
    // No version known: the older string form, as for messages without a contact.
    static constexpr int NoVersion = -1;
    // The forms the peer given uses on its connection (KCnxPeer::wireVersion), as they
    // stand when the message is made.
    static constexpr int PeerVersion = -2;

    explicit KCnxMsgOut(KCnxPeer *peer = nullptr, int peerVersion = PeerVersion);
    virtual ~KCnxMsgOut();

    KCnxPeer *peer() const { return mPeer; }
    int peerVersion() const { return mPeerVersion; }
    void setPeerVersion(int version) { mPeerVersion = version; }
    const QByteArray &body() const { return mBody; }

    KCnxMsgOut &operator<<(qint16 value);
    KCnxMsgOut &operator<<(quint16 value);
    KCnxMsgOut &operator<<(qint32 value);
    KCnxMsgOut &operator<<(quint32 value);
    KCnxMsgOut &operator<<(quint8 value);
    KCnxMsgOut &operator<<(qint64 value);
    KCnxMsgOut &operator<<(quint64 value);
    KCnxMsgOut &operator<<(const QString &value);
    KCnxMsgOut &operator<<(const QByteArray &value);
    KCnxMsgOut &operator<<(const QDateTime &value);
    KCnxMsgOut &operator<<(const QSize &value);
    void appendByte(uchar byte);

    // Ends a chain of writes: flag 0 queues the message on its contact's connection
    // (KCnxPeer::send(this, 0)); any other flag does nothing.
    KCnxMsgOut &send(int flag);

    // Version rules shared by the writer and the reader.
    static bool isUnicodeVersion(int version) { return version > 0x3001B; }
    static bool isVersion3OrLater(int version) { return version >= 0x300; }
    // 100-nanosecond units since 1601-01-01 UTC, the date form of clients before 3.
    static quint64 toFileTime(const QDateTime &value);
    static QDateTime fromFileTime(quint64 fileTime);

private:
    template <typename T> void appendLittleEndian(T value);

    QByteArray mBody;
    KCnxPeer *mPeer;
    int mPeerVersion;
};
