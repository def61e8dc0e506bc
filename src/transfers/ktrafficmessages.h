#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

class KCnxMsgIn;
class KCnxMsgOut;

// Codes of the messages that negotiate and carry transfers between two contacts. The
// whole range 0x400-0x4FF belongs to the transfer manager.
enum ETrafficMessage : qint16 {
    TrafficRequestFile = 1025,
    TrafficAcceptFile = 1026,
    TrafficQueued = 1027,
    TrafficStartFile = 1028,
    TrafficAbort = 1029,
    TrafficSearchCrc = 1030,
    TrafficCrcFound = 1031,
    TrafficRequestRange = 1032,
    TrafficDataBlock = 1033,
    TrafficRequestDirectory = 1034,
    TrafficDirectoryDone = 1035,
    TrafficCompleted = 1036,
    TrafficRequestCrc = 1037,
    TrafficCrc = 1038,
    TrafficOfferUpload = 1039
};

// Fields of the messages, by message. "receiverId" is the id of the item on the side that
// reads the message, which the writer keeps as its remote id.
struct TTrafficRequestFile
{
    qint32 uploadId = 0;
    qint32 sourceId = 0;
    QString path;
    QString password;
};

struct TTrafficAcceptFile
{
    qint32 uploadId = 0;
    qint64 size = 0;
    QDateTime date;
};

struct TTrafficSearchCrc
{
    qint32 fileId = 0;
    qint64 size = 0;
    quint32 crc = 0;
};

struct TTrafficDataBlock
{
    qint64 offset = 0;
    QByteArray data;
};

struct TTrafficRequestRange
{
    qint64 offset = 0;
    qint64 received = 0;
};

struct TTrafficRequestDirectory
{
    qint32 folderId = 0;
    QString path;
    QString password;
};

struct TTrafficRequestCrc
{
    qint32 fileId = 0;
    QString path;
};

struct TTrafficOfferUpload
{
    qint32 pushId = 0;
    QString path;
    qint64 size = 0;
    QDateTime date;
    QString destination;
    QString password;
};

// Writers and readers of the transfer messages. Writers write the code and every field,
// strings and dates in the forms of the version the message is written for
// (KCnxMsgOut::peerVersion). Readers start after the code; the readers of messages that
// are routed by the receiver's id start after that id, which readReceiverId takes. A
// reader returns false, and its record is not to be used, when the message was short.
class KTrafficMessages
{
public:
    static void writeRequestFile(KCnxMsgOut &out, const TTrafficRequestFile &m);
    static void writeAcceptFile(KCnxMsgOut &out, qint32 receiverId, const TTrafficAcceptFile &m);
    static void writeQueued(KCnxMsgOut &out, qint32 receiverId, qint32 senderId);
    static void writeStartFile(KCnxMsgOut &out, qint32 receiverId, qint32 senderId);
    static void writeAbort(KCnxMsgOut &out, qint32 receiverId, qint32 reason);
    static void writeSearchCrc(KCnxMsgOut &out, const TTrafficSearchCrc &m);
    static void writeCrcFound(KCnxMsgOut &out, qint32 receiverId, const QString &path);
    static void writeRequestRange(KCnxMsgOut &out, qint32 receiverId, const TTrafficRequestRange &m);
    static void writeDataBlock(KCnxMsgOut &out, qint32 receiverId, const TTrafficDataBlock &m);
    static void writeRequestDirectory(KCnxMsgOut &out, const TTrafficRequestDirectory &m);
    static void writeDirectoryDone(KCnxMsgOut &out, qint32 receiverId);
    static void writeCompleted(KCnxMsgOut &out, qint32 receiverId);
    static void writeRequestCrc(KCnxMsgOut &out, const TTrafficRequestCrc &m);
    static void writeCrc(KCnxMsgOut &out, qint32 receiverId, quint32 crc);
    static void writeOfferUpload(KCnxMsgOut &out, const TTrafficOfferUpload &m);

    // The most data one block carries (its length is a 16-bit field).
    static constexpr int MaxBlockData = 65535;

    static bool readReceiverId(KCnxMsgIn &in, qint32 *receiverId);
    // Messages read whole after their code.
    static bool readRequestFile(KCnxMsgIn &in, TTrafficRequestFile *m);
    static bool readSearchCrc(KCnxMsgIn &in, TTrafficSearchCrc *m);
    static bool readRequestDirectory(KCnxMsgIn &in, TTrafficRequestDirectory *m);
    static bool readRequestCrc(KCnxMsgIn &in, TTrafficRequestCrc *m);
    static bool readOfferUpload(KCnxMsgIn &in, TTrafficOfferUpload *m);
    // Messages read after the receiver's id. TrafficQueued and TrafficStartFile carry the
    // sender's id; TrafficAbort the reason.
    static bool readAcceptFile(KCnxMsgIn &in, TTrafficAcceptFile *m);
    static bool readSenderId(KCnxMsgIn &in, qint32 *senderId);
    static bool readReason(KCnxMsgIn &in, qint32 *reason);
    static bool readCrcFound(KCnxMsgIn &in, QString *path);
    static bool readRequestRange(KCnxMsgIn &in, TTrafficRequestRange *m);
    static bool readDataBlock(KCnxMsgIn &in, TTrafficDataBlock *m);
    static bool readCrc(KCnxMsgIn &in, quint32 *crc);
};
