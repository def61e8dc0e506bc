#pragma once
#include "srvrequest.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SrvPassGuard;
class SrvSignInGuard;
class SrvStore;
struct TSrvSession;

// What the operator of the stand-in gives on its command line.
struct SrvOptions
{
    // Address of the relay that signed-in users keep their tunnel to; empty: none.
    QString relay;
    // The newest client version the server announces; empty: none.
    QString latestVersion;
    // Told when a user's session was replaced or ended, so that what hangs on the
    // session (the relay tunnel) goes with it.
    std::function<void(qint64 user)> sessionChanged;
    // Wrong passwords taken per account and per caller address.
    std::shared_ptr<SrvSignInGuard> signInGuard;
    // Invitation passes tried per sender and per target.
    std::shared_ptr<SrvPassGuard> passGuard;
    // Tells the client listening at ip:port through its admin channel that the user
    // "about" changed; the stand-in reaches loopback addresses only.
    std::function<void(const QString &ip, int port, qint64 about)> adminNotice;
};

// What the text of a held message starts with when it is the server's notice that an
// invitation was accepted.
inline constexpr const char *srvInvitationAcceptedMarker = "__INVITATIONACCEPTED__";

// Appends <tag>text</tag> (no text node when empty) to parent and gives it.
QDomElement srvChild(QDomDocument &doc, QDomElement parent, const QString &tag, const QString &text = QString());
// A day as the answers write dates: ISO, taken in UTC.
QString srvDay(qint64 seconds);

// What a command handler works with: the store, the request's parameters, and the
// answer document whose root "answer" already holds the "status" element.
struct SrvContext
{
    SrvStore &store;
    const SrvParams &params;
    QHostAddress peer;
    QDomDocument answer;
    const SrvOptions &options;

    // Appends <tag>text</tag> to the answer's root.
    QDomElement add(const QString &tag, const QString &text = QString());
};

// The server's commands by their lower-case name (the "<name>" of
// /commands/cmd_<name>.php). A handler returns the status text of its answer.
class SrvCommands
{
public:
    using Handler = std::function<QString(SrvContext &)>;

    SrvCommands();

    void add(const QString &name, Handler handler);
    bool contains(const QString &name) const { return mHandlers.contains(name); }
    // Runs the command and gives the whole answer document as bytes.
    QByteArray run(const QString &name, SrvStore &store, const SrvParams &params, const QHostAddress &peer) const;

    // An answer that holds only a status.
    static QByteArray statusAnswer(const QString &status);

    SrvOptions &options() { return mOptions; }

private:
    QHash<QString, Handler> mHandlers;
    SrvOptions mOptions;
};

// Each family of commands registers itself here; SrvCommands' constructor calls them all.
void registerAccountCommands(SrvCommands &commands);
void registerObjectCommands(SrvCommands &commands);
void registerContactCommands(SrvCommands &commands);
void registerInvitationCommands(SrvCommands &commands);
void registerGroupCommands(SrvCommands &commands);

// Elements and checks the families share (srvobjectcommands.cpp): the element that tells
// me about one user by its relation to me, a group of mine (or a quorl I belong to) or
// "groupnotfound", and the session of the request's sid.
void srvAddRelatedUser(SrvContext &c, QDomElement parent, qint64 me, qint64 id);
void srvAddGroupOf(SrvContext &c, QDomElement parent, qint64 me, qint64 id);
bool srvSignedIn(SrvContext &c, TSrvSession *session);
// More objects than a client ever asks for in one request.
constexpr int srvMaxObjectsPerRequest = 64;
// (srvcontactcommands.cpp) An "objecterror" for one object, and the notice through the
// admin channel to the other user's client, while that user is signed in.
void srvObjectError(SrvContext &c, const QString &type, qint64 id, const QString &error);
void srvTellUser(SrvContext &c, qint64 user, qint64 about);
void registerAccountMailCommands(SrvCommands &commands);
void registerAvatarCommands(SrvCommands &commands);
// (srvdetailscommands.cpp) "changedetails", and the answer keys of the taste bits: set 0
// hobbies, 1 musics, 2 movies, bit n at index n.
void registerDetailsCommands(SrvCommands &commands);
const QStringList &srvTasteKeys(int set);
void registerChatCommands(SrvCommands &commands);
// (srvchatcommands.cpp) The chat messages held for me with an id above afterId, oldest
// first, as "chatmessage" elements, as many as one answer carries.
void srvAddHeldChatMessages(SrvContext &c, QDomElement parent, qint64 me, qint64 afterId = 0);
