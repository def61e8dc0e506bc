#pragma once
#include "shares/ksharetask.h"

#include <QString>

// A contact's download looking for more sources: the first of my files, in my folders'
// order and depth first, of the size and head-and-tail CRC asked. Found, the contact hears
// its share path (TrafficCrcFound) and the task ends; not found, the contact hears nothing.
class KShareTaskSearchCrc : public KShareTask
{
    Q_OBJECT
public:
    static constexpr qint16 TrafficCrcFound = 1031;

    // requestId: the asker's transfer id, which comes back with the answer.
    KShareTaskSearchCrc(KUser *asker, qint32 requestId, qint64 size, quint32 crc);
    ~KShareTaskSearchCrc() override;

    qint64 size() const { return mSize; }
    quint32 crc() const { return mCrc; }
    QString foundPath() const { return mFoundPath; }

protected:
    void clearResults() override;
    void sendResults() override { }
    void runFolder(KSharedItem *folder) override;
    bool afterFolder() override;

private:
    qint64 mSize;
    quint32 mCrc;
    QString mFoundPath;
};
