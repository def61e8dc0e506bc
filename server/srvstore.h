#pragma once
#include <QMap>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

// One account of the stand-in server.
struct TSrvUser
{
    qint64 id = 0;
    QString name;
    QString email;
    QString peerKey;
    bool suspended = false;
    bool emailValidated = true;
    qint64 created = 0; // seconds since the epoch
    QString version;    // the client version of the last sign-in, empty before the first
};

// What a user tells about himself ("ChangeDetails"); the taste masks have bit n for the
// n-th key of their list, the notifications map an event to its "|"-joined ways.
struct TSrvDetails
{
    QString fullname;
    QString gender;    // "M", "F" or empty
    QString birthdate; // yyyy-MM-dd or empty
    QString country;
    QString description;
    QString frequency = QStringLiteral("UNKNOWN");
    bool showInNews = false;
    quint64 hobbies = 0;
    quint64 musics = 0;
    quint64 movies = 0;
    QMap<QString, QString> notifications;
};

// A signed-in client: who, and where it can be reached.
struct TSrvSession
{
    QString sid;
    qint64 user = 0;
    QString publicIp;  // as the server saw the client
    QString privateIp; // as the client said
    int port = 0;
};

// A chat message held for its recipient.
struct TSrvChatMessage
{
    qint64 id = 0;
    qint64 sender = 0;
    qint64 created = 0; // seconds since the epoch, UTC
    QString text;
    QString html;
};

// A group of one user's contacts.
struct TSrvGroup
{
    qint64 id = 0;
    qint64 owner = 0;
    QString name;
    QString password;
    QString type;
    // Quorls only: what the leader tells about it, and whether it is private (listed by
    // the search only under its exact name).
    QString description;
    QString tags;
    bool exDirectory = false;
};

// An invitation from one user to another, not yet answered.
struct TSrvInvitation
{
    qint64 sender = 0;
    qint64 recipient = 0;
    QString message;
    qint64 created = 0;
    // The sender's group (a category or a quorl) the recipient joins on accepting; 0: none.
    qint64 group = 0;
};

// An account made by its user (the "CreateUser" command): the rules of the client's form.
struct TSrvNewUser
{
    QString name;
    QString password;
    QString email;
    bool mailing = false; // wants the product's news
    QString community;    // where the client came from, as its settings say
};

// A mail the server would send; it sends none, it keeps them in its outbox.
struct TSrvMail
{
    qint64 user = 0;
    QString recipient;
    QString kind; // "validation" or "password-reset"
    QString text;
    qint64 created = 0; // seconds since the epoch
};

// The picture of a user or group: its version counts the uploads, 0 before the first.
struct TSrvAvatar
{
    qint32 version = 0;
    QString format;
    QByteArray data;
    QByteArray thumbnail;
};

// What a password check stretches: the MD5 digest in lower-case hex, the account's salt
// and its iteration count (PBKDF2 with HMAC-SHA-256, 32 bytes). A fresh one is a new
// password's, with a salt drawn for it.
struct TSrvKeyDerivation
{
    QByteArray secret;
    QByteArray salt;
    int iterations = 0;
    bool fresh = false;
    bool operator==(const TSrvKeyDerivation &o) const
    {
        return iterations == o.iterations && fresh == o.fresh && secret == o.secret && salt == o.salt;
    }
};
using TSrvDerivedKeys = QList<QPair<TSrvKeyDerivation, QByteArray>>;

// The server's data in one SQLite file inside its data folder: accounts with salted,
// stretched password hashes, per-user peer keys, contacts, invitations and groups.
// Every value from outside reaches SQL only as a bound parameter.
class SrvStore
{
public:
    enum class EResult {
        Ok,
        NotFound,
        AlreadyExists,
        Invalid,
        Failed
    };

    SrvStore();
    ~SrvStore();
    SrvStore(const SrvStore &) = delete;
    SrvStore &operator=(const SrvStore &) = delete;

    // Opens (and makes or updates) the store in the folder; false with a reason on failure.
    bool open(const QString &dataDir, QString *error);
    bool isOpen() const;

    EResult addUser(const QString &name, const QString &password, const QString &email, qint64 *id = nullptr);
    EResult befriend(const QString &name1, const QString &name2);
    // Both users become contacts; any invitation between them goes.
    EResult makeContacts(qint64 a, qint64 b);
    EResult invite(qint64 from, qint64 to, const QString &message, qint64 group = 0);

    bool userById(qint64 id, TSrvUser *user) const;
    bool userByName(const QString &name, TSrvUser *user) const;
    // Keeps the client version a sign-in announced; only a version text ("3.01.006", "2.5")
    // is taken.
    bool setClientVersion(qint64 user, const QString &version);
    QList<qint64> contactsOf(qint64 id) const;
    bool isContact(qint64 user, qint64 contact) const;
    QList<qint64> invitationsTo(qint64 id) const;
    QList<qint64> invitationsFrom(qint64 id) const;
    bool invitation(qint64 sender, qint64 recipient, TSrvInvitation *invitation) const;

    // Groups belong to their owner; members must be the owner's contacts.
    EResult addGroup(qint64 owner, const QString &name, qint64 *id = nullptr);
    EResult addToGroup(qint64 group, qint64 member);
    QList<TSrvGroup> groupsOf(qint64 owner) const;
    bool groupById(qint64 id, TSrvGroup *group) const;
    // The owner's groups that hold the member.
    QList<qint64> groupsWith(qint64 owner, qint64 member) const;

    // Contacts undone, blocked users, withdrawn invitations, renamed and deleted groups,
    // my surnames and notes for others, status texts, quorl members, searches
    // (srvstorecontacts.cpp).
    bool removeContact(qint64 a, qint64 b);
    bool ban(qint64 user, qint64 banned);
    bool unban(qint64 user, qint64 banned);
    bool isBanned(qint64 user, qint64 banned) const;
    QList<qint64> bannedBy(qint64 user) const;
    bool withdrawInvitation(qint64 sender, qint64 recipient);
    // The group a waiting invitation is for (0: none).
    bool setInvitationGroup(qint64 sender, qint64 recipient, qint64 group);
    bool deleteGroup(qint64 id);
    bool renameGroup(qint64 id, const QString &name);
    bool removeFromGroup(qint64 group, qint64 member);
    bool setSurname(qint64 owner, qint64 user, const QString &surname);
    bool setComments(qint64 owner, qint64 user, const QString &comments);
    // My surname and notes for a user; empty when I gave none.
    QString surname(qint64 owner, qint64 user) const;
    QString comments(qint64 owner, qint64 user) const;
    bool setStatusText(qint64 user, const QString &text);
    QString statusText(qint64 user) const;
    // The most contacts a user may have; 0 (the default) for no limit.
    bool setContactsLimit(qint64 user, int limit);
    int contactsLimit(qint64 user) const;
    TSrvDetails details(qint64 user) const;
    bool setDetails(qint64 user, const TSrvDetails &details);
    // The day of the user's last sign-in (yyyy-MM-dd); empty before the first.
    bool setLastConnection(qint64 user, const QString &day);
    QString lastConnection(qint64 user) const;
    bool setExDirectory(qint64 user, bool exDirectory);
    bool isExDirectory(qint64 user) const;
    // Quorls are groups of the type "QUORL" owned by their leader; the other members
    // have a state: "ACCEPTED", "INVITED" or "REFUSED".
    EResult addQuorl(qint64 leader, const QString &name, qint64 *id = nullptr);
    bool joinQuorl(qint64 quorl, qint64 user, const QString &state, const QString &message = QString());
    bool leaveQuorl(qint64 quorl, qint64 user);
    // The quorls a user belongs to without leading them, with the user's state.
    QList<QPair<qint64, QString>> quorlsJoined(qint64 user) const;
    int quorlMemberCount(qint64 quorl) const;
    // Users whose name holds the text (like) or equals it, without letter case, from the
    // offset, at most limit of them, by id; ex-directory users only by their exact name.
    QList<qint64> searchUsers(const QString &text, bool like, int offset, int limit) const;
    // Quorls whose name holds the text, from the offset, at most limit of them, by id.
    QList<qint64> searchQuorls(const QString &text, int offset, int limit) const;

    // Groups and quorls made and changed by their owner, the invitation pass of a user's
    // default group (which has no row of its own), and quorls by name (srvstoregroups.cpp).
    EResult createGroup(const TSrvGroup &group, qint64 *id = nullptr);
    bool updateGroup(const TSrvGroup &group);
    int quorlsLedBy(qint64 leader) const;
    bool quorlByName(const QString &name, TSrvGroup *group) const;
    QString defaultGroupPassword(qint64 user) const;
    bool setDefaultGroupPassword(qint64 user, const QString &password);
    // The user's membership state in the quorl, empty when none.
    QString quorlState(qint64 quorl, qint64 user) const;
    // What the user wrote when asking to join the quorl.
    QString quorlJoinMessage(qint64 quorl, qint64 user) const;
    // Users waiting for the leader's answer to join one of his quorls, by id.
    QList<qint64> joinRequestsTo(qint64 leader) const;
    // The leader's quorls the user asks to join, by id.
    QList<qint64> quorlsRequested(qint64 leader, qint64 user) const;
    // The quorls both users are in, as leader or accepted member, by id.
    QList<qint64> quorlsShared(qint64 a, qint64 b) const;

    // Avatars by kind ("USER", "GROUP") and id. Setting one raises its version by one.
    bool avatarOf(const QString &kind, qint64 id, TSrvAvatar *avatar) const;
    qint32 avatarVersion(const QString &kind, qint64 id) const;
    EResult setAvatar(const QString &kind, qint64 id, const QString &format, const QByteArray &data,
                      const QByteArray &thumbnail, qint32 *version = nullptr);

    // A sign-in replaces the user's earlier session; the sid is random.
    QString openSession(qint64 user, const QString &publicIp, const QString &privateIp, int port);
    bool sessionBySid(const QString &sid, TSrvSession *session) const;
    bool sessionOf(qint64 user, TSrvSession *session) const;
    bool closeSession(const QString &sid);
    // A relay takes a tunnel only from a user that is not suspended, with the sid of the
    // session that user holds now.
    bool isSignedInAs(qint64 user, const QString &sid) const;

    // Password checks: the plain password (sign-in) or its MD5 digest in lower-case hex.
    bool checkPassword(qint64 id, const QString &password) const;
    // Account states an operator sets by hand; false when there is no such user.
    bool setEmailValidated(const QString &name, bool validated);
    bool setSuspended(const QString &name, bool suspended);
    bool checkPasswordDigest(qint64 id, const QString &md5Hex) const;
    bool setPassword(qint64 id, const QString &password);

    // While deferring, a password check or a new password's hash whose key is not derived
    // yet fails and leaves the derivation to take; the caller derives it elsewhere, gives
    // the key (with those derived before for the same request) and asks again. A
    // handler's answer is thrown away after such a step, so a handler checks and hashes
    // its passwords before it changes anything, and counts no failure while one is pending.
    void setDeferDerivations(bool defer);
    std::optional<TSrvKeyDerivation> takePendingDerivation();
    bool isDerivationPending() const { return mPendingDerivation.has_value(); }
    // Holds for the next checks and hashes, until deferring is set again.
    void setDerivedKey(const TSrvKeyDerivation &derivation, const QByteArray &key);
    // Thread-safe: touches no member.
    static QByteArray derive(const TSrvKeyDerivation &derivation);

    // New accounts and their addresses (srvstoremail.cpp). A new account's address, and
    // every address changed later, waits for its validation.
    EResult createUser(const TSrvNewUser &user, qint64 *id = nullptr);
    bool newUserChoices(qint64 id, TSrvNewUser *choices) const;
    bool setEmail(qint64 id, const QString &email);
    // Chat messages held for offline recipients, oldest first.
    qint64 holdChatMessage(qint64 recipient, qint64 sender, const QString &text, const QString &html);
    // All held for the recipient, or only those from one sender.
    int heldCount(qint64 recipient, qint64 sender = 0) const;
    QList<TSrvChatMessage> heldFor(qint64 recipient, qint64 afterId = 0) const;
    // False when no such message was held for the recipient.
    bool dropHeld(qint64 recipient, qint64 id);

    bool queueMail(const TSrvMail &mail);
    QList<TSrvMail> outbox() const;
    int mailsSince(qint64 user, qint64 since) const;
    static bool isValidNewName(const QString &name);
    static bool isValidEmail(const QString &email);
    static constexpr int maxNameLength = 64;
    static constexpr int maxNewEmailLength = 64;
    static constexpr int maxCommunityLength = 64;

    static bool isValidName(const QString &name);
    static bool isValidPassword(const QString &password);
    static QString md5Hex(const QString &password);

private:
    bool migrate(QString *error);
    EResult insertUser(const QString &name, const QString &password, const QString &email, bool emailValidated,
                       bool mailing, const QString &community, qint64 *id);
    bool storeHash(qint64 id, const QString &md5Hex);
    // A new salt and the key stretched from the digest with it; while deferring, false
    // until that key was derived elsewhere.
    bool freshHash(const QString &md5Hex, QByteArray *salt, QByteArray *key);
    bool setFlag(const char *column, const QString &name, bool value);
    // Each statement is prepared once, on first use, and kept for the connection's life.
    QSqlQuery &statement(const QString &sql) const;

    QString mConnection;
    mutable std::unordered_map<QString, std::unique_ptr<QSqlQuery>> mStatements;
    bool mDeferDerivations = false;
    mutable std::optional<TSrvKeyDerivation> mPendingDerivation;
    TSrvDerivedKeys mDerived;
};
