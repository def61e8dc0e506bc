#include "srvhttpserver.h"
#include "srvstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString &text, int code = 2)
{
    QTextStream(stderr) << "tessaloom-server: " << text << Qt::endl;
    return code;
}

int seed(SrvStore &store, const QStringList &args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("adduser") && args.size() == 4) {
        qint64 id = 0;
        switch (store.addUser(args.at(1), args.at(2), args.at(3), &id)) {
        case SrvStore::EResult::Ok:
            QTextStream(stdout) << "added " << args.at(1) << " id " << id << Qt::endl;
            return 0;
        case SrvStore::EResult::AlreadyExists:
            return fail(QStringLiteral("the name %1 is taken").arg(args.at(1)), 1);
        case SrvStore::EResult::Invalid:
            return fail(QStringLiteral("a name of letters, digits, '.', '-', '_'; a password of 6 to 16 of "
                                       "letters, digits, '.', '*', '-', '_'; an e-mail address"), 1);
        default:
            return fail(QStringLiteral("the store refused the user"), 1);
        }
    }
    if (command == QLatin1String("befriend") && args.size() == 3) {
        switch (store.befriend(args.at(1), args.at(2))) {
        case SrvStore::EResult::Ok:
            QTextStream(stdout) << "befriended " << args.at(1) << " and " << args.at(2) << Qt::endl;
            return 0;
        case SrvStore::EResult::NotFound:
            return fail(QStringLiteral("no such user"), 1);
        default:
            return fail(QStringLiteral("cannot make these two contacts"), 1);
        }
    }
    if (command == QLatin1String("invite") && args.size() == 4) {
        TSrvUser from, to;
        if (!store.userByName(args.at(1), &from) || !store.userByName(args.at(2), &to))
            return fail(QStringLiteral("no such user"), 1);
        if (store.isContact(from.id, to.id) || store.invite(from.id, to.id, args.at(3)) != SrvStore::EResult::Ok)
            return fail(QStringLiteral("cannot invite"), 1);
        QTextStream(stdout) << args.at(1) << " invited " << args.at(2) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("addgroup") && args.size() >= 3) {
        TSrvUser owner;
        if (!store.userByName(args.at(1), &owner))
            return fail(QStringLiteral("no such user"), 1);
        QList<qint64> members;
        for (const QString &name : args.mid(3)) {
            TSrvUser member;
            if (!store.userByName(name, &member) || !store.isContact(owner.id, member.id))
                return fail(QStringLiteral("%1 is not a contact of %2").arg(name, args.at(1)), 1);
            members << member.id;
        }
        qint64 id = 0;
        if (store.addGroup(owner.id, args.at(2), &id) != SrvStore::EResult::Ok)
            return fail(QStringLiteral("cannot make the group"), 1);
        for (qint64 member : std::as_const(members)) {
            if (store.addToGroup(id, member) != SrvStore::EResult::Ok)
                return fail(QStringLiteral("the store refused a member"), 1);
        }
        QTextStream(stdout) << "group " << args.at(2) << " id " << id << Qt::endl;
        return 0;
    }
    return fail(QStringLiteral("unknown seeding command; see --help"));
}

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
    tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaloom-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in central server for TessaLoom tests and local demos."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Serve on ADDRESS:PORT (port 0 picks one)."),
                                          QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate chain: serve HTTPS."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                       QStringLiteral("FILE"));
    parser.addOptions({dataOption, listenOption, certOption, keyOption});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("adduser NAME PASSWORD EMAIL | befriend NAME1 NAME2 | invite FROM TO MESSAGE"
                                                " | addgroup OWNER NAME [CONTACT...]"));
    parser.process(app);

    if (!parser.isSet(dataOption))
        return fail(QStringLiteral("--data DIR is required"));
    SrvStore store;
    QString error;
    if (!store.open(parser.value(dataOption), &error))
        return fail(error);

    if (!parser.positionalArguments().isEmpty())
        return seed(store, parser.positionalArguments());
    if (!parser.isSet(listenOption))
        return fail(QStringLiteral("nothing to do: give a seeding command or --listen"));

    const QString listen = parser.value(listenOption);
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portOk = false;
    const uint port = listen.mid(colon + 1).toUInt(&portOk);
    QString host = listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host);
    if (colon <= 0 || !portOk || port > 0xFFFF || address.isNull())
        return fail(QStringLiteral("--listen wants an IP address and a port, e.g. 127.0.0.1:0"));

    QSslConfiguration tls;
    if (parser.isSet(certOption) != parser.isSet(keyOption))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(certOption) && !readTls(parser.value(certOption), parser.value(keyOption), &tls, &error))
        return fail(error);

    SrvHttpServer server(store);
    if (!server.listen(address, quint16(port), tls))
        return fail(server.errorString());
    const QString scheme = parser.isSet(certOption) ? QStringLiteral("https") : QStringLiteral("http");
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                               : address.toString();
    // Launchers read this line to learn the port.
    QTextStream(stdout) << "listening " << scheme << "://" << shown << ':' << server.port() << Qt::endl;
    return app.exec();
}
