#pragma once
#include <QDomDocument>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Starts the real stand-in server (tessaloom-server) on 127.0.0.1 with an ephemeral
// port and a temporary data folder, seeds it through its own command line, and gives
// the URL to point "Network/CommandServer" at.
class ServerLauncher
{
public:
    ServerLauncher();
    ~ServerLauncher();

    // Seeding runs the server's own commands against the data folder (server stopped
    // or running: SQLite serialises the writers).
    bool addUser(const QString &name, const QString &password, const QString &email);
    bool befriend(const QString &name1, const QString &name2);
    // A user with the address "<name>@example.org"; the id the server gave, 0 on failure.
    qint64 addUserId(const QString &name, const QString &password);
    // The id addUserId got for name; 0 when it added no such user.
    qint64 idOf(const QString &name) const { return mIds.value(name); }
    // Runs the program with these arguments after "--data DIR"; gives its exit code.
    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr);
    // The neighbourhood the server tests share, in this order of ids: alice (1) and bob (2)
    // are contacts; carol (3) invites alice with this message, alice invites dave (4); erin
    // (5) and frank (6) are alice's contacts, frank in no group; gina (7) is bob's contact
    // and a stranger to alice. Groups: alice's friendsGroup (1: bob, erin) and "Work" (2:
    // erin), gina's "Gina's" (3). nina (8) has not validated her address, otto (9) is
    // suspended.
    bool seedNeighbourhood(const QString &invitation, const QString &friendsGroup);

    // Options given to the serving program besides its data folder and address.
    void setServerOptions(const QStringList &options) { mOptions = options; }
    // Serves plain HTTP, or HTTPS with a PEM certificate chain and key.
    bool start(const QString &certFile = QString(), const QString &keyFile = QString());
    // Whether the next start also runs the relay on an ephemeral loopback port.
    void setRelay(bool on) { mWithRelay = on; }
    quint16 relayPort() const { return mRelayPort; }
    void stop();
    bool isRunning() const;

    QString url() const { return mUrl; }
    quint16 port() const { return mPort; }
    QString dataDir() const { return mDir.path(); }
    // What the server wrote on stderr so far (one line per request).
    QByteArray log();

    // The sign-in of a client that is only scripted, listening on 127.0.0.1 at port, sent
    // as the client's form sends it: the server's answer (empty when none came).
    QDomDocument signInByHand(const QString &name, const QString &password, quint16 port);
    // The key that a sign-in answer gives the one who signed in.
    static QString keyOf(const QDomDocument &answer);

private:
    QTemporaryDir mDir;
    std::unique_ptr<QProcess> mProcess;
    QString mUrl;
    quint16 mPort = 0;
    bool mWithRelay = false;
    quint16 mRelayPort = 0;
    QByteArray mLog;
    QStringList mOptions;
    QHash<QString, qint64> mIds;
};

// A throw-away certificate authority and a server certificate for 127.0.0.1 made with
// the openssl command in the folder; false when openssl failed.
struct TestCertificates
{
    QString caFile;
    QString certFile;
    QString keyFile;
    bool make(const QString &dir);
};

// Requests written byte by byte, for what a client's HTTP stack would hide or mend.
namespace RawHttp {
// One exchange with a server on 127.0.0.1: all it sent back before it closed or fell
// silent for 10 s; empty when nothing listens.
QByteArray exchange(quint16 port, const QByteArray &request);
// A POST of a form to the command page "cmd_<command>.php".
QByteArray post(const QByteArray &command, const QByteArray &body,
                const QByteArray &type = "application/x-www-form-urlencoded");
} // namespace RawHttp
