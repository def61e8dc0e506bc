#pragma once
#include <QObject>
#include <QStringList>

// The places shown in the main window during one sign-in, oldest first, with a current
// entry that back and forward move. Not saved.
class KNavHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 16;

    explicit KNavHistory(QObject *parent = nullptr);
    ~KNavHistory() override;

    // Records a path as the new current entry, dropping the entries after the current
    // one; the path already current records nothing.
    void push(const QString &path);
    void back();
    void forward();
    // Empty while the history is empty.
    QString currentPath() const;
    // Every entry equal to the path goes; when it was the current one, the entry before
    // it becomes current (the one after it when it was the first).
    void removePath(const QString &path);
    bool canGoBack() const { return mCurrent > 0; }
    bool canGoForward() const { return mCurrent < mPaths.size() - 1; }

    QStringList paths() const { return mPaths; }
    qint32 current() const { return mCurrent; }

signals:
    void historyChanged();

private:
    QStringList mPaths;
    qint32 mCurrent = -1;
};
