#include "media/kmediasender.h"

#include "core/crc32.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// The most sendfile(2) is asked for at once: it takes what the socket has room for.
constexpr qint64 kSendfileChunk = 4 * 1024 * 1024;

// sendfile(2) raises SIGPIPE on a connection the caller has left, and takes no flag
// against it: the sending thread holds the signal back, and takes the one a failed send
// left pending, so that the process never sees it.
void holdBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) { }
}
#endif

} // namespace

bool KMediaSender::isSupported(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    return descriptor >= 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

KMediaSender::KMediaSender(EKind kind, qintptr socket, const QByteArray &head, QObject *parent)
    : QObject(parent)
    , mKind(kind)
    , mHead(head)
{
#ifdef Q_OS_LINUX
    mSocket = ::fcntl(int(socket), F_DUPFD_CLOEXEC, 0);
    mWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#else
    Q_UNUSED(socket);
#endif
}

KMediaSender::KMediaSender(qintptr socket, const QByteArray &head, int fileDescriptor, qint64 from, qint64 end,
                           QObject *parent)
    : KMediaSender(File, socket, head, parent)
{
    mFile = fileDescriptor;
    mPosition = from;
    mEnd = end;
}

KMediaSender::KMediaSender(qintptr socket, const QByteArray &head, const QList<TZipEntry> &entries,
                           const QList<QByteArray> &paths, QObject *parent)
    : KMediaSender(Zip, socket, head, parent)
{
    // Copied here, so that the thread never shares the owner's list.
    mEntries = entries;
    mEntries.detach();
    mPaths = paths;
}

KMediaSender::~KMediaSender()
{
    stop();
#ifdef Q_OS_LINUX
    if (mSocket >= 0)
        ::close(mSocket);
    if (mWake >= 0)
        ::close(mWake);
#endif
}

void KMediaSender::start()
{
    if (mThread.joinable())
        return;
    mThread = std::thread([this] { run(); });
}

void KMediaSender::stop()
{
    if (!mThread.joinable())
        return;
    mStopped = true;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mAllowed.notify_all();
    }
#ifdef Q_OS_LINUX
    if (mWake >= 0) {
        const quint64 one = 1;
        while (::write(mWake, &one, sizeof(one)) < 0 && errno == EINTR) { }
    }
#endif
    mThread.join();
}

void KMediaSender::allow(int count)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (count > mAllowedCount) {
        mAllowedCount = count;
        mAllowed.notify_all();
    }
}

void KMediaSender::stopAt(int index)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mStopIndex < 0 || index < mStopIndex) {
        mStopIndex = index;
        mAllowed.notify_all();
    }
}

void KMediaSender::report(bool now)
{
    // Every pass of the window thread's loop costs it a wake-up: it is told often enough
    // for the transfer's display and for its checks ahead, and at once when the sending
    // waits.
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - mReportTime < std::chrono::milliseconds(ReportIntervalMs))
        return;
    mReportTime = time;
    if (!mReported.exchange(true))
        emit progressed();
}

void KMediaSender::run()
{
#ifdef Q_OS_LINUX
    holdBrokenPipe();
    if (isReady()) {
        if (mKind == File)
            runFile();
        else
            runZip();
    }
    takeBrokenPipe();
    // The copy of the descriptor goes now: the owner closes the connection when told.
    if (mSocket >= 0) {
        ::close(mSocket);
        mSocket = -1;
    }
#endif
    mBuffer.reset();
    // The window thread resets it when it has looked; a last look is always wanted.
    mReported = false;
    emit finished();
}

bool KMediaSender::waitWritable()
{
#ifdef Q_OS_LINUX
    // A caller that takes nothing for a while would hold this thread, its descriptors
    // and its place for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mIdleTimeoutMs);
    bool told = false;
    for (;;) {
        if (mStopped)
            return false;
        pollfd fds[2] = {{mSocket, POLLOUT, 0}, {mWake, POLLIN, 0}};
        int wait = ReportIntervalMs;
        if (told) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                mStalled = true;
                return false;
            }
            wait = int(qMin<qint64>(left.count(), 60 * 60 * 1000));
        }
        const int n = ::poll(fds, 2, wait);
        if (n == 0) {
            // The caller reads slowly or not at all: the window thread sees how far it got.
            if (!told)
                report(true);
            told = true;
            continue;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (mStopped || (fds[1].revents & POLLIN))
            return false;
        // An error or a hang-up is met by the next write.
        if (fds[0].revents)
            return true;
    }
#else
    return false;
#endif
}

bool KMediaSender::sendAll(const char *data, qint64 size)
{
#ifdef Q_OS_LINUX
    while (size > 0) {
        if (mStopped)
            return false;
        const ssize_t sent = ::send(mSocket, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable())
                return false;
            continue;
        }
        return false;
    }
    return true;
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
    return false;
#endif
}

bool KMediaSender::flush()
{
    const qint64 used = mUsed;
    mUsed = 0;
    return sendAll(mBuffer.get(), used);
}

bool KMediaSender::append(const QByteArray &bytes)
{
    if (mUsed + bytes.size() > BufferSize && !flush())
        return false;
    if (bytes.size() > BufferSize)
        return sendAll(bytes.constData(), bytes.size());
    memcpy(mBuffer.get() + mUsed, bytes.constData(), size_t(bytes.size()));
    mUsed += bytes.size();
    return true;
}

bool KMediaSender::runFile()
{
#ifdef Q_OS_LINUX
    if (!sendAll(mHead.constData(), mHead.size()))
        return false;
    off_t offset = off_t(mPosition.load());
    while (offset < mEnd) {
        if (mStopped)
            return false;
        const ssize_t sent = ::sendfile(mSocket, mFile, &offset, size_t(qMin<qint64>(mEnd - offset, kSendfileChunk)));
        if (sent > 0) {
            mPosition = qint64(offset);
            report();
            continue;
        }
        // The file ended before its announced length: so does the answer.
        if (sent == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitWritable())
                return false;
            continue;
        }
        return false;
    }
    return true;
#else
    return false;
#endif
}

bool KMediaSender::runZip()
{
#ifdef Q_OS_LINUX
    mBuffer.reset(new char[BufferSize]);
    mUsed = 0;
    if (!append(mHead))
        return false;
    const int count = int(mEntries.size());
    qint64 archived = 0;
    for (int i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mAllowedCount <= i) {
                lock.unlock();
                report(true);
                lock.lock();
            }
            mAllowed.wait(lock, [&] { return mStopped || mAllowedCount > i || (mStopIndex >= 0 && mStopIndex <= i); });
            if (mStopped)
                return false;
            if (mStopIndex >= 0 && mStopIndex <= i) {
                lock.unlock();
                flush();
                return false;
            }
        }
        TZipEntry &entry = mEntries[i];
        mEntry = i;
        mEntryPosition = 0;
        // The disk may have changed since the owner looked: the entry goes as announced or
        // the archive ends before it.
        const QByteArray &path = mPaths.at(i);
        struct stat info;
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) != entry.size) {
            flush();
            return false;
        }
        const QByteArray header = entry.localHeader();
        if (!append(header))
            return false;
        archived += header.size();
        mPosition = archived;
        report();
        const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            flush();
            return false;
        }
        quint32 crc = 0xFFFFFFFF;
        qint64 done = 0;
        bool read = true;
        while (done < entry.size) {
            if (mUsed == BufferSize && !flush()) {
                ::close(file);
                return false;
            }
            const qint64 want = qMin<qint64>(entry.size - done, BufferSize - mUsed);
            ssize_t got = -1;
            do
                got = ::pread(file, mBuffer.get() + mUsed, size_t(want), off_t(done));
            while (got < 0 && errno == EINTR);
            // A file shorter than announced ends the archive here, without the piece.
            if (got != want) {
                read = false;
                break;
            }
            crc = crc32Update(reinterpret_cast<const uchar *>(mBuffer.get() + mUsed), int(got), crc);
            mUsed += got;
            done += got;
            archived += got;
            mEntryPosition = done;
            mPosition = archived;
            report();
        }
        ::close(file);
        if (!read || mStopped) {
            if (!mStopped)
                flush();
            return false;
        }
        entry.crc = crc ^ 0xFFFFFFFF;
        const QByteArray descriptor = entry.descriptor();
        if (!append(descriptor))
            return false;
        archived += descriptor.size();
        mEntryPosition = 0;
        mPosition = archived;
    }
    mEntry = count;
    const TZipEntry &last = mEntries.last();
    const qint64 centralOffset = last.headerOffset + 30 + last.nameBytes().size() + last.size + 16;
    qint64 centralSize = 0;
    for (const TZipEntry &entry : std::as_const(mEntries)) {
        const QByteArray header = entry.centralHeader();
        if (!append(header))
            return false;
        centralSize += header.size();
    }
    const QByteArray end = TZipEntry::endRecord(count, centralSize, centralOffset);
    if (!append(end) || !flush())
        return false;
    mPosition = archived + centralSize + end.size();
    return true;
#else
    return false;
#endif
}
