#pragma once
#include "shares/kshareditem.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFutureWatcher>

// A file of a share tree: one of mine found by a scan, or a contact's from a listing. Its
// head-and-tail CRC is what peers compare to tell the same file apart from a namesake.
class KSharedFile : public KSharedItem
{
    Q_OBJECT
public:
    // One of my files, with a counter id; new or not as seen from now (the clock when null:
    // a scan reads it once for many files).
    KSharedFile(const QString &name, qint64 size, const QDateTime &lastModified, const QDateTime &creationDate,
                const QDateTime &now = QDateTime());
    // A contact's file.
    KSharedFile(const QString &name, qint32 id);
    ~KSharedFile() override;

    // Files come from a pool of their own: a share holds them by the hundred thousand.
    static void *operator new(std::size_t size);
    static void operator delete(void *block, std::size_t size) noexcept;

    bool isImage() const { return isImageFile(name()); }
    QDateTime lastModified() const { return mLastModified; }
    // Size or date changed since the CRC was taken: the CRC goes.
    void setFileInfo(qint64 size, const QDateTime &lastModified);

    // 0 when not computed yet or not computable.
    quint32 crc() const { return quint32(mCrc.loadAcquire()); }
    // Computes on the calling thread when not known yet.
    quint32 computeCrc();
    // Computes on the thread pool; crcCreated() tells the result, 0 included.
    void createCrc();
    bool isComputingCrc() const;
    // The CRC-32 of the first and the last 256 KiB of the file; 0 for a file under 512 KiB
    // or one that cannot be read. Safe from any thread.
    static quint32 createCrcFromFile(const QString &localPath);

    static bool isImageFile(const QString &fileName);
    static QIcon iconForFileName(const QString &fileName);
    static QString typeTextForFileName(const QString &fileName);

    QIcon icon() const override;
    QVariant data(int role) const override;
    bool readFromMessage(KCnxMsgIn *message) override;
    void writeToMessage(KCnxMsgOut *message) const override;

signals:
    void crcCreated(quint32 crc);

private slots:
    void createCrcFinished();

private:
    void init();

    QAtomicInteger<qint32> mCrc{0};
    QDateTime mLastModified;
    // The watcher of a CRC being computed is the file's object child: a file without one
    // (nearly all of a share's) spends nothing on it.
    QFutureWatcher<quint32> *crcWatcher() const;
};
