/*
 * Seeds the store of a data folder with one command, or serves that folder over HTTP or HTTPS,
 * with a relay beside it when asked. Both ways start in main, which opens the store first;
 * positional arguments go to seed, whose result is the exit code. Without them main checks the
 * addresses and TLS files, starts the HTTP server, then the relay, and enters the event loop. The
 * server and the relay's checks work on the same store, and a session change in the server makes
 * the relay recheck that user.
 */
#include "srvavatars.h"
#include "srvhttpserver.h"
#include "srvrelay.h"
#include "srvstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Returns the code it is given, so that a caller can report and leave in one statement. The
// default 2 goes with a wrong command line or a failed start; the seeding functions pass 1 when a
// command they recognise cannot be carried out. Errors go to stderr, which leaves stdout to the
// results that scripts read.
int fail(const QString &text, int code = 2)
{
    QTextStream(stderr) << "tessaloom-server: " << text << Qt::endl;
    return code;
}

// A user's picture from a PNG, JPEG or GIF file, checked as an upload is; the thumbnail
// is kept only when the picture is one itself (81 x 81 PNG), as the stand-in decodes nothing.
int seedAvatar(SrvStore &store, const QString &name, const QString &path)
{
    // Filled by userByName; below, the avatar is stored under its id, not under the name typed.
    TSrvUser user;
    if (!store.userByName(name, &user))
        return fail(QStringLiteral("no such user"), 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path), 1);
    // One byte more than the limit is enough for checkPicture to see that the file is too large,
    // and a huge file is never loaded whole.
    const QByteArray data = file.read(SrvAvatars::maxDataBytes + 1);
    // The format found in the bytes is passed back as the claimed one, so the two cannot disagree
    // here as they can in an upload. Unknown content gives an empty format, which checkPicture
    // refuses.
    const QString format = SrvAvatars::contentFormat(data);
    const QString verdict = SrvAvatars::checkPicture(format, data);
    if (verdict != QLatin1String("OK"))
        return fail(QStringLiteral("not an avatar (%1): a PNG, JPEG or GIF of at most %2 bytes")
                        .arg(verdict)
                        .arg(SrvAvatars::maxDataBytes),
                    1);
    int width = 0, height = 0;
    // A second call for the sides, which checkPicture measures but does not hand back.
    SrvAvatars::contentFormat(data, &width, &height);
    const bool thumbnail =
        format == QLatin1String("png") && width == SrvAvatars::thumbnailSide && height == SrvAvatars::thumbnailSide;
    qint32 version = 0;
    // An empty thumbnail stands for none: an 81 x 81 GIF, for example, is stored without one,
    // since only a PNG counts.
    if (store.setAvatar(QStringLiteral("USER"), user.id, format, data, thumbnail ? data : QByteArray(), &version)
        != SrvStore::EResult::Ok)
        return fail(QStringLiteral("the store refused the avatar"), 1);
    QTextStream(stdout) << "avatar of " << name << " version " << version << Qt::endl;
    return 0;
}

// "addquorl LEADER NAME [MEMBER[:STATE]...]", "ban NAME BLOCKED", "exdirectory NAME yes|no",
// "contactslimit NAME N";
// -1 for any other command.
int seedContacts(SrvStore &store, const QStringList &args)
{
    // value() gives an empty string when there are no arguments, where at() would assert; the at()
    // calls below are each reached only after a check of the size.
    const QString command = args.value(0);
    if (command == QLatin1String("addquorl") && args.size() >= 3) {
        TSrvUser leader;
        if (!store.userByName(args.at(1), &leader))
            return fail(QStringLiteral("no such user"), 1);
        // Set by addQuorl; the members are joined by this id, as the name alone is not used again
        // except in the output.
        qint64 id = 0;
        if (store.addQuorl(leader.id, args.at(2), &id) != SrvStore::EResult::Ok)
            return fail(QStringLiteral("cannot make the quorl"), 1);
        for (const QString &entry : args.mid(3)) {
            // The part before the first colon is the name, the rest the state in any case:
            // "bob:invited" gives bob and INVITED, plain "bob" gives bob and ACCEPTED. "bob:" has
            // an empty state, which the list below refuses.
            const QString name = entry.section(u':', 0, 0);
            const QString state = entry.contains(u':') ? entry.section(u':', 1).toUpper() : QStringLiteral("ACCEPTED");
            TSrvUser member;
            // The order matters: joinQuorl stands last in the condition, so it runs only for a
            // user that exists and a state that is one of the three.
            if (!store.userByName(name, &member)
                || !QStringList{QStringLiteral("ACCEPTED"), QStringLiteral("INVITED"), QStringLiteral("REFUSED")}
                        .contains(state)
                || !store.joinQuorl(id, member.id, state))
                return fail(QStringLiteral("cannot put %1 in the quorl").arg(entry), 1);
        }
        QTextStream(stdout) << "quorl " << args.at(2) << " id " << id << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("ban") && args.size() == 3) {
        TSrvUser user, banned;
        if (!store.userByName(args.at(1), &user) || !store.userByName(args.at(2), &banned))
            return fail(QStringLiteral("no such user"), 1);
        // Blocking also ends what links the two: the contact and the invitations in both
        // directions. There may be none of these, so their results are not looked at and only
        // ban() decides the exit code.
        store.removeContact(user.id, banned.id);
        store.withdrawInvitation(user.id, banned.id);
        store.withdrawInvitation(banned.id, user.id);
        return store.ban(user.id, banned.id) ? 0 : fail(QStringLiteral("cannot block"), 1);
    }
    if (command == QLatin1String("contactslimit") && args.size() == 3) {
        TSrvUser user;
        bool ok = false;
        // toInt gives 0 for text that is no number, and 0 means no limit here; without the ok flag
        // a typing mistake would lift the limit.
        const int limit = args.at(2).toInt(&ok);
        if (!ok || limit < 0)
            return fail(QStringLiteral("the limit is a number, 0 for none"), 1);
        if (!store.userByName(args.at(1), &user))
            return fail(QStringLiteral("no such user"), 1);
        return store.setContactsLimit(user.id, limit) ? 0 : fail(QStringLiteral("cannot set"), 1);
    }
    if (command == QLatin1String("grouppass") && args.size() == 4) {
        // The invitation pass of a group of the owner's, by its name.
        TSrvUser owner;
        if (!store.userByName(args.at(1), &owner))
            return fail(QStringLiteral("no such user"), 1);
        // Counted in UTF-16 units, as QString does, not in bytes.
        if (args.at(3).size() > 16)
            return fail(QStringLiteral("a pass has at most 16 characters"), 1);
        // The loop variable is a copy on purpose: the password is changed in it and the whole
        // record goes back through updateGroup, so the other fields return as they were read. The
        // first group of that name is the one changed.
        for (TSrvGroup group : store.groupsOf(owner.id)) {
            if (group.name != args.at(2))
                continue;
            group.password = args.at(3);
            return store.updateGroup(group) ? 0 : fail(QStringLiteral("cannot set"), 1);
        }
        return fail(QStringLiteral("%1 has no group %2").arg(args.at(1), args.at(2)), 1);
    }
    if (command == QLatin1String("exdirectory") && args.size() == 3
        && (args.at(2) == QLatin1String("yes") || args.at(2) == QLatin1String("no"))) {
        TSrvUser user;
        if (!store.userByName(args.at(1), &user))
            return fail(QStringLiteral("no such user"), 1);
        return store.setExDirectory(user.id, args.at(2) == QLatin1String("yes"))
            ? 0
            : fail(QStringLiteral("cannot set"), 1);
    }
    // Reached by a known command too, when its arguments are too few or too many, or when a yes or
    // no is spelt otherwise, such as "YES".
    return -1;
}

// Runs one command and returns the exit code of the program. Each branch tests the name together
// with the number of arguments, so a command with the wrong number matches nothing and ends at the
// last line as unknown, with code 2.
int seed(SrvStore &store, const QStringList &args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("adduser") && args.size() == 4) {
        qint64 id = 0;
        // The id is printed so that a script can use it afterwards; the cases tell a taken name
        // from a malformed one, since the remedy differs.
        switch (store.addUser(args.at(1), args.at(2), args.at(3), &id)) {
        case SrvStore::EResult::Ok: QTextStream(stdout) << "added " << args.at(1) << " id " << id << Qt::endl; return 0;
        case SrvStore::EResult::AlreadyExists: return fail(QStringLiteral("the name %1 is taken").arg(args.at(1)), 1);
        case SrvStore::EResult::Invalid:
            return fail(QStringLiteral("a name of letters, digits, '.', '-', '_'; a password of 6 to 16 of "
                                       "letters, digits, '.', '*', '-', '_'; an e-mail address"),
                        1);
        default: return fail(QStringLiteral("the store refused the user"), 1);
        }
    }
    if (command == QLatin1String("befriend") && args.size() == 3) {
        switch (store.befriend(args.at(1), args.at(2))) {
        case SrvStore::EResult::Ok:
            QTextStream(stdout) << "befriended " << args.at(1) << " and " << args.at(2) << Qt::endl;
            return 0;
        case SrvStore::EResult::NotFound: return fail(QStringLiteral("no such user"), 1);
        default: return fail(QStringLiteral("cannot make these two contacts"), 1);
        }
    }
    if (command == QLatin1String("invite") && args.size() == 4) {
        TSrvUser from, to;
        if (!store.userByName(args.at(1), &from) || !store.userByName(args.at(2), &to))
            return fail(QStringLiteral("no such user"), 1);
        // Two users who are contacts already are refused before invite() is called, so no
        // invitation is queued between them.
        if (store.isContact(from.id, to.id) || store.invite(from.id, to.id, args.at(3)) != SrvStore::EResult::Ok)
            return fail(QStringLiteral("cannot invite"), 1);
        QTextStream(stdout) << args.at(1) << " invited " << args.at(2) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("addgroup") && args.size() >= 3) {
        TSrvUser owner;
        if (!store.userByName(args.at(1), &owner))
            return fail(QStringLiteral("no such user"), 1);
        // Every member is checked first, so that a refusal leaves no group behind.
        QList<qint64> members;
        // Ids are gathered here and used after the group is made. With no names given the list
        // stays empty and the group is made without members.
        for (const QString &name : args.mid(3)) {
            TSrvUser member;
            if (!store.userByName(name, &member) || !store.isContact(owner.id, member.id))
                return fail(QStringLiteral("%1 is not a contact of %2").arg(name, args.at(1)), 1);
            members << member.id;
        }
        qint64 id = 0;
        if (store.addGroup(owner.id, args.at(2), &id) != SrvStore::EResult::Ok)
            return fail(QStringLiteral("cannot make the group"), 1);
        for (qint64 member : members) {
            if (store.addToGroup(id, member) != SrvStore::EResult::Ok)
                return fail(QStringLiteral("cannot fill the group"), 1);
        }
        QTextStream(stdout) << "group " << args.at(2) << " id " << id << Qt::endl;
        return 0;
    }
    if ((command == QLatin1String("emailvalidated") || command == QLatin1String("suspend")) && args.size() == 3
        && (args.at(2) == QLatin1String("yes") || args.at(2) == QLatin1String("no"))) {
        const bool yes = args.at(2) == QLatin1String("yes");
        // Both setters take the name itself and report failure with false, so this branch looks up
        // no user first.
        const bool done = command == QLatin1String("suspend") ? store.setSuspended(args.at(1), yes)
                                                              : store.setEmailValidated(args.at(1), yes);
        return done ? 0 : fail(QStringLiteral("no such user"), 1);
    }
    if (command == QLatin1String("outbox") && args.size() == 1) {
        // The mails the server would have sent, oldest first: one line each.
        QTextStream out(stdout);
        for (const TSrvMail &mail : store.outbox()) {
            // Made anew for each mail: if the lookup fails, the name prints empty instead of
            // repeating the user of the mail before.
            TSrvUser user;
            store.userById(mail.user, &user);
            out << mail.kind << ' ' << mail.recipient << ' ' << user.name << ": " << mail.text << Qt::endl;
        }
        return 0;
    }
    // A result of 0 or more means that seedContacts knew the command, including when it failed and
    // returned 1; only -1 lets the search go on. Testing for 0 alone would report its failures a
    // second time as an unknown command.
    if (const int handled = seedContacts(store, args); handled >= 0)
        return handled;
    if (command == QLatin1String("setavatar") && args.size() == 3)
        return seedAvatar(store, args.at(1), args.at(2));
    return fail(QStringLiteral("unknown seeding command; see --help"));
}

// Fills *tls only when both files are read and parsed; on false it is left as it was and *error
// says why. The certificate file may hold a whole chain. The key is read as RSA without a
// passphrase, so a key of another kind, or an encrypted one, comes out null and is refused.
bool readTls(const QString &certFile, const QString &keyFile, QSslConfiguration *tls, QString *error)
{
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or key file");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    const QSslKey privateKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || privateKey.isNull()) {
        *error = QStringLiteral("the certificate or key is not a PEM RSA one");
        return false;
    }
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setLocalCertificateChain(chain);
    tls->setPrivateKey(privateKey);
    // Clients are not asked for a certificate of their own.
    tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}

// "ADDRESS:PORT" with an IP address (IPv6 in brackets); false when it is not one.
bool parseEndpoint(const QString &text, QHostAddress *address, quint16 *port)
{
    // The last colon parts the port from the address, as an IPv6 address has colons itself:
    // "[::1]:8080" gives the port 8080 and, once the brackets are off, the host ::1.
    const qsizetype colon = text.lastIndexOf(u':');
    bool portOk = false;
    const uint value = text.mid(colon + 1).toUInt(&portOk);
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    *address = QHostAddress(host);
    *port = quint16(value);
    // The outputs are written before this verdict, so they mean something only when it is true.
    // The range is tested on the wide value, since 70000 cut to 16 bits would pass as 4464. A
    // missing colon gives -1 and an empty host 0, both refused; a host name such as "localhost"
    // gives a null address, as nothing is looked up.
    return colon > 0 && portOk && value <= 0xFFFF && !address->isNull();
}

// The reverse of parseEndpoint for the address part: IPv6 gets its brackets back, so that the port
// can be added after a colon.
QString shownAddress(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']' : address.toString();
}

} // namespace

int main(int argc, char *argv[])
{
    // A server without windows: Qt's own event loop wakes up with fewer system calls per
    // request than GLib's, about a fifth of the server's time per cheap request.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Qt picks its event dispatcher while this object is made, so QT_NO_GLIB has to be set by now.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaloom-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in central server for TessaLoom tests and local demos."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Serve on ADDRESS:PORT (port 0 picks one)."),
                                          QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("PEM certificate chain: serve HTTPS."), QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption relayOption(
        QStringLiteral("relay"),
        QStringLiteral("Also run the relay (tunnel server) on ADDRESS:PORT (port 0 picks one);"
                       " signed-in users are given ADDRESS (an IPv4 literal)."),
        QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption latestOption(QStringLiteral("latest-version"),
                                          QStringLiteral("Newest client version to announce."),
                                          QStringLiteral("VERSION"));
    parser.addOptions({dataOption, listenOption, certOption, keyOption, relayOption, latestOption});
    // This text serves only the help output; the commands themselves are matched in seed and
    // seedContacts, and a new one has to be added in both places.
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("adduser NAME PASSWORD EMAIL | befriend NAME1 NAME2 | invite FROM TO MESSAGE"
                       " | addgroup OWNER NAME [CONTACT...] | emailvalidated NAME yes|no"
                       " | suspend NAME yes|no | outbox | addquorl LEADER NAME [MEMBER[:STATE]...]"
                       " | ban NAME BLOCKED | exdirectory NAME yes|no | contactslimit NAME N"
                       " | grouppass OWNER GROUP PASS"
                       " | setavatar NAME FILE"));
    // Handles --help and unknown options by ending the program here, before the data folder is
    // touched.
    parser.process(app);

    if (!parser.isSet(dataOption))
        return fail(QStringLiteral("--data DIR is required"));
    // Declared before the server and the relay, so it is destroyed after them; the relay's checks
    // below hold a reference to it.
    SrvStore store;
    QString error;
    if (!store.open(parser.value(dataOption), &error))
        return fail(error);

    // A command takes precedence: with one present, --listen and the other serving options are
    // ignored and no event loop starts.
    if (!parser.positionalArguments().isEmpty())
        return seed(store, parser.positionalArguments());
    if (!parser.isSet(listenOption))
        return fail(QStringLiteral("nothing to do: give a seeding command or --listen"));

    QHostAddress address;
    quint16 port = 0;
    if (!parseEndpoint(parser.value(listenOption), &address, &port))
        return fail(QStringLiteral("--listen wants an IP address and a port, e.g. 127.0.0.1:0"));
    QHostAddress relayAddress;
    quint16 relayPort = 0;
    // Checked before any socket is opened, so a mistyped relay address stops the program before it
    // serves anything.
    if (parser.isSet(relayOption) && !parseEndpoint(parser.value(relayOption), &relayAddress, &relayPort))
        return fail(QStringLiteral("--relay wants an IP address and a port, e.g. 127.0.0.1:0"));

    // Made only for HTTPS: a TLS configuration loads the TLS backend.
    std::optional<QSslConfiguration> tls;
    // Unequal means that exactly one of the two was given.
    if (parser.isSet(certOption) != parser.isSet(keyOption))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(certOption)) {
        tls.emplace();
        if (!readTls(parser.value(certOption), parser.value(keyOption), &*tls, &error))
            return fail(error);
    }

    SrvHttpServer server(store);
    if (parser.isSet(relayOption)) {
        if (relayAddress.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("--relay wants an IPv4 address literal"));
        // Only the address goes into the options, written back in Qt's own form.
        server.commands().options().relay = relayAddress.toString();
    }
    // Empty when the option is not given, as it has no default value.
    server.commands().options().latestVersion = parser.value(latestOption);
    // The null pointer stands for plain HTTP. The relay's callbacks are set after this call but
    // before app.exec().
    if (!server.listen(address, quint16(port), tls ? &*tls : nullptr))
        return fail(server.errorString());
    // Made in every case, but without --relay it gets no checks and does not listen.
    SrvRelay relay;
    if (parser.isSet(relayOption)) {
        // A tunnel is taken only from a signed-in user with its own session; channels only
        // between contacts.
        relay.setHelloCheck(
            [&store](qint32 id, const QByteArray &sid) { return store.isSignedInAs(id, QString::fromLatin1(sid)); });
        relay.setChannelCheck([&store](qint32 from, qint32 to) { return store.contactsOf(from).contains(to); });
        // A later sign-in or a sign-out ends the tunnel of the session before; queued, so
        // that a command never runs the relay's code inside its own.
        server.commands().options().sessionChanged = [&relay](qint64 user) {
            // The relay is the context object of the call, so Qt drops a call still waiting when
            // the relay is destroyed. The user id is captured by value, because the lambda runs
            // after this callback has returned.
            QMetaObject::invokeMethod(
                &relay, [&relay, user] { relay.recheck(qint32(user)); }, Qt::QueuedConnection);
        };
        if (!relay.listen(relayAddress, relayPort))
            return fail(relay.errorString());
        // Prints the port really bound, which differs from the one asked for when that was 0. This
        // line comes before the "listening" one, so a launcher that waits for that one has already
        // been sent the relay's port.
        QTextStream(stdout) << "relaying " << shownAddress(relayAddress) << ':' << relay.port() << Qt::endl;
    }
    const QString scheme = parser.isSet(certOption) ? QStringLiteral("https") : QStringLiteral("http");
    // Launchers read this line to learn the port.
    QTextStream(stdout) << "listening " << scheme << "://" << shownAddress(address) << ':' << server.port() << Qt::endl;
    return app.exec();
}
