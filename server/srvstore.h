#pragma once
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// One account of the stand-in server.
struct TSrvUser
{
    qint64 id = 0;
    QString name;
    QString email;
    QString peerKey;
    bool suspended = false;
    bool emailValidated = true;
};

// The server's data in one SQLite file inside its data folder: accounts with salted,
// stretched password hashes, per-user peer keys, contacts, invitations and groups.
// Every value from outside reaches SQL only as a bound parameter.
class SrvStore
{
public:
    enum class EResult { Ok, NotFound, AlreadyExists, Invalid, Failed };

    SrvStore();
    ~SrvStore();
    SrvStore(const SrvStore &) = delete;
    SrvStore &operator=(const SrvStore &) = delete;

    // Opens (and makes or updates) the store in the folder; false with a reason on failure.
    bool open(const QString &dataDir, QString *error);
    bool isOpen() const;

    EResult addUser(const QString &name, const QString &password, const QString &email, qint64 *id = nullptr);
    EResult befriend(const QString &name1, const QString &name2);
    EResult invite(qint64 from, qint64 to, const QString &message);

    bool userById(qint64 id, TSrvUser *user) const;
    bool userByName(const QString &name, TSrvUser *user) const;
    QList<qint64> contactsOf(qint64 id) const;
    QList<qint64> invitationsTo(qint64 id) const;

    // Password checks: the plain password (sign-in) or its MD5 digest in lower-case hex.
    bool checkPassword(qint64 id, const QString &password) const;
    bool checkPasswordDigest(qint64 id, const QString &md5Hex) const;
    bool setPassword(qint64 id, const QString &password);

    static bool isValidName(const QString &name);
    static bool isValidPassword(const QString &password);
    static QString md5Hex(const QString &password);

private:
    bool migrate(QString *error);
    bool storeHash(qint64 id, const QString &md5Hex);

    QString mConnection;
};
