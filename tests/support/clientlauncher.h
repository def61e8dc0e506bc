#pragma once
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class ServerLauncher;

// One whole client (the tessaloom program) as a process with its own home, settings and
// data folders, pointed at a stand-in server. Started with the system it signs in silently
// with the sign-in its settings name (the password waits in the test's keyring).
class ClientProcess
{
public:
    QString name;
    QTemporaryDir root;
    quint16 port = 0;
    std::unique_ptr<QProcess> process;
    QByteArray log;
    // The client runs in this test process's own home, settings and data folders.
    bool inMyFolders = false;
    // Set in the client's environment on top of the test's own; an empty value removes
    // the variable.
    QMap<QString, QString> environmentChanges;

    QProcessEnvironment environment() const;
    QString settingsFile() const;
    // The log so far; failure messages show it whole.
    const QByteArray &readLog();
    // Waits (up to the tests' one ceiling, TestWait::ceiling) for the line in the log;
    // false when the client ended first or the line never came.
    bool waitForLog(const QByteArray &line);
    // "OK" once the client has signed in again since the last call and its admin channel
    // answers; empty when it ended or did not sign in within the ceiling.
    QByteArray waitSignedIn();
    int signInsSeen = 0;
    // Quits through the single-instance message; true when the copy ended cleanly, so a
    // sanitizer report at the end of a signed-in run fails the test.
    bool quit();
    // A file the client wrote, found by name under its own folders; empty when none.
    QByteArray file(const QString &fileName) const;
    // Starts another copy of the program in this client's environment (a second start);
    // what it printed goes to output when asked.
    bool runSecondCopy(const QStringList &arguments, QByteArray *output = nullptr) const;
    // The program again in the same home, after it ended or was killed.
    bool restart(const QStringList &arguments = QStringList{QStringLiteral("-system:startup")});
};

// Starts clients against one stand-in server and kills what is left at the end.
class ClientLauncher
{
public:
    explicit ClientLauncher(ServerLauncher &server);
    ~ClientLauncher();

    ClientProcess *start(const QString &name,
                         const QStringList &arguments = QStringList{QStringLiteral("-system:startup")});
    // prepare runs once the client's folders exist and before it starts (files it should find).
    ClientProcess *start(const QString &name, const QStringList &arguments,
                         const std::function<bool(ClientProcess &)> &prepare, bool inMyFolders = false);
    // A client started with the system as one whose sign-in was remembered: its password
    // goes into this test's keyring first. Null when either failed, and why says which.
    // inMyFolders: in this process's own folders, where its own network left its files.
    ClientProcess *startRemembered(const QString &name, const QString &password, QString *why,
                                   const std::function<bool(ClientProcess &)> &prepare = {}, bool inMyFolders = false);
    void killAll();
    // Why the keyring that the saved sign-ins need is missing (withkeyring.sh tells);
    // empty when it is there. Without it a whole-program test would prove nothing, so it
    // fails rather than skips.
    static QString keyringMissing();
    // Every client's log, then the server's.
    QByteArray logs();

    // A port for a client to listen on, kept clear of the ones the kernel hands out.
    static quint16 freePort();
    // One line on the admin channel of a client's listening port (two zero bytes choose
    // it); the answer, empty when nothing listens.
    static QByteArray adminAnswer(quint16 port, const QByteArray &line);

private:
    ServerLauncher &mServer;
    std::vector<std::unique_ptr<ClientProcess>> mClients;
};
