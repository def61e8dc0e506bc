#include "media/kmediaserver.h"

#include "core/kclock.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "media/kmediaserverclient.h"
#include "network/knetwork.h"
#include "network/listener/kcnxhttp.h"
#include "network/listener/knetworkserver.h"
#include "network/wire/ktcpsocket.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficitem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

namespace {

// 128 bits from the system's generator as 32 lower-case hexadecimal digits.
QString randomSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

} // namespace

KMediaServer::KMediaServer(KNetwork *network, QObject *parent)
    : QObject(parent)
    , mNetwork(network)
{
    mToken = randomSecret();
    if (mNetwork) {
        connect(mNetwork, &KNetwork::opened, this, &KMediaServer::writeRuntimeFile);
        connect(mNetwork, &KNetwork::closed, this, &KMediaServer::removeRuntimeFile);
        if (mNetwork->isOpened())
            writeRuntimeFile();
    }
}

KMediaServer::~KMediaServer()
{
    removeRuntimeFile();
    // The clients go with us; their transfers go first, while the manager is there.
    for (const QPointer<KMediaServerClient> &client : std::as_const(mClients)) {
        if (client)
            client->close();
    }
}

quint16 KMediaServer::port() const
{
    if (mPort != 0)
        return mPort;
    KNetworkServer *server = mNetwork ? mNetwork->server() : nullptr;
    return server && server->isListening() ? server->serverPort() : 0;
}

KMediaServerClient *KMediaServer::createClient(QTcpSocket *socket)
{
    if (!socket)
        return nullptr;
    auto *connection = new KCnxHttp(new KTcpSocket(socket));
    return addClient(connection, false);
}

KMediaServerClient *KMediaServer::createTunnelClient(KCnxHttp *connection)
{
    if (!connection)
        return nullptr;
    return addClient(connection, true);
}

int KMediaServer::clientCount()
{
    mClients.removeAll(QPointer<KMediaServerClient>());
    return int(mClients.size());
}

KMediaServerClient *KMediaServer::addClient(KCnxHttp *connection, bool tunnel)
{
    if (clientCount() >= MaxClients) {
        // A caller that has not finished its request yet proved nothing: it makes room.
        KMediaServerClient *oldest = nullptr;
        const QList<QPointer<KMediaServerClient>> clients = mClients;
        for (const QPointer<KMediaServerClient> &client : clients) {
            if (!client || client->hasRequest())
                continue;
            // Its first read is queued: a whole head that already waits is read now, so
            // that its caller is answered rather than pushed out.
            client->connection()->readBytesIfConnected();
            if (client && !client->hasRequest()) {
                oldest = client;
                break;
            }
        }
        if (!oldest) {
            qCInfo(lcMedia) << "media caller turned away: every connection is being answered";
            connection->setParent(this);
            connection->abort();
            connection->deleteLater();
            return nullptr;
        }
        mClients.removeAll(QPointer<KMediaServerClient>(oldest));
        oldest->drop();
    }
    auto *client = new KMediaServerClient(this, connection, tunnel);
    mClients.append(QPointer<KMediaServerClient>(client));
    return client;
}

QString KMediaServer::pathFromUrl(const QString &urlPath)
{
    // The connection hands the path decoded already: a name holding "%" stays as it is.
    QString rest = urlPath.mid(1);
    const qsizetype slash = rest.indexOf(u'/');
    rest = slash < 0 ? QString() : rest.mid(slash + 1);
    rest.replace(u'/', u'\\');
    return rest;
}

bool KMediaServer::sameSecret(const QString &given, const QString &secret)
{
    if (secret.isEmpty() || given.size() != secret.size())
        return false;
    ushort diff = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        diff |= given.at(i).unicode() ^ secret.at(i).unicode();
    return diff == 0;
}

QString KMediaServer::cookieName() const
{
    return QStringLiteral("tlmedia_") + QString::number(port());
}

void KMediaServer::dropExpired()
{
    const QDateTime now = KClock::nowUtc();
    mCodes.removeIf([&now](const TSignInCode &code) { return code.expires <= now; });
    mGrants.removeIf([&now](const TStreamGrant &grant) { return grant.streams == 0 && grant.expires <= now; });
}

void KMediaServer::dropGrantsOf(const QString &command, const QString &argument)
{
    mGrants.removeIf([&](const TStreamGrant &grant) { return grant.command == command && grant.argument == argument; });
}

void KMediaServer::streamOpened(const QString &token)
{
    for (TStreamGrant &grant : mGrants) {
        if (sameSecret(token, grant.token))
            ++grant.streams;
    }
}

void KMediaServer::streamClosed(const QString &token)
{
    for (TStreamGrant &grant : mGrants) {
        if (sameSecret(token, grant.token) && grant.streams > 0 && --grant.streams == 0)
            grant.expires = KClock::nowUtc().addMSecs(StreamGrantIdleMs);
    }
}

bool KMediaServer::hasPlaceFor(const KMediaServerClient *client, const QString &key)
{
    // The browser's answers are not counted: whatever the others hold, KeptPlaces stay
    // free for it or held by it.
    int same = 0;
    int others = 0;
    for (const QPointer<KMediaServerClient> &held : std::as_const(mClients)) {
        if (!held || held == client || held->placeKey().isEmpty())
            continue;
        ++others;
        if (held->placeKey() == key)
            ++same;
    }
    return same < PlacesPerCaller && others < MaxClients - KeptPlaces;
}

QString KMediaServer::streamUrl(KTrafficItem *item)
{
    KTrafficItem *file = nullptr;
    if (auto *source = qobject_cast<KTrafficDownloadSource *>(item))
        file = source->file();
    else if (item && item->isDownloadFile())
        file = item;
    if (!file || port() == 0)
        return QString();
    dropExpired();
    if (mGrants.size() >= MaxStreamGrants)
        mGrants.removeFirst();
    // The player's command line is readable by every user of this computer while it
    // runs: what it holds opens this stream and nothing else.
    TStreamGrant grant{randomSecret(), QStringLiteral("playtraffic"), QString::number(file->id()),
                       KClock::nowUtc().addMSecs(StreamGrantIdleMs)};
    mGrants.append(grant);
    // A complete download is a file of mine: its player's address has served.
    connect(file, &KTrafficItem::completed, this,
            [this, id = grant.argument] { dropGrantsOf(QStringLiteral("playtraffic"), id); });
    return QStringLiteral("http://127.0.0.1:%1/playtraffic/%2?s=%3").arg(port()).arg(file->id()).arg(grant.token);
}

bool KMediaServer::hasStreamGrant(const QString &token, const QString &command, const QString &argument)
{
    dropExpired();
    bool found = false;
    for (const TStreamGrant &grant : std::as_const(mGrants)) {
        if (sameSecret(token, grant.token) && grant.command == command && grant.argument == argument)
            found = true;
    }
    return found;
}

QString KMediaServer::startPageUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

QUrl KMediaServer::signInAddress()
{
    if (port() == 0)
        return QUrl();
    dropExpired();
    if (mCodes.size() >= MaxSignInCodes)
        mCodes.removeFirst();
    TSignInCode code{randomSecret(), KClock::nowUtc().addMSecs(SignInCodeLifetimeMs)};
    mCodes.append(code);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/?once=%2").arg(port()).arg(code.code));
}

bool KMediaServer::takeSignInCode(const QString &code)
{
    dropExpired();
    qsizetype found = -1;
    for (qsizetype i = 0; i < mCodes.size(); ++i) {
        if (sameSecret(code, mCodes.at(i).code))
            found = i;
    }
    if (found < 0)
        return false;
    mCodes.removeAt(found);
    return true;
}

void KMediaServer::playTraffic(KTrafficItem *item)
{
    const int kind = item ? item->previewType() : 0;
    const QString url = streamUrl(item);
    if (kind == 0 || url.isEmpty())
        return;
    QSettings *settings = mNetwork ? mNetwork->settings() : nullptr;
    const auto setting = [settings](const QString &key) {
        return settings ? settings->value(QStringLiteral("Traffic/") + key).toString() : QString();
    };
    QString program;
    if (kind == 2) {
        program = KPlayerLauncher::videoPlayer(setting(QStringLiteral("VideoPlayer")));
        if (program.isEmpty()) {
            if (KMainServices::prompts().askInstallVideoPlayer())
                KLinkOpener::open(QUrl(QStringLiteral("website://install_videoplayer")));
            return;
        }
    } else {
        const auto *source = qobject_cast<KTrafficDownloadSource *>(item);
        const KTrafficItem *file = source && source->file() ? source->file() : item;
        const QString type = file->mimeType();
        const KPlayerLauncher::TPlayer player =
            KPlayerLauncher::mediaPlayer(setting(QStringLiteral("TrafficMediaPlayer")), type, url);
        if (!player.isValid()) {
            KMainServices::prompts().tellPlayerNotStarted(playerMessage(player, type, false));
            return;
        }
        if (!KPlayerLauncher::launch(player))
            KMainServices::prompts().tellPlayerNotStarted(playerMessage(player, type, true));
        return;
    }
    if (!KPlayerLauncher::launch(program, url)) {
        KMainServices::prompts().tellPlayerNotStarted(
            tr("The player \"%1\" could not be started.").arg(QFileInfo(program).fileName()));
    }
}

QString KMediaServer::playerMessage(const KPlayerLauncher::TPlayer &player, const QString &mimeType, bool notStarted)
{
    const QString choose =
        tr("To choose one, set the application for these files in your desktop's settings (for example with \"Open "
           "With\" in the file manager), or install a media player such as VLC.");
    if (notStarted)
        return tr("The player %1 (%2) could not be started.").arg(player.name, player.program) + u' ' + choose;
    const QString players = KPlayerLauncher::knownPlayers().join(QLatin1String(", "));
    const QString found = player.missingDefault.isEmpty()
        ? tr("No player was found for this download: your desktop names no application for %1 files, and none "
             "of %2 is installed.")
              .arg(mimeType, players)
        : tr("No player was found for this download: your desktop opens %1 files with %2, which is not "
             "installed, and none of %3 is installed.")
              .arg(mimeType, player.missingDefault, players);
    return found + u' ' + choose;
}

QString KMediaServer::runtimeFilePath(qint32 userId)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || userId <= 0)
        return QString();
    return folder + QStringLiteral("/tessaloom/") + QString::number(userId) + QStringLiteral(".media");
}

void KMediaServer::writeRuntimeFile()
{
    const QString path = runtimeFilePath(mNetwork ? mNetwork->myId() : 0);
    if (path.isEmpty() || port() == 0)
        return;
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the user may read the token: the file is made private before it holds it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The address, then the cookie that stands for this run (name=value), as a script
    // hands it to its client.
    file.write(startPageUrl().toUtf8() + '\n' + cookieName().toUtf8() + '=' + mToken.toUtf8() + '\n');
    if (file.commit()) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        mRuntimeFile = path;
    }
}

void KMediaServer::removeRuntimeFile()
{
    if (mRuntimeFile.isEmpty())
        return;
    QFile::remove(mRuntimeFile);
    mRuntimeFile.clear();
}
