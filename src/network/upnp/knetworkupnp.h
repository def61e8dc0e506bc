#pragma once
#include <QAtomicInt>
#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class KNetwork;
class KServerCommand;
class KUPnPBackend;

// Maps the listening port on the router of the local network, for the whole run.
// Router work runs on the shared thread pool, one task at a time; the GUI thread
// never waits for it.
class KNetworkUPnP : public QObject
{
    Q_OBJECT
public:
    using PrivateAddressSource = std::function<QString()>;

    KNetworkUPnP();
    // Tests give their own router and address; null arguments mean the program's own.
    explicit KNetworkUPnP(std::unique_ptr<KUPnPBackend> backend, PrivateAddressSource privateAddress = {});
    ~KNetworkUPnP() override;

    void addPort(const QString &address, int port, KServerCommand *command);
    bool isUPnPAvailable();
    bool removePortMapping(int port);

    int mappedPort() const { return mMappedPort; }
    int igdStatus() const { return mStatus; }
    QString description() const { return mDescription; }
    QString logFilePath() const { return mLogPath; }
    // True while a task runs or waits.
    bool isBusy() const { return mRunning || !mQueue.isEmpty(); }

    // Program-wide switch "Network/UPnP"; without it no discovery is made.
    static bool isEnabledSetting();
    static void setEnabledSetting(bool enabled);

    // One line of the log, from any thread.
    void log(const QString &text);

signals:
    void initialized();
    void endAddPort();

public slots:
    void runInit(KServerCommand *command = nullptr);
    void connectToNetwork(KNetwork *network);
    void cmdDestroyed();

private:
    struct TTask
    {
        std::function<void()> work;
        void (KNetworkUPnP::*finished)();
        KServerCommand *command;
    };

    // The command on whose behalf a task runs is set before it starts.
    void init();
    int addPortThreaded(const QString &address, int port);
    int startUPnP();
    void stopUPnP();
    bool isCommandAborted();
    void setCommand(KServerCommand *command);
    void watchCommand(KServerCommand *command);
    void enqueue(std::function<void()> work, void (KNetworkUPnP::*finished)(), KServerCommand *command);
    void startNext();
    void onTaskFinished();

    std::unique_ptr<KUPnPBackend> mBackend;
    PrivateAddressSource mPrivateAddress;
    QString mLogPath;
    QMutex mLogLock;

    // Held by whoever touches the router data below.
    QMutex mRouterLock;
    quint16 mUsers = 0;
    int mStatus = -1;
    QByteArray mLanAddress;
    std::atomic<bool> mDiscoveryEnabled{true};

    // The abort flag of the command the running task serves: the task polls it on its
    // thread, while the command may be deleted on the window thread.
    QMutex mCommandLock;
    std::shared_ptr<const QAtomicInt> mCommandAbort;

    QString mDescription;
    std::atomic<int> mMappedPort{-1};

    QFutureWatcher<void> mWatcher;
    QList<TTask> mQueue;
    void (KNetworkUPnP::*mCurrentFinished)() = nullptr;
    bool mRunning = false;
};
