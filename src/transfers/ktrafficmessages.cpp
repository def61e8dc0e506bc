/*
 * Puts the transfer messages on the wire and takes them off again. Each writer sends a 16-bit code
 * and then its fields; the matching reader extracts the same fields in the same order and types.
 * Nothing on the wire names a field, so that order is the format, and a writer and its reader have
 * to change together. No state is kept here: the position in the stream is all that links one call
 * to the next.
 */
#include "transfers/ktrafficmessages.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

void KTrafficMessages::writeRequestFile(KCnxMsgOut &out, const TTrafficRequestFile &m)
{
    // Both ids are 32-bit, so swapping them here or in readRequestFile would still read without an
    // error, only with the wrong ids.
    out << qint16(TrafficRequestFile) << m.uploadId << m.sourceId << m.path << m.password;
}

void KTrafficMessages::writeAcceptFile(KCnxMsgOut &out, qint32 receiverId, const TTrafficAcceptFile &m)
{
    // The receiver's id goes before the record because readReceiverId takes it first;
    // readAcceptFile then begins at uploadId.
    out << qint16(TrafficAcceptFile) << receiverId << m.uploadId << m.size << m.date;
}

void KTrafficMessages::writeQueued(KCnxMsgOut &out, qint32 receiverId, qint32 senderId)
{
    out << qint16(TrafficQueued) << receiverId << senderId;
}

// Same layout as writeQueued, so readSenderId serves both and the code alone tells them apart.
void KTrafficMessages::writeStartFile(KCnxMsgOut &out, qint32 receiverId, qint32 senderId)
{
    out << qint16(TrafficStartFile) << receiverId << senderId;
}

// Clearing bit 0x80 sends 0x85 as 5, while 5 stays 5.
void KTrafficMessages::writeAbort(KCnxMsgOut &out, qint32 receiverId, qint32 reason)
{
    // The reason as this side knows it: the reader marks it as the contact's.
    out << qint16(TrafficAbort) << receiverId << qint32(reason & ~0x80);
}

void KTrafficMessages::writeSearchCrc(KCnxMsgOut &out, const TTrafficSearchCrc &m)
{
    // The string and the 64-bit zero only hold their places: readSearchCrc steps over them, and
    // without them the crc would be read from the wrong position.
    out << qint16(TrafficSearchCrc) << m.fileId << QString() << m.size << qint64(0) << m.crc;
}

void KTrafficMessages::writeCrcFound(KCnxMsgOut &out, qint32 receiverId, const QString &path)
{
    out << qint16(TrafficCrcFound) << receiverId << path;
}

void KTrafficMessages::writeRequestRange(KCnxMsgOut &out, qint32 receiverId, const TTrafficRequestRange &m)
{
    out << qint16(TrafficRequestRange) << receiverId << m.offset << m.received;
}

// Of 70000 bytes the first 65535 go out. The caller is not told of the other 4465, so it has to
// split its data by MaxBlockData.
void KTrafficMessages::writeDataBlock(KCnxMsgOut &out, qint32 receiverId, const TTrafficDataBlock &m)
{
    // A longer block would not fit its length field: it goes cut, and its offset still
    // tells the reader where it belongs.
    out << qint16(TrafficDataBlock) << receiverId << m.offset << m.data.left(MaxBlockData);
}

void KTrafficMessages::writeRequestDirectory(KCnxMsgOut &out, const TTrafficRequestDirectory &m)
{
    out << qint16(TrafficRequestDirectory) << m.folderId << m.path << m.password;
}

void KTrafficMessages::writeDirectoryDone(KCnxMsgOut &out, qint32 receiverId)
{
    out << qint16(TrafficDirectoryDone) << receiverId;
}

void KTrafficMessages::writeCompleted(KCnxMsgOut &out, qint32 receiverId)
{
    out << qint16(TrafficCompleted) << receiverId;
}

void KTrafficMessages::writeRequestCrc(KCnxMsgOut &out, const TTrafficRequestCrc &m)
{
    out << qint16(TrafficRequestCrc) << m.fileId << m.path;
}

void KTrafficMessages::writeCrc(KCnxMsgOut &out, qint32 receiverId, quint32 crc)
{
    out << qint16(TrafficCrc) << receiverId << crc;
}

void KTrafficMessages::writeOfferUpload(KCnxMsgOut &out, const TTrafficOfferUpload &m)
{
    // The 1 after the id is a fixed field which readOfferUpload reads and drops.
    out << qint16(TrafficOfferUpload) << m.pushId << qint32(1) << m.path << m.size << m.date << m.destination
        << m.password;
}

// Moves the stream past the id, so it has to run exactly once before the reader of a routed
// message.
bool KTrafficMessages::readReceiverId(KCnxMsgIn &in, qint32 *receiverId)
{
    in >> *receiverId;
    // Asked once after the last field, as in the other readers; by then the target may already
    // have been written to.
    return !in.isBad();
}

bool KTrafficMessages::readRequestFile(KCnxMsgIn &in, TTrafficRequestFile *m)
{
    in >> m->uploadId >> m->sourceId >> m->path >> m->password;
    return !in.isBad();
}

bool KTrafficMessages::readSearchCrc(KCnxMsgIn &in, TTrafficSearchCrc *m)
{
    // Targets for the two unused fields, needed to move the stream on to size and crc.
    QString unused;
    qint64 zero = 0;
    in >> m->fileId >> unused >> m->size >> zero >> m->crc;
    return !in.isBad();
}

bool KTrafficMessages::readRequestDirectory(KCnxMsgIn &in, TTrafficRequestDirectory *m)
{
    in >> m->folderId >> m->path >> m->password;
    return !in.isBad();
}

bool KTrafficMessages::readRequestCrc(KCnxMsgIn &in, TTrafficRequestCrc *m)
{
    in >> m->fileId >> m->path;
    return !in.isBad();
}

bool KTrafficMessages::readOfferUpload(KCnxMsgIn &in, TTrafficOfferUpload *m)
{
    // Whatever value arrives here is accepted.
    qint32 constant = 0;
    in >> m->pushId >> constant >> m->path >> m->size >> m->date >> m->destination >> m->password;
    return !in.isBad();
}

bool KTrafficMessages::readAcceptFile(KCnxMsgIn &in, TTrafficAcceptFile *m)
{
    in >> m->uploadId >> m->size >> m->date;
    return !in.isBad();
}

bool KTrafficMessages::readSenderId(KCnxMsgIn &in, qint32 *senderId)
{
    in >> *senderId;
    return !in.isBad();
}

// Gives the reason as it was sent; bit 0x80 is not added here.
bool KTrafficMessages::readReason(KCnxMsgIn &in, qint32 *reason)
{
    in >> *reason;
    return !in.isBad();
}

bool KTrafficMessages::readCrcFound(KCnxMsgIn &in, QString *path)
{
    in >> *path;
    return !in.isBad();
}

// True says that both fields were there, nothing about their values, which are left to the caller.
bool KTrafficMessages::readRequestRange(KCnxMsgIn &in, TTrafficRequestRange *m)
{
    in >> m->offset >> m->received;
    return !in.isBad();
}

bool KTrafficMessages::readDataBlock(KCnxMsgIn &in, TTrafficDataBlock *m)
{
    in >> m->offset >> m->data;
    return !in.isBad();
}

bool KTrafficMessages::readCrc(KCnxMsgIn &in, quint32 *crc)
{
    in >> *crc;
    return !in.isBad();
}
