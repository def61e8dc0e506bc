#pragma once
#include <QApplication>

class QLocalServer;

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

signals:
    void messageReceived(const QString &message);

private:
    void onNewConnection();

    QString mServerName;
    QLocalServer *mServer = nullptr;
    bool mRunning = false;
};
