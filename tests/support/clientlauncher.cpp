/*
 * Runs whole clients as child processes and follows them through their standard error, through a
 * second copy of the program that carries a command, and through a local TCP port.
 * ClientLauncher::start() picks the port and writes the settings, lets the caller prepare more,
 * and only then has restart() launch the process. What a client prints gathers in its log, which
 * the waits search. The launcher owns the clients it started, and pointers to them hold until
 * killAll().
 */
#include "clientlauncher.h"

#include "listenport.h"
#include "serverlauncher.h"
#include "spin.h"
#include "testkeychain.h"
#include "testpaths.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>

QProcessEnvironment ClientProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        // With inMyFolders the four variables stay as this test process has them; otherwise each
        // points at a folder of the same name under root, such as root/HOME.
        if (!inMyFolders)
            env.insert(QString::fromLatin1(folder), root.path() + QLatin1Char('/') + QString::fromLatin1(folder));
    }
    env.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"), QStringLiteral("TessaLoomTest-") + name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("tessaloom.*.info=true;tessaloom.contacts.debug=true"));
    // These come last so that a test can override anything set above. An empty value removes the
    // variable, so none can be set to an empty string this way.
    for (auto it = environmentChanges.cbegin(); it != environmentChanges.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    return env;
}

QString ClientProcess::settingsFile() const
{
    // The client inherits this process's XDG_CONFIG_HOME here, so the variable has to be set for
    // both to mean the same file.
    if (inMyFolders)
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvendal/TessaLoom.conf");
    return root.path() + QStringLiteral("/XDG_CONFIG_HOME/Orvendal/TessaLoom.conf");
}

const QByteArray &ClientProcess::readLog()
{
    // Reading drains the process's buffer, so log holds the only full copy. That lets the
    // readyRead handler and the waits both call this without doubling or losing text.
    if (process)
        log += process->readAllStandardError();
    return log;
}

bool ClientProcess::waitForLog(const QByteArray &line)
{
    // The log grows by the process's readyRead, which wakes the wait.
    TestWait::spin([&] { return readLog().contains(line) || process->state() != QProcess::Running; },
                   TestWait::ceiling());
    // The log decides, not the reason the wait ended, so a line printed just before the process
    // exited still counts. The search covers the whole log, including output from before a
    // restart().
    return readLog().contains(line);
}

QByteArray ClientProcess::waitSignedIn()
{
    // A sign-in the test has not waited on yet: the log line the network writes when it
    // opens. (Asking the admin channel for a refresh instead would spend the one refresh
    // a minute it passes on, which some tests ask for themselves.)
    static const QByteArray opened = "Signed in: the network is open";
    const auto signIns = [&] { return readLog().count(opened); };
    TestWait::spin([&] { return signIns() > signInsSeen || process->state() != QProcess::Running; },
                   TestWait::ceiling());
    if (signIns() <= signInsSeen)
        return QByteArray();
    // All sign-ins logged so far count as waited for: if the log went from one to three, this one
    // call uses up both new ones.
    signInsSeen = signIns();
    // The admin channel listens once the network is open; any command shows it does.
    QByteArray answer;
    QDeadlineTimer deadline(TestWait::ceiling());
    // adminAnswer() returns empty at once when the connection is refused, so it is asked again
    // until something answers, the time is up or the process ends. What the answer says is not
    // looked at.
    while (answer.isEmpty() && !deadline.hasExpired() && process->state() == QProcess::Running)
        answer = ClientLauncher::adminAnswer(port, "LISTENING");
    return answer.isEmpty() ? answer : QByteArrayLiteral("OK");
}

bool ClientProcess::quit()
{
    // A failed quit says why in full: a test's own failure message is cut short, and the
    // program's lines drown among the web engine's.
    const auto failed = [this](const QString &why) {
        QByteArray ours;
        for (const QByteArray &line : readLog().split('\n')) {
            if (line.startsWith("tessaloom."))
                ours += line + '\n';
        }
        qWarning().noquote() << name << "did not quit:" << why << "\n" << ours;
        return false;
    };
    if (process->state() == QProcess::NotRunning) {
        return failed(QStringLiteral("it had ended before, %1 %2")
                          .arg(process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed, signal")
                                                                            : QStringLiteral("exit code"))
                          .arg(process->exitCode()));
    }
    QByteArray secondCopy;
    // The request travels through another run of the program, so its failure is told apart from
    // the client's own failure to end.
    if (!runSecondCopy({QStringLiteral("-system:quit")}, &secondCopy))
        return failed(QStringLiteral("the second copy that asks it to quit failed: ")
                      + QString::fromLocal8Bit(secondCopy));
    if (!process->waitForFinished(TestWait::ceiling()))
        return failed(QStringLiteral("still running"));
    // Takes in what was printed during shutdown, so that the log is complete after a successful
    // quit as well.
    readLog();
    if (process->exitStatus() != QProcess::NormalExit)
        return failed(QStringLiteral("it crashed"));
    if (process->exitCode() != 0)
        return failed(QStringLiteral("exit code %1").arg(process->exitCode()));
    return true;
}

bool ClientProcess::runSecondCopy(const QStringList &arguments, QByteArray *output) const
{
    QProcess second;
    // The same environment gives the second copy the same TESSALOOM_INSTANCE_ID and folders as the
    // running client.
    second.setProcessEnvironment(environment());
    second.start(TestPaths::binary(QStringLiteral("tessaloom")), arguments);
    // False if the copy never started or is still running at the ceiling; in the latter case the
    // QProcess destructor kills it on return.
    const bool ended = second.waitForFinished(TestWait::ceiling());
    if (output)
        *output = second.readAllStandardError() + second.readAllStandardOutput();
    return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
}

bool ClientProcess::restart(const QStringList &arguments)
{
    // The old process object is destroyed on the next line, along with any output not yet read.
    // The log itself is carried on across restarts.
    readLog();
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    // Connected before the start so that no output is missed. The process is also the context
    // object, so the connection goes when the process is replaced.
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(), [this] { readLog(); });
    process->start(TestPaths::binary(QStringLiteral("tessaloom")), arguments);
    return process->waitForStarted(TestWait::ceiling());
}

QByteArray ClientProcess::file(const QString &fileName) const
{
    // fileName is a name filter matched at any depth under root, and the first match is taken, so
    // it should be unique there. A missing file and an empty one give the same empty result.
    QDirIterator it(root.path(), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile found(it.next());
    return found.open(QIODevice::ReadOnly) ? found.readAll() : QByteArray();
}

// Only a reference is kept, and start() and logs() use it, so the server must outlive the
// launcher.
ClientLauncher::ClientLauncher(ServerLauncher &server)
    : mServer(server)
{ }

ClientLauncher::~ClientLauncher()
{
    killAll();
}

ClientProcess *ClientLauncher::start(const QString &name, const QStringList &arguments)
{
    return start(name, arguments, {});
}

ClientProcess *ClientLauncher::start(const QString &name, const QStringList &arguments,
                                     const std::function<bool(ClientProcess &)> &prepare, bool inMyFolders)
{
    auto client = std::make_unique<ClientProcess>();
    client->name = name;
    client->inMyFolders = inMyFolders;
    // The port goes into the client's settings and is the one waitSignedIn() later asks; 0 is
    // treated as no port found.
    client->port = freePort();
    if (!client->root.isValid() || client->port == 0)
        return nullptr;
    {
        QSettings settings(client->settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("FirstRun"), false);
        settings.setValue(QStringLiteral("ConnectAtBoot"), true);
        settings.setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        // The news and logos come from the stand-in's own website pages.
        settings.setValue(QStringLiteral("Network/Website"), mServer.url());
        settings.setValue(QStringLiteral("Network/UPnP"), false);
        settings.setValue(QStringLiteral("Network/Port"), client->port);
        // The clients are all behind 127.0.0.1 as the server sees them, so they dial each
        // other's private address: it must be loopback too.
        settings.setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("WOpenNetwork/defaultUser"), name);
        settings.setValue(QStringLiteral("WOpenNetwork/users/") + name, QStringLiteral("yes;"));
        // Writes the file now, so that status() covers the writing and both prepare and the client
        // find the settings on disk.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return nullptr;
    }
    // The last chance to change settings, environment or folders before the process reads them.
    // Returning false drops the client without launching it.
    if (prepare && !prepare(*client))
        return nullptr;
    if (!client->restart(arguments))
        return nullptr;
    // Only a client whose process has started gets into the list, which is why killAll() can use
    // process without a null check. The pointer returned is to the object itself, so starting
    // further clients does not disturb it.
    mClients.push_back(std::move(client));
    return mClients.back().get();
}

ClientProcess *ClientLauncher::startRemembered(const QString &name, const QString &password, QString *why,
                                               const std::function<bool(ClientProcess &)> &prepare, bool inMyFolders)
{
    // The keychain's answer comes to this object: it is gone, and the answer dropped, if
    // the wait gives up first.
    QObject context;
    // The password must be in the keychain before the client starts. why is written to on failure
    // and so must not be null.
    if (!saveSecretInKeychain(name, password, &context, why)) {
        why->prepend(QStringLiteral("the keyring did not keep the password: "));
        return nullptr;
    }
    ClientProcess *client = start(name, QStringList{QStringLiteral("-system:startup")}, prepare, inMyFolders);
    if (!client)
        *why = name + QStringLiteral(" did not start");
    return client;
}

void ClientLauncher::killAll()
{
    for (auto &client : mClients) {
        if (client->process->state() != QProcess::NotRunning) {
            client->process->kill();
            // kill() only asks for the end; waiting makes sure the process is gone before clear()
            // destroys its QProcess.
            client->process->waitForFinished(TestWait::ceiling());
        }
    }
    mClients.clear();
}

QString ClientLauncher::keyringMissing()
{
    // Being set is what counts: even an empty value yields a non-empty reason.
    if (!qEnvironmentVariableIsSet("TL_KEYRING_MISSING"))
        return QString();
    return QStringLiteral("no keyring for the saved passwords: ") + qEnvironmentVariable("TL_KEYRING_MISSING");
}

QByteArray ClientLauncher::logs()
{
    QByteArray text;
    for (auto &client : mClients)
        text += "\n--- " + client->name.toUtf8() + ":\n" + client->readLog();
    return text + "\n--- server:\n" + mServer.log();
}

quint16 ClientLauncher::freePort()
{
    return freeListenPort();
}

QByteArray ClientLauncher::adminAnswer(quint16 port, const QByteArray &line)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    // Nothing listening refuses at once; a busy client answers late, not never.
    if (!socket.waitForConnected(TestWait::ceiling()))
        return QByteArray();
    // The length is given because a QByteArray built from the bare literal would stop at the first
    // zero byte. "LISTENING" is sent as 12 bytes: two zeros, nine letters and the newline.
    socket.write(QByteArray("\x00\x00", 2) + line + '\n');
    QByteArray answer;
    QDeadlineTimer deadline(TestWait::ceiling());
    // Waits for at least two bytes, as the first read may bring just one. The deadline can run out
    // between the check and the call, so the timeout is held at 1 ms or more.
    while (answer.size() < 2 && !deadline.hasExpired()
           && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    // Picks up what has arrived meanwhile without waiting for the end of the answer, so a long one
    // may come back in part.
    answer += socket.readAll();
    return answer;
}
