#pragma once
#include <QMap>
#include <QtGlobal>

class KTrafficDownloadFile;
class KTrafficDownloadSource;

// The byte ranges [start, end) a file download has received, and the choice of where each
// of its sources asks for data next.
class KTrafficDownloadBlocks
{
public:
    explicit KTrafficDownloadBlocks(KTrafficDownloadFile *file);

    void setRanges(const QMap<qint64, qint64> &ranges);
    const QMap<qint64, qint64> &ranges() const { return mRanges; }
    qint64 total() const { return mTotal; }

    // The end up to which data from start to end is new, or 0 when start is already
    // received; unless dryRun the accepted part is recorded.
    qint64 addRange(qint64 start, qint64 end, bool dryRun);
    // Where the source asks for data next.
    qint64 nextRange(const KTrafficDownloadSource *source) const;
    // The received bytes from start on without a gap, at most end - start.
    qint64 contiguousBytes(qint64 start, qint64 end) const;

    // The offset choice alone: the file's size, the offsets of the other running sources
    // and the number of them listed before the asking source.
    qint64 nextRange(qint64 size, const QList<qint64> &others, int index) const;

private:
    KTrafficDownloadFile *mFile;
    QMap<qint64, qint64> mRanges;
    qint64 mTotal = 0;
};
