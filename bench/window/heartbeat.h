#pragma once
// How late the GUI thread answers: a heartbeat posted every few milliseconds from another
// thread, and the percentiles of its lateness. Shared by the window benchmarks.
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace BenchHeartbeat {

using Clock = std::chrono::steady_clock;
constexpr int kHeartbeatMs = 4;

// Records how late each heartbeat ran on the GUI thread, from another thread's timer.
class Heartbeat : public QObject
{
public:
    explicit Heartbeat(QObject *gui)
        : mGui(gui)
    {
        mThread.start();
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(kHeartbeatMs);
        mTimer.moveToThread(&mThread);
        QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this] {
            const Clock::time_point sent = Clock::now();
            QMetaObject::invokeMethod(
                mGui,
                [this, sent] {
                    if (mRecording)
                        mLateness.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(&mTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    ~Heartbeat() override
    {
        QMetaObject::invokeMethod(&mTimer, &QTimer::stop, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
    }
    void setRecording(bool recording) { mRecording = recording; }
    std::vector<double> lateness() const { return mLateness; }
    size_t count() const { return mLateness.size(); }

private:
    QObject *mGui;
    QThread mThread;
    QTimer mTimer;
    std::atomic<bool> mRecording{false};
    std::vector<double> mLateness;
};

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values.at(index);
}

} // namespace BenchHeartbeat
