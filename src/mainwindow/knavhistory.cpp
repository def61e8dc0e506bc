/*
 * Keeps a bounded list of paths and the index of the current one, which is -1 exactly while the
 * list is empty. Each real change ends in historyChanged(); calls that change nothing stay silent.
 */
#include "mainwindow/knavhistory.h"

KNavHistory::KNavHistory(QObject *parent)
    : QObject(parent)
{ }

KNavHistory::~KNavHistory() = default;

void KNavHistory::push(const QString &path)
{
    if (mCurrent >= 0 && mPaths.at(mCurrent) == path)
        return;
    // With A, B, C and B current, pushing D leaves A, B, D.
    if (mCurrent >= 0)
        mPaths.erase(mPaths.begin() + mCurrent + 1, mPaths.end());
    if (mPaths.isEmpty() || mPaths.constLast() != path) {
        mPaths.append(path);
        if (mPaths.size() > MaxEntries)
            mPaths.removeFirst();
        mCurrent = qint32(mPaths.size() - 1);
    }
    emit historyChanged();
}

void KNavHistory::back()
{
    if (!canGoBack())
        return;
    --mCurrent;
    emit historyChanged();
}

void KNavHistory::forward()
{
    if (!canGoForward())
        return;
    ++mCurrent;
    emit historyChanged();
}

QString KNavHistory::currentPath() const
{
    return mCurrent >= 0 && mCurrent < mPaths.size() ? mPaths.at(mCurrent) : QString();
}

void KNavHistory::removePath(const QString &path)
{
    if (!mPaths.contains(path))
        return;
    const bool wasCurrent = currentPath() == path;
    qint32 before = 0;
    for (qint32 i = 0; i < mCurrent; ++i) {
        if (mPaths.at(i) == path)
            ++before;
    }
    mPaths.removeAll(path);
    // Removing A from A, B, A, C with C current drops two entries before it, so the index goes
    // from 3 to 1, still C.
    mCurrent -= before;
    if (wasCurrent && mCurrent > 0)
        --mCurrent;
    if (mPaths.isEmpty())
        mCurrent = -1;
    else
        mCurrent = qBound(0, mCurrent, qint32(mPaths.size() - 1));
    emit historyChanged();
}
