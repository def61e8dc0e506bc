#pragma once
#include <QApplication>

#include <memory>

class QLocalServer;
class QLocalSocket;
class KInstanceLock;

// A single running instance per user, and text messages from later copies to it.
// Built on QLocalServer/QLocalSocket; the server name is per user and can be replaced
// for tests through the environment variable TESSALOOM_INSTANCE_ID.
class KSingleApplication : public QApplication
{
    Q_OBJECT
public:
    KSingleApplication(const QString &id, int &argc, char **argv);
    ~KSingleApplication() override;

    // True when another copy holds the instance (this one then listens for nothing).
    bool isRunning() const { return mRunning; }
    // Sends a message to the running copy; true when it was delivered in time.
    bool sendMessage(const QString &message, int timeoutMs = 5000);
    QString serverName() const { return mServerName; }

    // Longest message a copy accepts; anything longer is refused unread.
    static constexpr int maxMessageBytes = 64 * 1024;

signals:
    void messageReceived(const QString &message);

private:
    void onNewConnection();
    void readMessage(QLocalSocket *socket);

    QString mServerName;
    std::unique_ptr<KInstanceLock> mLock;
    QLocalServer *mServer = nullptr;
    bool mRunning = false;
};
