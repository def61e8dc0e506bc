#pragma once
#include "media/kmediaserverclient.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Sends one answer of the media server, its head and body, straight to the system's
// socket of a TCP connection of its own, on a thread of its own: the window thread only
// hears how far it got. A file range goes by sendfile(2); a folder as a ZIP file is read
// into one buffer, its CRC-32 computed there, and written from it. It writes only what the
// socket takes, so a caller that stops reading holds it, not memory.
//
// The connection stays its owner's: the sender works on a copy of the descriptor, so that
// the socket it writes to cannot change under it when the owner's is closed. The owner
// reads the connection meanwhile and writes nothing to it until the sender has finished.
// The share tree is the window thread's: the owner says which ZIP entries may still go
// (allow) before the sender reaches them, or where the archive stops (stopAt).
class KMediaSender : public QObject
{
    Q_OBJECT
public:
    // Bytes read and written at a time for a ZIP file.
    static constexpr int BufferSize = 256 * 1024;
    // The window thread hears of progress at most this often while the sending runs on.
    static constexpr int ReportIntervalMs = 10;

    // Whether answers over this socket descriptor can go this way here.
    static bool isSupported(qintptr descriptor);

    // The head, then bytes [from, end) of the open file; fileDescriptor stays the caller's
    // and open until the sender has finished.
    KMediaSender(qintptr socket, const QByteArray &head, int fileDescriptor, qint64 from, qint64 end,
                 QObject *parent = nullptr);
    // The head, then the entries as one ZIP file: local header, data and descriptor of
    // each, then the central directory and its end. paths are the entries' local paths as
    // the system names them.
    KMediaSender(qintptr socket, const QByteArray &head, const QList<TZipEntry> &entries,
                 const QList<QByteArray> &paths, QObject *parent = nullptr);
    // Stops the sending and waits for the thread.
    ~KMediaSender() override;

    // Whether it holds what it needs to start: the copy of the descriptor and its waker.
    bool isReady() const { return mSocket >= 0 && mWake >= 0; }
    // The answer ends when the caller takes nothing of it for this long; before start().
    void setIdleTimeoutMs(int ms) { mIdleTimeoutMs = ms; }
    // The caller took nothing for the idle time-out.
    bool isStalled() const { return mStalled.load(); }
    void start();
    void stop();
    bool isRunning() const { return mThread.joinable(); }

    // The file's next byte to send, or the archive's bytes sent.
    qint64 position() const { return mPosition.load(); }
    // The ZIP entry being sent, and the bytes of its data sent so far; the entry count once
    // the central directory goes.
    int entry() const { return mEntry.load(); }
    qint64 entryPosition() const { return mEntryPosition.load(); }
    // Entries below count may go; the archive ends before the entry at index.
    void allow(int count);
    void stopAt(int index);
    // The window thread has looked after progressed(): the next progress is told again.
    void acknowledge() { mReported = false; }

signals:
    // Coalesced: one at a time waits for the window thread; told every ReportIntervalMs
    // while the sending goes on, and at once when it waits for the caller or for allow().
    void progressed();
    // All was sent, or the sending stopped: the caller left or took nothing for the idle
    // time-out, a file ended early or changed, or the archive was stopped. The thread has
    // ended its work.
    void finished();

private:
    enum EKind {
        File,
        Zip
    };
    KMediaSender(EKind kind, qintptr socket, const QByteArray &head, QObject *parent);
    void run();
    bool runFile();
    bool runZip();
    // Waits until the socket takes more or the sender is stopped; false when it is over.
    bool waitWritable();
    bool sendAll(const char *data, qint64 size);
    // The buffer's bytes out, then an empty buffer.
    bool flush();
    bool append(const QByteArray &bytes);
    void report(bool now = false);

    const EKind mKind;
    int mSocket = -1;
    int mWake = -1;
    QByteArray mHead;
    int mFile = -1;
    qint64 mEnd = 0;
    QList<TZipEntry> mEntries;
    QList<QByteArray> mPaths;
    std::unique_ptr<char[]> mBuffer;
    qint64 mUsed = 0;

    std::atomic<qint64> mPosition{0};
    std::atomic<int> mEntry{0};
    std::atomic<qint64> mEntryPosition{0};
    std::atomic<bool> mReported{false};
    std::chrono::steady_clock::time_point mReportTime;
    std::atomic<bool> mStopped{false};
    std::atomic<bool> mStalled{false};
    int mIdleTimeoutMs = 60000;

    std::mutex mMutex;
    std::condition_variable mAllowed;
    int mAllowedCount = 0;
    int mStopIndex = -1;

    std::thread mThread;
};
