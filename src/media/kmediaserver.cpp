/*
 * Hands out and checks the secrets of a local HTTP server, and keeps count of its connections;
 * what a request asks for is worked out by the KMediaServerClient made for it. Plain sockets and
 * tunnel connections both end in addClient(), which holds them to MaxClients. Pairings, sessions,
 * forwards and stream grants each carry an expiry time, and dropExpired() prunes them before a
 * secret is checked against them. Pairing runs in a fixed order: an address asked for by the user
 * arms it, requestPairing() uses that up, answerPairing() records the answer, and pollPairing()
 * trades it for a session.
 */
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
#include <QTimer>
#include <QUrl>

namespace {

// 128 bits from the system's generator as 32 lower-case hexadecimal digits.
QString randomSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Four words of four bytes make 16 bytes, and toHex() writes two digits for each, so the
    // length is 32 every time, leading zeros included.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

} // namespace

KMediaServer::KMediaServer(KNetwork *network, QObject *parent)
    : QObject(parent)
    , mNetwork(network)
{
    // Both values are drawn before the signals are connected, because writeRuntimeFile() writes
    // them out and may run at the end of this constructor.
    mToken = randomSecret();
    // The slash at both ends matters: the client cuts the prefix off but keeps its last slash, so
    // the remaining path again starts with "/".
    mPrivatePath = QStringLiteral("/p/") + randomSecret() + u'/';
    if (mNetwork) {
        connect(mNetwork, &KNetwork::opened, this, &KMediaServer::writeRuntimeFile);
        connect(mNetwork, &KNetwork::closed, this, &KMediaServer::removeRuntimeFile);
        connect(mNetwork, &KNetwork::closed, this, &KMediaServer::endBrowserSessions);
        // A network that is open already will not emit opened() for us, so the file is written
        // here.
        if (mNetwork->isOpened())
            writeRuntimeFile();
    }
}

KMediaServer::~KMediaServer()
{
    removeRuntimeFile();
    for (const QString &playlist : std::as_const(mPlaylists))
        QFile::remove(playlist);
    // The clients go with us; their transfers go first, while the manager is there.
    for (const QPointer<KMediaServerClient> &client : std::as_const(mClients)) {
        // close() calls back into streamClosed(), which walks mGrants. Left to QObject's
        // destructor, which deletes the children, that call would come after this class's members
        // are gone.
        if (client)
            client->close();
    }
}

quint16 KMediaServer::port() const
{
    // A port given to setPort() wins over the listener's. Zero means that nobody can reach us, and
    // the methods that hand out addresses return an empty one then.
    if (mPort != 0)
        return mPort;
    KNetworkServer *server = mNetwork ? mNetwork->server() : nullptr;
    return server && server->isListening() ? server->serverPort() : 0;
}

KMediaServerClient *KMediaServer::createClient(QTcpSocket *socket)
{
    if (!socket)
        return nullptr;
    // The wrapped connection becomes a child of the client made in addClient(), so nothing has to
    // be deleted here.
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
    // A QPointer whose client was deleted equals a null one, so this sweeps out the dead entries
    // before counting. A client that is closed but not deleted yet still counts.
    mClients.removeAll(QPointer<KMediaServerClient>());
    return int(mClients.size());
}

KMediaServerClient *KMediaServer::addClient(KCnxHttp *connection, bool tunnel)
{
    if (clientCount() >= MaxClients) {
        // A caller that has not finished its request yet proved nothing: it makes room.
        KMediaServerClient *oldest = nullptr;
        // A copy is walked, because the read below can carry a waiting request through to its
        // answer, and that may change mClients in the middle of the loop.
        const QList<QPointer<KMediaServerClient>> clients = mClients;
        for (const QPointer<KMediaServerClient> &client : clients) {
            if (!client || client->hasRequest())
                continue;
            // Its first read is queued: a whole head that already waits is read now, so
            // that its caller is answered rather than pushed out.
            client->connection()->readBytesIfConnected();
            // The pointer is tested again, since the read may have ended the client. One that now
            // has its request is spared and the search goes on.
            if (client && !client->hasRequest()) {
                // The list is in order of arrival, so the first match is the oldest.
                oldest = client;
                break;
            }
        }
        if (!oldest) {
            qCInfo(lcMedia) << "media caller turned away: every connection is being answered";
            // The connection is ours even when refused. With a parent it is also freed if the
            // server goes before the event loop gets to deleteLater().
            connection->setParent(this);
            connection->abort();
            connection->deleteLater();
            return nullptr;
        }
        // Taken off the list at once, because drop() leaves the object to be deleted later.
        // Otherwise the newcomer would make the list one longer than MaxClients.
        mClients.removeAll(QPointer<KMediaServerClient>(oldest));
        oldest->drop();
    }
    auto *client = new KMediaServerClient(this, connection, tunnel);
    mClients.append(QPointer<KMediaServerClient>(client));
    return client;
}

// Drops the leading slash, then everything up to the next one: "/playobject/42" becomes
// "playobject/42" and then "42". A path with a command alone, such as "/alive", gives an empty
// string.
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
    // Each differing character leaves bits set in diff and the loop never stops early, so the time
    // taken does not tell how many leading characters were right. Only a wrong length returns at
    // once.
    ushort diff = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        diff |= given.at(i).unicode() ^ secret.at(i).unicode();
    return diff == 0;
}

QString KMediaServer::cookieName() const
{
    // Browsers do not keep cookies apart by port, only by host and path, so the port has to be in
    // the name. With port 8080 it is "tlmedia_8080".
    return QStringLiteral("tlmedia_") + QString::number(port());
}

void KMediaServer::dropExpired()
{
    // One moment is used for all the lists, and an entry whose time equals it counts as expired.
    const QDateTime now = KClock::nowUtc();
    if (mPairing.state != PairingNone && mPairing.expires <= now)
        endPairing();
    mSessions.removeIf([&now](const TBrowserSession &session) { return session.expires <= now; });
    mForwards.removeIf([&now](const TForward &forward) { return forward.expires <= now; });
    // While a stream is open the expiry time is not looked at, however old it is; streamClosed()
    // sets a new one when the last stream ends.
    mGrants.removeIf([&now](const TStreamGrant &grant) { return grant.streams == 0 && grant.expires <= now; });
}

void KMediaServer::dropGrantsOf(const QString &command, const QString &argument)
{
    // Only the permission goes, even with streams open: an answer under way runs on, and its later
    // streamClosed() finds no grant and changes nothing.
    mGrants.removeIf([&](const TStreamGrant &grant) { return grant.command == command && grant.argument == argument; });
}

void KMediaServer::streamOpened(const QString &token)
{
    // The count keeps the grant alive in dropExpired(). Each call must be matched by one
    // streamClosed(), which the client sees to in its close().
    for (TStreamGrant &grant : mGrants) {
        if (sameSecret(token, grant.token))
            ++grant.streams;
    }
}

void KMediaServer::streamClosed(const QString &token)
{
    for (TStreamGrant &grant : mGrants) {
        // The test for a count above zero comes before the decrement, so it cannot go negative.
        // With two streams open, the first close leaves 1 and the expiry as it was; the second
        // reaches 0 and starts the 60 seconds.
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
        // An empty key marks a browser's answer, or a client that has not been given a place yet.
        // The asking client is left out so that it does not count against itself.
        if (!held || held == client || held->placeKey().isEmpty())
            continue;
        ++others;
        if (held->placeKey() == key)
            ++same;
    }
    // With 64 connections and 8 kept places, other callers hold 56 at most. One key is refused its
    // ninth answer even while the rest of the server is idle.
    return same < PlacesPerCaller && others < MaxClients - KeptPlaces;
}

QString KMediaServer::streamUrl(KTrafficItem *item)
{
    KTrafficItem *file = nullptr;
    // A source is only one peer's part of a download. The stream is that of the file it belongs
    // to, and an item that is neither leaves file null.
    if (auto *source = qobject_cast<KTrafficDownloadSource *>(item))
        file = source->file();
    else if (item && item->isDownloadFile())
        file = item;
    if (!file || port() == 0)
        return QString();
    dropExpired();
    // The oldest grant goes even while it has streams open. Those run on, but a player that asks
    // again with that token is refused.
    if (mGrants.size() >= MaxStreamGrants)
        mGrants.removeFirst();
    // The player's command line is readable by every user of this computer while it
    // runs: what it holds opens this stream and nothing else.
    TStreamGrant grant{randomSecret(), QStringLiteral("playtraffic"), QString::number(file->id()),
                       KClock::nowUtc().addMSecs(StreamGrantIdleMs)};
    // Each call adds a grant of its own, so an address made earlier for the same file stays good
    // until it expires or is pushed out.
    mGrants.append(grant);
    // A complete download is a file of mine: its player's address has served.
    connect(file, &KTrafficItem::completed, this,
            [this, id = grant.argument] { dropGrantsOf(QStringLiteral("playtraffic"), id); });
    // The id in the path equals the grant's argument, which is what hasStreamGrant() compares with
    // the request.
    return QStringLiteral("http://127.0.0.1:%1/playtraffic/%2?s=%3").arg(port()).arg(file->id()).arg(grant.token);
}

bool KMediaServer::hasStreamGrant(const QString &token, const QString &command, const QString &argument)
{
    dropExpired();
    // All grants are compared even after a match, so the time taken does not show where in the
    // list it was.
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

QString KMediaServer::privateAreaUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + mPrivatePath;
}

QUrl KMediaServer::privateAreaAddress()
{
    if (port() == 0)
        return QUrl();
    // Arms pairing for 60 seconds from now; asking again moves the end on. requestPairing() uses
    // it up.
    mPairingArmedUntil = KClock::nowUtc().addMSecs(PairingLifetimeMs);
    return QUrl(startPageUrl());
}

QUrl KMediaServer::forwardAddress(const QUrl &website)
{
    if (port() == 0 || !website.isValid())
        return QUrl();
    dropExpired();
    // Sixteen addresses wait at most, and the oldest makes room for a new one.
    if (mForwards.size() >= MaxForwards)
        mForwards.removeFirst();
    // The handle only names the address: without a session it opens nothing.
    TForward forward{randomSecret().left(16), website, KClock::nowUtc().addMSecs(ForwardLifetimeMs)};
    mForwards.append(forward);
    mPairingArmedUntil = KClock::nowUtc().addMSecs(PairingLifetimeMs);
    // The result has the form "/go/" and 16 hexadecimal digits, which the client's pattern for
    // handles accepts.
    return QUrl(startPageUrl() + QStringLiteral("go/") + forward.handle);
}

QUrl KMediaServer::forwardTarget(const QString &handle)
{
    dropExpired();
    // Reading does not use the handle up, so a browser that reloads the address finds it again
    // until its five minutes are over.
    for (const TForward &forward : std::as_const(mForwards)) {
        if (forward.handle == handle)
            return forward.website;
    }
    return QUrl();
}

bool KMediaServer::requestPairing(QString *secret, QString *code)
{
    dropExpired();
    const QDateTime now = KClock::nowUtc();
    // Only right after the user asked, and one at a time: a second browser that races is
    // refused, and the user sees a code that the first one's page does not show.
    if (!mPairingArmedUntil.isValid() || mPairingArmedUntil <= now || mPairing.state != PairingNone)
        return false;
    // One arming allows one request. After a refusal or a time-out the user has to ask for the
    // private area again.
    mPairingArmedUntil = QDateTime();
    mPairing.secret = randomSecret();
    // The number lies between 0 and 999999. Both halves are padded to three digits, so 42007 is
    // shown as "042 007".
    const quint32 number = QRandomGenerator::system()->bounded(1000000u);
    mPairing.code =
        QStringLiteral("%1 %2").arg(number / 1000, 3, 10, QLatin1Char('0')).arg(number % 1000, 3, 10, QLatin1Char('0'));
    mPairing.expires = now.addMSecs(PairingLifetimeMs);
    mPairing.state = PairingAsking;
    *secret = mPairing.secret;
    *code = mPairing.code;
    // Stands for the question's lifetime: it is the context of both timers below and is handed to
    // the prompt, so deleting it calls off whatever has not run yet.
    auto *question = new QObject(this);
    mPairingQuestion = question;
    // The question goes with the pairing: answered, used, or too late.
    QTimer::singleShot(int(PairingLifetimeMs), question, [this] { dropExpired(); });
    const QString shown = mPairing.code;
    // Asked from the event loop, so this method returns and the browser gets its code without
    // waiting for the user. The code is captured by value because mPairing may hold another
    // pairing by the time the answer comes.
    QTimer::singleShot(0, question, [this, question, shown] {
        KMainServices::prompts().askPairBrowser(shown, question,
                                                [this, shown](bool yes) { answerPairing(shown, yes); });
    });
    qCInfo(lcMedia) << "a browser asks to pair";
    return true;
}

void KMediaServer::endPairing()
{
    // The reset also empties the secret, and sameSecret() matches nothing against an empty one, so
    // a late poll cannot succeed.
    mPairing = TPairing();
    // The window's question goes with it.
    if (mPairingQuestion)
        mPairingQuestion->deleteLater();
    mPairingQuestion = nullptr;
}

bool KMediaServer::isPairing()
{
    dropExpired();
    return mPairing.state != PairingNone;
}

void KMediaServer::answerPairing(const QString &code, bool yes)
{
    dropExpired();
    // An answer to an older question carries another code, and a second answer finds the state
    // changed already; both are ignored. The expiry time is not moved by an answer.
    if (mPairing.state != PairingAsking || mPairing.code != code)
        return;
    mPairing.state = yes ? PairingAccepted : PairingRefused;
    qCInfo(lcMedia) << "pairing" << (yes ? "accepted" : "refused");
}

KMediaServer::EPairing KMediaServer::pollPairing(const QString &secret, QString *session)
{
    dropExpired();
    // No pairing and a wrong secret give the same result, so a caller with a wrong secret cannot
    // learn whether one is pending. PairingNone is never returned.
    if (mPairing.state == PairingNone || !sameSecret(secret, mPairing.secret))
        return PairingRefused;
    // Copied, because endPairing() below resets mPairing before the outcome is looked at.
    const EPairing state = mPairing.state;
    if (state == PairingAsking)
        return state;
    // Accepted or refused, the secret is used up.
    endPairing();
    if (state != PairingAccepted)
        return PairingRefused;
    // The oldest by creation goes first: renewing a session does not move it in the list.
    if (mSessions.size() >= MaxBrowserSessions)
        mSessions.removeFirst();
    TBrowserSession fresh{randomSecret(), KClock::nowUtc().addSecs(CookieLifetimeS)};
    mSessions.append(fresh);
    *session = fresh.value;
    return PairingAccepted;
}

bool KMediaServer::takeBrowserSession(const QString &value)
{
    // The run's own token has no expiry and is not in mSessions, so sign-out does not end it.
    if (sameSecret(value, mToken))
        return true;
    dropExpired();
    for (TBrowserSession &session : mSessions) {
        if (sameSecret(value, session.value)) {
            // Each request brings the session its full 900 seconds back, in step with the Max-Age
            // of the cookie that goes out with the answer.
            session.expires = KClock::nowUtc().addSecs(CookieLifetimeS);
            return true;
        }
    }
    return false;
}

void KMediaServer::sessionReturned()
{
    // Only the arming is taken back. A pairing that a browser has already asked for stays as it
    // is.
    mPairingArmedUntil = QDateTime();
}

void KMediaServer::endBrowserSessions()
{
    // Stream grants are not touched here; they end by their own rules.
    mSessions.clear();
    mForwards.clear();
    endPairing();
    mPairingArmedUntil = QDateTime();
}

QString KMediaServer::sessionCookie(const QString &value) const
{
    // The three texts go in with one arg() call, which replaces its markers in one pass, so a "%"
    // inside a value is not taken for a marker.
    return QStringLiteral("%1=%2; Path=%3; HttpOnly; SameSite=Strict; Max-Age=%4")
        .arg(cookieName(), value, mPrivatePath)
        .arg(CookieLifetimeS);
}

QString KMediaServer::writePlaylist(const QString &url, const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || url.isEmpty())
        return QString();
    const QString dir = folder + QStringLiteral("/tessaloom");
    if (!QDir().mkpath(dir))
        return QString();
    // mkpath() succeeds on a folder that is there already, whatever its mode, so access is
    // narrowed to the owner each time.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = dir + QStringLiteral("/play-") + randomSecret().left(16) + QStringLiteral(".m3u");
    // QSaveFile writes to a temporary file and renames it in commit(), so a half-written playlist
    // never appears under this path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString title = name;
    // A playlist is read line by line: a line break in the name would let the rest of it pass for
    // another entry.
    title.remove(u'\n').remove(u'\r');
    file.write("#EXTM3U\n#EXTINF:-1," + title.toUtf8() + '\n' + url.toUtf8() + '\n');
    if (!file.commit())
        return QString();
    // The list is held to the same number as the grants, and the oldest file is deleted from disk
    // as it leaves the list.
    if (mPlaylists.size() >= MaxStreamGrants)
        QFile::remove(mPlaylists.takeFirst());
    mPlaylists.append(path);
    return path;
}

void KMediaServer::playTraffic(KTrafficItem *item)
{
    const int kind = item ? item->previewType() : 0;
    const QString stream = streamUrl(item);
    // A null item leaves here with kind 0, so the code below may use item without testing it
    // again.
    if (kind == 0 || stream.isEmpty())
        return;
    const auto *played = qobject_cast<KTrafficDownloadSource *>(item);
    // The player gets a file of the user's own that holds the address, not the address.
    const QString url = writePlaylist(stream, played && played->file() ? played->file()->fileName() : item->fileName());
    if (url.isEmpty()) {
        KMainServices::prompts().tellPlayerNotStarted(tr("The player could not be given the download's address."));
        return;
    }
    QSettings *settings = mNetwork ? mNetwork->settings() : nullptr;
    // Without a network, or without the entry, the setting reads as empty and KPlayerLauncher is
    // asked with that.
    const auto setting = [settings](const QString &key) {
        return settings ? settings->value(QStringLiteral("Traffic/") + key).toString() : QString();
    };
    QString program;
    if (kind == 2) {
        program = KPlayerLauncher::videoPlayer(setting(QStringLiteral("VideoPlayer")));
        if (program.isEmpty()) {
            if (KMainServices::prompts().askInstallVideoPlayer())
                KLinkOpener::open(QUrl(QStringLiteral("website://install_videoplayer")));
            // Nothing is played in this call, whichever way the user answers; playing has to be
            // asked for again.
            return;
        }
    } else {
        const auto *source = qobject_cast<KTrafficDownloadSource *>(item);
        const KTrafficItem *file = source && source->file() ? source->file() : item;
        const QString type = file->mimeType();
        // The address goes in here already, so launch() further down takes the player alone.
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
    // The two cases use different fields: a failed start names the player that was tried, while a
    // failed search names missingDefault, if there is one.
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
    // User ids start at 1 here; writeRuntimeFile() passes 0 when there is no network and so gets
    // no path. Id 7 gives "tessaloom/7.media".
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
    // The private area's address, then the cookie that stands for this run (name=value),
    // as a script hands it to its client.
    file.write(privateAreaUrl().toUtf8() + '\n' + cookieName().toUtf8() + '=' + mToken.toUtf8() + '\n');
    // The path is remembered only after a successful commit, so removeRuntimeFile() deletes
    // nothing that this server did not write.
    if (file.commit()) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        mRuntimeFile = path;
    }
}

void KMediaServer::removeRuntimeFile()
{
    if (mRuntimeFile.isEmpty())
        return;
    // The remembered path is used rather than worked out again, because the user id it was built
    // from may have changed since.
    QFile::remove(mRuntimeFile);
    mRuntimeFile.clear();
}
