#pragma once
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe that tells whether anyone opened it to read. Such an open would block for
// ever; a thread beside the test looks every few milliseconds for a waiting reader (a
// writer's open without waiting succeeds only then), counts it and lets it go with an
// empty read, so the code under test returns and the test can say what happened.
class FifoProbe
{
public:
    explicit FifoProbe(const QString &name = QStringLiteral("tl_probe_pipe"))
    {
        mPath = mDir.filePath(name);
        mMade = ::mkfifo(QFile::encodeName(mPath).constData(), 0600) == 0;
        mWatcher = std::thread([this] {
            const QByteArray path = QFile::encodeName(mPath);
            while (!mStop.load()) {
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    mOpened.fetch_add(1);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FifoProbe()
    {
        mStop.store(true);
        mWatcher.join();
    }
    FifoProbe(const FifoProbe &) = delete;
    FifoProbe &operator=(const FifoProbe &) = delete;

    bool isValid() const { return mMade; }
    QString path() const { return mPath; }
    QString fileUrl() const { return QUrl::fromLocalFile(mPath).toString(); }
    QString folder() const { return mDir.path(); }
    // Opens to read seen so far.
    int opened() const { return mOpened.load(); }

private:
    QTemporaryDir mDir;
    QString mPath;
    bool mMade = false;
    std::atomic<bool> mStop{false};
    std::atomic<int> mOpened{0};
    std::thread mWatcher;
};
