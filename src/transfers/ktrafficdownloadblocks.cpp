/*
 * Keeps the received parts of a file as a sorted map from start to end and picks the offset where
 * each source asks next. addRange accepts only bytes not yet held, so ranges never overlap and
 * mTotal stays their exact sum. nextRange deals slices out in turn among the running sources.
 */
#include "transfers/ktrafficdownloadblocks.h"

#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"

namespace {
constexpr qint64 kMaxSlice = 2097152;
}

KTrafficDownloadBlocks::KTrafficDownloadBlocks(KTrafficDownloadFile *file)
    : mFile(file)
{ }

void KTrafficDownloadBlocks::setRanges(const QMap<qint64, qint64> &ranges)
{
    mRanges.clear();
    mTotal = 0;
    // Ranges from a state file on disk: empty or reversed ones are left out.
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        if (it.key() >= 0 && it.value() > it.key())
            addRange(it.key(), it.value(), false);
    }
}

// Cuts the new range at the next one held. With 0-100 and 200-300 held, adding 100-250 returns
// 200, lengthens the first range to 200 and adds 100 to mTotal. The two then touch but stay
// separate entries.
qint64 KTrafficDownloadBlocks::addRange(qint64 start, qint64 end, bool dryRun)
{
    if (end <= start)
        return 0;
    for (auto it = mRanges.begin(); it != mRanges.end(); ++it) {
        const qint64 rs = it.key();
        const qint64 re = it.value();
        if (start >= rs && start < re)
            return 0;
        if (re == start) {
            auto next = std::next(it);
            if (next != mRanges.end()) {
                if (next.key() == re)
                    return 0;
                if (end > next.key())
                    end = next.key();
            }
            if (!dryRun) {
                it.value() = end;
                mTotal += end - start;
            }
            return end;
        }
        if (re <= start)
            continue;
        // The first range beginning after start.
        if (end > rs)
            end = rs;
        break;
    }
    if (!dryRun) {
        mRanges.insert(start, end);
        mTotal += end - start;
    }
    return end;
}

qint64 KTrafficDownloadBlocks::nextRange(const KTrafficDownloadSource *source) const
{
    QList<qint64> others;
    int index = 0;
    bool before = true;
    for (const KTrafficDownloadSource *s : mFile->sources()) {
        if (s == source) {
            before = false;
            continue;
        }
        if (!s->isActive())
            continue;
        others.append(s->offset());
        if (before)
            ++index;
    }
    return nextRange(mFile->size(), others, index);
}

qint64 KTrafficDownloadBlocks::nextRange(qint64 size, const QList<qint64> &others, int index) const
{
    const qint64 n = others.size() + 1;
    // A slice never goes below one byte, whatever the size says.
    const qint64 slice = qMax<qint64>(1, qMin(kMaxSlice, size / n));
    // Nothing received yet: each source begins at its own slice. With size 3000000 and two others,
    // index 2 starts at 2000000.
    if (mRanges.isEmpty())
        return slice * index;

    qint64 fallbackStart = -1;
    qint64 fallbackLength = 0;
    bool fallbackTaken = false;
    // The slice number modulo n tells whose turn an offset is. Of 8388608 bytes with 0-1000000
    // held, two sources have slices of 2097152; index 1 passes over the gap's start, in slice 0,
    // and takes 2097152, in slice 1.
    const auto visitGap = [&](qint64 g, qint64 length, qint64 *answer) {
        if (length <= 0)
            return false;
        const bool taken = others.contains(g);
        // The fallback is the first gap, or the first one whose start no other source is at.
        if (fallbackStart < 0 || (fallbackTaken && !taken)) {
            if (fallbackStart < 0 || fallbackTaken) {
                fallbackStart = g;
                fallbackLength = length;
                fallbackTaken = taken;
            }
        }
        if ((g / slice) % n == index && !taken) {
            *answer = g;
            return true;
        }
        for (qint64 b = (g / slice + 1) * slice; b < g + length; b += slice) {
            if ((b / slice) % n == index && !others.contains(b)) {
                *answer = b;
                return true;
            }
        }
        return false;
    };

    qint64 answer = -1;
    qint64 pos = 0;
    for (auto it = mRanges.cbegin(); it != mRanges.cend(); ++it) {
        if (it.key() > pos && visitGap(pos, it.key() - pos, &answer))
            return answer;
        pos = qMax(pos, it.value());
    }
    if (size > pos && visitGap(pos, size - pos, &answer))
        return answer;
    // No gap is left, and pos is at or past size.
    if (fallbackStart < 0)
        return pos;
    // Another source is at the start of each gap, so the first gap is split: 300 bytes from 900
    // among three put index 1 at 1000.
    if (fallbackTaken)
        return fallbackStart + (fallbackLength / n) * index;
    return fallbackStart;
}

qint64 KTrafficDownloadBlocks::contiguousBytes(qint64 start, qint64 end) const
{
    auto it = mRanges.upperBound(start);
    if (it == mRanges.cbegin())
        return 0;
    --it;
    if (start >= it.value())
        return 0;
    qint64 runEnd = it.value();
    // addRange leaves touching ranges apart, so the run is followed across them: 0-200 and 200-300
    // give 150 bytes from 150.
    for (++it; it != mRanges.cend() && it.key() == runEnd; ++it)
        runEnd = it.value();
    return qMin(runEnd, end) - start;
}
