/*
 * Answers one HTTP request on one connection and then closes it. The head sets method, path and
 * command; answer() has processRequest() identify the caller, check what it may reach and run the
 * route, which leaves a body in memory, a served item or a served download, or an error in
 * mStatus. A route that must wait returns false, and a signal runs answer() again later. Bodies
 * from memory go out at once; files and archives go through a KMediaSender if possible, else block
 * by block whenever the connection can take more. Every ending passes through close(), which may
 * be called repeatedly.
 */
#include "media/kmediaserverclient.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kthumbnail.h"
#include "core/ktranslator.h"
#include "media/kmediasender.h"
#include "media/kmediaserver.h"
#include "network/knetworkservices.h"
#include "network/listener/kcnxhttp.h"
#include "network/wire/ksocket.h"
#include "platform/kfilename.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace {

// An invalid date reads "0", which a listing shows as no date. Half past two in the afternoon of 5
// March 2021 reads "2021-03-05-14-30".
QString listingDate(const QDateTime &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd-hh-mm")) : QStringLiteral("0");
}

const char *trafficStateName(qint32 state)
{
    switch (state) {
    case KTrafficItem::Completed: return "COMPLETED";
    case KTrafficItem::WaitingForUser: return "STANDBY";
    case KTrafficItem::Aborted: return "ABORTED";
    case KTrafficItem::QueuedByMe: return "QUEUED";
    case KTrafficItem::QueuedByRemote: return "REMOTELYQUEUED";
    case KTrafficItem::Requesting: return "REQUESTOBJECT";
    case KTrafficItem::Preparing: return "LISTEN";
    case KTrafficItem::Uploading: return "UPLOAD";
    case KTrafficItem::Downloading: return "DOWNLOAD";
    default: return "UKNOWN";
    }
}

const char *trafficErrorName(qint32 error)
{
    // The flag that says the peer caused the error is masked out, so both sides' errors share one
    // name; trafficItemXml() adds the flag back as ",REMOTELY".
    switch (error & ~KTrafficItem::ByPeer) {
    case KTrafficItem::FileNotFound: return "OBJECTNOTFOUND";
    case KTrafficItem::FileModified: return "OBJECTMODIFIED";
    case KTrafficItem::FileAlreadyExists: return "FILEALREADYEXIST";
    case KTrafficItem::ReadError: return "CANNOTREADFILE";
    case KTrafficItem::WriteError: return "CANNOTWRITEFILE";
    case KTrafficItem::Protected: return "PROTECTED";
    case KTrafficItem::Deleted: return "TRAFFICDELETED";
    case KTrafficItem::UnknownUser: return "COMPUTERDELETED";
    case KTrafficItem::DestinationNotFound: return "DESTNOTFOUND";
    case KTrafficItem::AccessDenied: return "ACCESSDENIED";
    case KTrafficItem::QuotaOverflow: return "QUOTAOVERFLOW";
    case KTrafficItem::DiskFull: return "DISKFULL";
    case KTrafficItem::Paused: return "CANCELLEDBYUSER";
    default: return "UNKNOWN";
    }
}

// Tells the format by the data's first bytes, for an avatar that comes without a format name. Data
// that is not recognised, or empty, is called PNG.
QString imageFormatOf(const QByteArray &data)
{
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (data.startsWith("\xFF\xD8"))
        return QStringLiteral("jpeg");
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    return QStringLiteral("png");
}

} // namespace

int &KMediaServerClient::headTimeoutMs()
{
    // Returned by reference, so the value can be changed for the whole program. A client reads it
    // whenever it starts its timer, so a change does not affect a timer already running.
    static int value = 15000;
    return value;
}

int &KMediaServerClient::sendIdleTimeoutMs()
{
    // Read when a client is made, for the interval of its watch, and again when a sender is
    // started, which gets it as its own time-out.
    static int value = 60000;
    return value;
}

namespace {
// The sending is looked at this many times in one idle time-out.
constexpr int kSendWatchTicks = 4;
} // namespace

KMediaServerClient::KMediaServerClient(KMediaServer *server, KCnxHttp *connection, bool tunnel)
    : QObject(server)
    , mServer(server)
    , mCnx(connection)
    , mTunnel(tunnel)
{
    // The connection is freed together with the client, which is itself a child of the server.
    mCnx->setParent(this);
    connect(mCnx, &KCnx::disconnected, this, &KMediaServerClient::on_mCnx_disconnected);
    connect(mCnx, &KCnxHttp::readyHeader, this, &KMediaServerClient::on_mCnx_readyHeader);
    connect(mCnx, &KCnxHttp::readyWrite, this, &KMediaServerClient::on_mCnx_readyWrite);
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        // One timer serves two deadlines. Before the head has arrived the caller has asked
        // nothing, so it is cut off without a log line; afterwards the timer only ends an answered
        // connection that the caller left open.
        if (!mHeadSeen)
            drop();
        else
            close();
    });
    mTimer.start(headTimeoutMs());
    // Whatever this connection sends goes through its socket, but a file or a ZIP file
    // on a sending thread, which ends its own stalled answer.
    if (KSocket *socket = mCnx->socket())
        connect(socket, &KSocket::bytesWritten, this, [this] { mStillTicks = 0; });
    connect(&mSendWatch, &QTimer::timeout, this, &KMediaServerClient::watchSending);
    // With 60000 ms the watch looks every 15000 ms. The lower bound of 1 keeps a very short
    // time-out from giving an interval of 0, which would fire without pause.
    mSendWatch.start(qMax(1, sendIdleTimeoutMs() / kSendWatchTicks));
    // A connection that is gone already will not emit disconnected() any more, so the client
    // arranges its own deletion. mClosed keeps answer() from running meanwhile.
    if (!mCnx->isConnected()) {
        mClosed = true;
        deleteLater();
    }
}

KMediaServerClient::~KMediaServerClient()
{
    // Releases the grant, the sender and the upload entry if nothing did so before; after an
    // earlier close() there is nothing left to release.
    close();
}

KNetwork *KMediaServerClient::network() const
{
    return mServer ? mServer->network() : nullptr;
}

KUserMe *KMediaServerClient::me() const
{
    KNetwork *net = network();
    return KNetworkServices::me(net);
}

void KMediaServerClient::drop()
{
    // Set first, so a head that arrives during the closing is not answered, and mLogged keeps
    // close() from writing a line for a request that never came.
    mHeadSeen = true;
    mLogged = true;
    close();
    // close() lets waiting output drain before it disconnects. The place is needed now, so
    // whatever is left is thrown away.
    if (mCnx->state() != 0)
        mCnx->abort();
}

QString KMediaServerClient::field(const QString &key) const
{
    return mFields.value(key);
}

// --- request and answer -------------------------------------------------------------------

void KMediaServerClient::on_mCnx_readyHeader()
{
    // One answer per connection: what comes after the first head is not read for one.
    if (mHeadSeen || mClosed)
        return;
    mHeadSeen = true;
    // The deadline for the head is met. The same timer is started again by startIdleClose() once
    // the answer is out.
    mTimer.stop();
    mFields = mCnx->header();
    const THttpRequest *current = mCnx->currentHeader();
    // Without a parsed request line there is no method or path to route by, so the answer is 400
    // straight away.
    if (!current) {
        mStatus = 400;
        answer();
        return;
    }
    const THttpRequest request = *current;
    mMethod = request.method;
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("HEAD"), QStringLiteral("POST"),
                                     QStringLiteral("TRACE")};
    // The method is checked before the version, so an unknown method in an HTTP/1.0 request reads
    // as 405. HTTP/1.0 itself is refused with 505, whatever it asks for.
    if (!methods.contains(mMethod))
        mStatus = 405;
    else if (request.majorVersion != 1 || request.minorVersion != 1)
        mStatus = 505;
    else
        mStatus = 200;
    // The private area lies under this run's random path; below it the routes are the
    // same as at the root for the relay's callers.
    mPath = request.path;
    const QString prefix = mServer->privatePath();
    if (!prefix.isEmpty() && mPath.startsWith(prefix)) {
        // The prefix is "/p/", 32 digits and "/", 36 characters, and 35 are cut:
        // "/p/<digits>/alive" becomes "/alive", and the prefix alone becomes "/".
        mPath = mPath.mid(prefix.size() - 1);
        mPrivate = true;
    }
    // Read after the prefix is gone; before that, the command of every private request would be
    // "p".
    mCommand = readCommand(mPath);
    answer();
}

QString KMediaServerClient::readCommand(const QString &path) const
{
    const QString rest = path.mid(1);
    // The root path names no command, so the member keeps the value it had. "/playobject/42" and
    // "/playobject" both give "playobject".
    if (rest.isEmpty())
        return mCommand;
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? rest : rest.left(slash);
}

void KMediaServerClient::readRange()
{
    // A start of -1 means that no range was asked for. A header that cannot be used leaves it so,
    // and the whole file is sent with 200.
    mRangeStart = -1;
    mRangeLast = -1;
    // The field is looked up in the two spellings that are accepted here.
    QString value = field(QStringLiteral("Range"));
    if (value.isEmpty())
        value = field(QStringLiteral("range"));
    // One range with a first byte: a suffix, several ranges or anything else is answered whole.
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d{1,18})\\s*-\\s*(\\d{0,18})\\s*$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch())
        return;
    // The pattern allows 18 digits at most, which always fit into 64 bits, so the conversion
    // cannot overflow.
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).isEmpty() ? -1 : match.captured(2).toLongLong();
    if (last >= 0 && last < first)
        return;
    // "bytes=100-199" gives 100 and 199, and "bytes=100-" gives 100 and -1 for up to the end. The
    // last byte is included, and answer() cuts it down to the file's length.
    mRangeStart = first;
    mRangeLast = last;
}

KMediaServerClient::ECaller KMediaServerClient::identifyCaller()
{
    if (!mCnx || !mCnx->isConnected())
        return NoCaller;
    // A tunnel never counts as local, whatever address it reports. Only a direct loopback
    // connection goes on to the rules for browsers and players.
    const bool here = !mTunnel && QHostAddress(mCnx->peerAddress()).isLoopback();
    if (!here) {
        // Through the relay or from elsewhere the session id is the only key; the run's
        // token is never handed there.
        KNetwork *net = network();
        const QString sid = KNetworkServices::sessionId(net);
        // sameSecret() matches nothing against an empty secret, so without a session id no remote
        // caller gets in.
        return KMediaServer::sameSecret(field(QStringLiteral("sid")), sid) ? RemoteCaller : NoCaller;
    }
    // A page elsewhere can make a browser here call us under its own host name.
    if (!mCnx->hasLoopbackHost(mServer->port()))
        return NoCaller;
    // Only a real cookie counts: a query item of the same name is an address. The cookie
    // is scoped to the private path, so no server on another port ever receives it.
    if (mPrivate)
        return mServer->takeBrowserSession(mCnx->cookies().value(mServer->cookieName())) ? BrowserCaller : NoCaller;
    // From here on the path lies outside the private area. The pages needed for pairing are open
    // without any secret, since a browser has none before it has paired.
    const QString url = mPath;
    if (url == QLatin1String("/") || mCommand == QLatin1String("pair") || mCommand == QLatin1String("go"))
        return PairingCaller;
    const QString stream = field(QStringLiteral("s"));
    if (!stream.isEmpty() && url.startsWith(u'/')) {
        // Only the first part of the argument is compared: "/playtraffic/17/song.mp3" gives
        // "17\song.mp3" and then "17". The address may so carry a file name after the id.
        QString argument = KMediaServer::pathFromUrl(url);
        argument = argument.left(argument.indexOf(u'\\') < 0 ? argument.size() : argument.indexOf(u'\\'));
        if (mServer->hasStreamGrant(stream, mCommand, argument)) {
            // Remembered so that processRequest() can count the stream as opened and close() can
            // count it as closed.
            mGrant = stream;
            return PlayerCaller;
        }
    }
    return NoCaller;
}

bool KMediaServerClient::mayReach(ECaller caller, const QString &command)
{
    // Pairing and player callers get a list of what is allowed, browser and remote callers a list
    // of what is not. A new command is therefore open to the last two unless it is named here.
    switch (caller) {
    case PairingCaller: return command.isEmpty() || command == QLatin1String("pair") || command == QLatin1String("go");
    case BrowserCaller: return command != QLatin1String("pair");
    case PlayerCaller:
        // And only the stream its token was made for.
        return command == QLatin1String("playtraffic");
    case RemoteCaller:
        // My transfers lie outside my folders available from HTTP.
        return command != QLatin1String("playtraffic") && command != QLatin1String("browsetraffic")
            && command != QLatin1String("browsesmalltraffic") && command != QLatin1String("pair")
            && command != QLatin1String("go") && command != QLatin1String("alive");
    case NoCaller: break;
    }
    return false;
}

bool KMediaServerClient::isActiveContent(const QString &contentType, const QString &fileName)
{
    // The parameters and the case do not matter: "Text/HTML; charset=utf-8" is compared as
    // "text/html".
    QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    static const QStringList activeTypes{QStringLiteral("text/html"),
                                         QStringLiteral("application/xhtml+xml"),
                                         QStringLiteral("image/svg+xml"),
                                         QStringLiteral("text/xml"),
                                         QStringLiteral("application/xml"),
                                         QStringLiteral("text/xsl"),
                                         QStringLiteral("text/javascript"),
                                         QStringLiteral("application/javascript"),
                                         QStringLiteral("application/x-javascript"),
                                         QStringLiteral("text/ecmascript"),
                                         QStringLiteral("application/ecmascript"),
                                         QStringLiteral("text/jscript"),
                                         QStringLiteral("text/x-javascript"),
                                         QStringLiteral("application/x-ecmascript")};
    // Either sign is enough, the type or the name's ending. A harmless type therefore does not
    // clear a file called "page.html".
    if (activeTypes.contains(type) || type.endsWith(QLatin1String("+xml")))
        return true;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // With neither an active type nor any ending there is nothing to object to. Only the last
    // ending counts, so "a.svg.txt" is judged by "txt".
    if (dot < 0)
        return false;
    static const QStringList activeExtensions{QStringLiteral("svg"),   QStringLiteral("svgz"),  QStringLiteral("html"),
                                              QStringLiteral("htm"),   QStringLiteral("xhtml"), QStringLiteral("xht"),
                                              QStringLiteral("shtml"), QStringLiteral("xml"),   QStringLiteral("xsl"),
                                              QStringLiteral("xslt"),  QStringLiteral("js"),    QStringLiteral("mjs")};
    return activeExtensions.contains(fileName.mid(dot + 1).trimmed().toLower());
}

bool KMediaServerClient::isReachable(const KSharedItem *item) const
{
    if (!item)
        return false;
    // Callers on this computer that got past mayReach() see all my items; only for remote ones
    // does the folder's setting count.
    if (!mRemote)
        return true;
    // Walks up from the item itself, and the nearest shared folder decides alone. An item with no
    // such folder above it, my root among them, is not reachable for a remote caller.
    for (const KSharedItem *p = item; p; p = p->parentItem()) {
        if (const auto *folder = qobject_cast<const KSharedFolderMe *>(p))
            return folder->isAvailableFromHttp();
    }
    return false;
}

KSharedItem *KMediaServerClient::myItem(const QString &sharePath) const
{
    KSharedItem *item = KSharedItem::findByPath(sharePath);
    KUserMe *mine = me();
    // A path can name another user's share, so the owner is checked as well. Without a signed-in
    // user nothing matches.
    if (!item || !mine || item->owner() != mine)
        return nullptr;
    return item;
}

// Returns true when the answer is settled, with mStatus telling whether it is an error, and false
// when a route waits for a picture. In the second case the route has connected the signal that
// runs answer() again.
bool KMediaServerClient::processRequest()
{
    if (mStatus != 200)
        return true;
    const QString url = mPath;
    const QString command = url == QLatin1String("/") ? QString() : mCommand;
    // Once per request: a preview awaited runs the routing again.
    if (!mIdentified) {
        // A second identification could come out differently, since sessions and grants expire
        // while a picture is being made. The first result stands for the whole request.
        mIdentified = true;
        mCaller = identifyCaller();
        mRemote = mCaller == RemoteCaller;
    }
    if (mCaller == NoCaller) {
        mStatus = 401;
        return true;
    }
    if (!mayReach(mCaller, command)) {
        // A command that is closed to this caller looks the same as one that does not exist.
        mStatus = 404;
        return true;
    }
    // An empty key means that no place was taken yet, so a request that is routed twice takes only
    // one. Browser and pairing callers never get a key and are not counted.
    if (mPlaceKey.isEmpty() && (mCaller == PlayerCaller || mCaller == RemoteCaller)) {
        // The browser's answers are never crowded out by those of anyone else.
        const QString key = mCaller == PlayerCaller ? QStringLiteral("player:") + mGrant
            : mTunnel                               ? QStringLiteral("relay")
                                                    : QStringLiteral("address:") + mCnx->peerAddress();
        // Each player's token has a share of its own, each remote address has one, and the whole
        // relay has one together.
        if (!mServer->hasPlaceFor(this, key)) {
            qCInfo(lcMedia) << "media caller turned away: it holds its share of the places";
            mStatus = 503;
            return true;
        }
        // Set only after the place was granted. close() calls streamClosed() only when there is a
        // key, so a player refused here with 503 does not lower a count that it never raised.
        mPlaceKey = key;
        if (mCaller == PlayerCaller)
            mServer->streamOpened(mGrant);
    }
    // TRACE is answered without any route, but only after the caller has been identified and
    // admitted.
    if (mMethod == QLatin1String("TRACE"))
        return true;
    if (mCaller == PairingCaller) {
        if (url == QLatin1String("/"))
            return pairingPage(QString());
        if (url == QLatin1String("/pair"))
            return pairRequest();
        if (url == QLatin1String("/pair/wait"))
            return pairWait();
        // Only hexadecimal digits pass, 32 at most, so the text that goes on into the pairing page
        // is limited to those. Whether the handle exists is not checked here; forward() does that
        // once the browser has paired.
        static const QRegularExpression handleForm(QStringLiteral("^/go/([0-9a-f]{1,32})$"));
        const QRegularExpressionMatch handle = handleForm.match(url);
        if (handle.hasMatch())
            return pairingPage(QStringLiteral("go/") + handle.captured(1));
        mStatus = 404;
        return true;
    }
    if (mCaller == BrowserCaller) {
        if (url == QLatin1String("/alive"))
            return privateAlive();
        // Four characters are "/go/", so "/go/ab12" leaves "ab12". "/go" alone leaves nothing, and
        // no forward is found for it.
        if (mCommand == QLatin1String("go"))
            return forward(url.mid(4));
    }
    // A second slash separates the command from its argument. Without one only the root and the
    // two transfer listings mean anything, so "/playobject" ends as 404 here.
    if (!url.startsWith(u'/') || url.indexOf(u'/', 1) < 0) {
        if (url == QLatin1String("/"))
            return startPage();
        // The transfer listings take no argument: the start page asks for them so.
        if (url == QLatin1String("/browsetraffic"))
            return browseTraffic();
        if (url == QLatin1String("/browsesmalltraffic"))
            return browseSmallTraffic();
        mStatus = 404;
        return true;
    }
    const QString argument = KMediaServer::pathFromUrl(url);
    // Share paths start with two backslashes: "/browsedirectory/ann/music" gives "\\ann\music".
    // The routes that take an id use the bare argument instead.
    const QString sharePath = QStringLiteral("\\\\") + argument;
    if (mCommand == QLatin1String("getavatar"))
        return getAvatar(sharePath);
    if (mCommand == QLatin1String("getpreview"))
        return getPreview(sharePath);
    if (mCommand == QLatin1String("playtraffic"))
        return playTraffic(argument);
    if (mCommand == QLatin1String("playobject"))
        return playObject(argument);
    if (mCommand == QLatin1String("downloadobject"))
        return downloadObject(argument);
    if (mCommand == QLatin1String("downloaddirectory"))
        return downloadDirectory(sharePath);
    if (mCommand == QLatin1String("downloadlist"))
        return downloadList(sharePath);
    if (mCommand == QLatin1String("browsedirectory"))
        return browseDirectory(sharePath);
    if (mCommand == QLatin1String("browsetraffic"))
        return browseTraffic();
    if (mCommand == QLatin1String("browsesmalltraffic"))
        return browseSmallTraffic();
    mStatus = 404;
    return true;
}

void KMediaServerClient::answer()
{
    // May be called again by a signal that a route waited for; once the header is out, or the
    // client is closed, that changes nothing.
    if (mClosed || mHeaderSent)
        return;
    if (!processRequest())
        return;
    // The answer is settled now. A picture signal that still came would otherwise run the routing
    // a second time.
    for (const QMetaObject::Connection &wait : std::as_const(mWaits))
        disconnect(wait);
    mWaits.clear();
    if (mStatus != 200) {
        sendErrorAnswer(mStatus);
        close();
        return;
    }
    if (mMethod == QLatin1String("TRACE")) {
        sendTrace();
        close();
        return;
    }
    // For an answer from memory the length is the sum of its blocks. A served file, archive or
    // download has set mTotalLength in its route.
    if (!mPendingBody.isEmpty()) {
        mTotalLength = 0;
        for (const QByteArray &block : std::as_const(mPendingBody))
            mTotalLength += block.size();
    }
    // Only files of mine can be asked for in part. A running download is sent from its first byte,
    // because later parts may not be here yet.
    const bool rangeable = mCommand == QLatin1String("playobject") || mCommand == QLatin1String("downloadobject");
    if (rangeable)
        readRange();
    mEnd = mTotalLength;
    // The first byte must lie within the file, so for 1000 bytes a start of 1000 is refused, and
    // for an empty file any start is.
    if (rangeable && mRangeStart >= 0 && mRangeStart >= mTotalLength) {
        sendErrorAnswer(416);
        close();
        return;
    }
    // A document or a script from my folders or my downloads is saved, never shown: a
    // browser would run it as a page of ours.
    static const QStringList fileCommands{QStringLiteral("playobject"), QStringLiteral("downloadobject"),
                                          QStringLiteral("playtraffic"), QStringLiteral("getpreview"),
                                          QStringLiteral("getavatar")};
    // mAttachmentName is filled in by the routes that open a file or a download; for the pictures
    // the type decides.
    if (!mAttachment && fileCommands.contains(mCommand) && isActiveContent(mContentType, mAttachmentName))
        mAttachment = true;
    const bool partial = rangeable && mRangeStart >= 0;
    THttpResponse header(partial ? 206 : (mLocation.isEmpty() ? 200 : 303),
                         mLocation.isEmpty() ? QString() : QStringLiteral("See Other"));
    if (partial) {
        mPosition = mRangeStart;
        // The header's last byte is included, mEnd is not. For "bytes=200-299" of 1000 bytes the
        // position is 200 and mEnd 300, so "bytes 200-299/1000" and a length of 100 are announced.
        // A last byte beyond the file is cut to its end.
        mEnd = mRangeLast >= 0 ? qMin(mRangeLast + 1, mTotalLength) : mTotalLength;
        header.values.append({QStringLiteral("Content-Range"),
                              QStringLiteral("bytes %1-%2/%3").arg(mRangeStart).arg(mEnd - 1).arg(mTotalLength)});
    }
    // Only the start page and the pairing page are pages of ours; anything else shown by
    // a browser runs nothing in our origin.
    addCommonFields(header, !mOwnPage);
    header.values.append({QStringLiteral("P3P"),
                          QStringLiteral("policyref=\"http://%1/p3p.xml\",CP=\"NON DSP COR CURa PSA PSD OUR BUS "
                                         "NAV STA\"")
                              .arg(KMainServices::productDomain())});
    // The cookie is renewed for the browser that brought it, and set for the one that
    // paired; a player or a caller through the relay is never handed one.
    if (mCaller == BrowserCaller && mSetCookie.isEmpty())
        mSetCookie = mServer->sessionCookie(mCnx->cookies().value(mServer->cookieName()));
    // An answer that carries a session value must not be kept in any cache, so the two lines go
    // out together.
    if (!mSetCookie.isEmpty()) {
        header.values.append({QStringLiteral("Set-Cookie"), mSetCookie});
        header.values.append({QStringLiteral("Cache-Control"), QStringLiteral("no-store")});
    }
    if (!mLocation.isEmpty())
        header.values.append({QStringLiteral("Location"), mLocation});
    header.values.append({QStringLiteral("content-type"), mContentType});
    header.values.append({QStringLiteral("content-length"), QString::number(mEnd - mPosition)});
    if (rangeable)
        header.values.append({QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")});
    if (mAttachment)
        header.values.append({QStringLiteral("Content-Disposition"), contentDisposition(mAttachmentName)});
    // The sender writes the header itself, ahead of the data, which is why it is handed over here.
    // HEAD and an empty file have nothing to stream and take the plain way below.
    const bool sending = mServedItem && mMethod != QLatin1String("HEAD") && mPosition < mEnd && startSender(header);
    // If no sender could start, the header goes out here and sendNext() brings the data block by
    // block.
    if (!sending)
        mCnx->sendResponse(header, QByteArray());
    mHeaderSent = true;
    mCnx->nextRequest();
    // The header above already carries the length that a GET would announce; no body follows it.
    if (mMethod == QLatin1String("HEAD")) {
        close();
        return;
    }
    // Nothing of a file or a download is sent from here. mStreaming lets the connection's
    // readyWrite, or a newly arrived block, fetch the data piece by piece.
    if (mServedItem || mServedDownload) {
        if (mPosition >= mEnd)
            close();
        else
            mStreaming = true;
        return;
    }
    flushBody();
    // An empty body, as of a redirect, leaves nothing to wait for. Otherwise the caller is given
    // time to read and to close the connection itself.
    if (mTotalLength == 0)
        close();
    else
        startIdleClose();
}

void KMediaServerClient::appendBody(const QByteArray &block)
{
    mPendingBody.append(block);
}

void KMediaServerClient::flushBody()
{
    for (const QByteArray &block : std::as_const(mPendingBody))
        mCnx->sendData(block);
    mPosition = 0;
    mPendingBody.clear();
}

void KMediaServerClient::watchSending()
{
    // A running sender watches itself, and an empty output is not a stall: a stream may be waiting
    // for a download's next bytes. Both start the count again.
    if (mSender || mCnx->state() == 0 || mCnx->isOutputEmpty()) {
        mStillTicks = 0;
        return;
    }
    // bytesWritten sets the count back to 0. With looks 15 seconds apart, the fourth one in a row
    // comes between 45 and 60 seconds after the last byte left.
    if (++mStillTicks < kSendWatchTicks)
        return;
    qCInfo(lcMedia) << "media answer ended: its caller took nothing for" << sendIdleTimeoutMs() << "ms";
    mSendWatch.stop();
    close();
    // close() alone would wait for output that this caller does not take, so the connection is
    // cut.
    if (mCnx->state() != 0)
        mCnx->abort();
}

void KMediaServerClient::startIdleClose()
{
    // Left for the caller to close; one that keeps it open is closed after a while.
    mTimer.start(headTimeoutMs());
}

void KMediaServerClient::on_mCnx_readyWrite()
{
    // After close() the output may still be draining. Each readyWrite then only checks whether the
    // disconnect can happen now.
    if (mDisconnectPending) {
        disconnectWhenDrained();
        return;
    }
    sendNext();
}

void KMediaServerClient::sendNext()
{
    // Data follows the header and never precedes it, and while a sender writes to the socket no
    // block may be sent from here, or the two would mix.
    if (mClosed || !mHeaderSent || !mStreaming || mSender)
        return;
    if (!mPendingBody.isEmpty()) {
        flushBody();
        close();
        return;
    }
    if (mServedItem) {
        if (mServedItem->isFile())
            sendFileBlock();
        else
            sendZipBlock();
        return;
    }
    if (mServedDownload)
        sendDownloadBlock();
}

void KMediaServerClient::finishStream()
{
    // Cleared before closing, so a readyWrite or an arriving block that comes meanwhile does not
    // send anything more.
    mStreaming = false;
    close();
}

void KMediaServerClient::on_mCnx_disconnected()
{
    // The signal comes from a child of this object, so the deletion is left to the event loop.
    // close() frees the grant and the file right away.
    close();
    deleteLater();
}

void KMediaServerClient::sharedItemModified()
{
    // A folder sent as an archive is judged only by whether it is still available from HTTP; its
    // entries are checked one by one while they are sent.
    const auto *folder = qobject_cast<const KSharedFolderMe *>(mServedItem.data());
    if (folder && folder->isAvailableFromHttp())
        return;
    // An item also reports its picture made (which the same page asks for while it plays
    // the file), a rating or tags: the answer goes on. A change of what is sent ends it.
    if (!folder && mServedItem && contentOf(mServedItem) == mServedContent)
        return;
    // Reached when a folder was withdrawn, or when the content differs from what the header
    // announced. Going on would mix old and new bytes under one length.
    close();
}

QString KMediaServerClient::contentOf(const KSharedItem *item)
{
    // A file's bytes change with its size or date, as a rescan sets them; a directory's
    // with the revisions its children's changes raise.
    if (const auto *file = qobject_cast<const KSharedFile *>(item))
        return item->name() + u'/' + QString::number(item->size()) + u'/'
            + QString::number(file->lastModified().toMSecsSinceEpoch());
    // This branch is for anything that is not a file. The text is only ever compared with another
    // made by this method, so its form is free to change.
    return item->name() + u'/' + QString::number(item->revision()) + u'/' + QString::number(item->changeRevision());
}

void KMediaServerClient::dataBlockReceived()
{
    // With output still waiting, readyWrite will fetch the next block. This call is for the stream
    // that ran dry at a gap and would get no further readyWrite.
    if (mHeaderSent && mStreaming && mCnx->isOutputEmpty())
        sendDownloadBlock();
}

void KMediaServerClient::setServedItem(KSharedItem *item)
{
    // Without this, a change of the previous item would end the answer for the new one.
    if (mServedItem)
        mServedItem->disconnect(this);
    mServedItem = item;
    // Taken now, as the state to which sharedItemModified() compares later ones.
    mServedContent = contentOf(item);
    connect(item, &KSharedItem::aboutToBeDeleted, this, &KMediaServerClient::close);
    connect(item, &KSharedItem::modified, this, &KMediaServerClient::sharedItemModified);
}

void KMediaServerClient::setServedDownload(KTrafficDownloadFile *download)
{
    if (mServedDownload)
        mServedDownload->disconnect(this);
    mServedDownload = download;
    connect(download, &KTrafficItem::aboutToBeDeleted, this, &KMediaServerClient::close);
    // Wakes the stream when bytes arrive that it is waiting for.
    connect(download, &KTrafficDownloadFile::blockAdded, this, &KMediaServerClient::dataBlockReceived);
}

void KMediaServerClient::clearServed()
{
    // The waiting connections go as well, so a picture that is finished after the closing finds
    // nobody to answer.
    for (const QMetaObject::Connection &wait : std::as_const(mWaits))
        disconnect(wait);
    mWaits.clear();
    if (mServedItem)
        mServedItem->disconnect(this);
    if (mServedDownload)
        mServedDownload->disconnect(this);
    mServedItem = nullptr;
    mServedDownload = nullptr;
    mPendingThumbnail = nullptr;
}

void KMediaServerClient::close()
{
    // The player's address lives on a while after its last stream.
    if (!mPlaceKey.isEmpty() && !mGrant.isEmpty()) {
        // Clearing mGrant makes this happen once, however often close() runs. A second call would
        // take away the count of another stream with the same token.
        mServer->streamClosed(mGrant);
        mGrant.clear();
    }
    // The sending thread lets go of the connection and the file before they go.
    if (mSender) {
        mSender->stop();
        mSender.reset();
    }
    // Everything up to the test of mClosed runs on each call and copes with being run again, since
    // the destructor, the item's deletion and the disconnect all end here.
    mStreaming = false;
    clearServed();
    mEntries.clear();
    if (mFile) {
        mFile->close();
        mFile.reset();
    }
    mPendingBody.clear();
    if (mHttpUpload) {
        // The member is cleared before the deletion, so that nothing set off by it finds the old
        // pointer. An upload with a manager is deleted through it, so that the list of transfers
        // learns of it.
        KTrafficHttpUpload *upload = mHttpUpload;
        mHttpUpload = nullptr;
        if (KNetworkTraffic *manager = upload->manager())
            manager->deleteTrafficItem(upload);
        else
            delete upload;
    }
    if (mClosed)
        return;
    // From here on it runs once: a single log line, and a single start of the disconnect.
    mClosed = true;
    mTimer.stop();
    // If the caller has left already there is nothing to disconnect, and no log line is written.
    if (mCnx->isConnected()) {
        if (!mLogged)
            writeLogLine();
        disconnectWhenDrained();
    }
}

void KMediaServerClient::disconnectWhenDrained()
{
    // Written bytes are not dropped: a connection whose output still waits is
    // disconnected once it has drained.
    if (!mCnx->isConnected()) {
        // Nothing is left to drain once the connection is down.
        mDisconnectPending = false;
        return;
    }
    if (!mCnx->isOutputEmpty()) {
        // on_mCnx_readyWrite() comes back here as the output empties, until the connection can be
        // ended.
        mDisconnectPending = true;
        return;
    }
    mDisconnectPending = false;
    mCnx->disconnectFromHost();
}

void KMediaServerClient::sendErrorAnswer(int status)
{
    const QByteArray body = status == 416 ? QByteArray() : reasonPhrase(status).toUtf8();
    THttpResponse header(status, reasonPhrase(status));
    if (status == 416)
        header.values.append({QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(mTotalLength)});
    header.values.append({QStringLiteral("content-type"), QStringLiteral("text/plain; charset=utf-8")});
    header.values.append({QStringLiteral("content-length"), QString::number(body.size())});
    addCommonFields(header, true);
    if (status == 405)
        header.values.append({QStringLiteral("Allow"), QStringLiteral("GET, HEAD, TRACE")});
    if (status == 416)
        header.values.append({QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")});
    // HEAD gets the length of the body but not the body.
    mCnx->sendResponse(header, mMethod == QLatin1String("HEAD") ? QByteArray() : body);
    mHeaderSent = true;
    mCnx->nextRequest();
}

void KMediaServerClient::sendTrace()
{
    const QString url = field(KCnxHttp::urlKey());
    // Only the request line is sent back, not the caller's header lines, so a cookie is not
    // repeated in the body.
    const QByteArray body = (mMethod + u' ' + url + QStringLiteral(" HTTP/1.1\r\n\r\n")).toUtf8();
    THttpResponse header(200, QString());
    addCommonFields(header, true);
    header.values.append({QStringLiteral("content-type"), QStringLiteral("text/plain; charset=utf-8")});
    header.values.append({QStringLiteral("content-length"), QString::number(body.size())});
    mCnx->sendResponse(header, body);
    mHeaderSent = true;
    mCnx->nextRequest();
}

void KMediaServerClient::addCommonFields(THttpResponse &header, bool sandboxed) const
{
    header.values.append({QStringLiteral("Date"), httpDate(KClock::nowUtc())});
    header.values.append({QStringLiteral("Expires"), QStringLiteral("0")});
    header.values.append({QStringLiteral("Server"),
                          QCoreApplication::applicationName() + u'/' + QCoreApplication::applicationVersion()});
    // Matches the rule of one answer per connection: the caller must open a new one for its next
    // request.
    header.values.append({QStringLiteral("Connection"), QStringLiteral("close")});
    // The browser has to keep to the type that is announced. isActiveContent() judged that type,
    // so a guess made from the bytes would undo its decision.
    header.values.append({QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff")});
    // No page elsewhere learns the private path from what a page of ours links to, nor
    // shows a page of ours in a frame of its own.
    header.values.append({QStringLiteral("Referrer-Policy"), QStringLiteral("no-referrer")});
    header.values.append({QStringLiteral("X-Frame-Options"), QStringLiteral("DENY")});
    // "sandbox" takes scripts and the origin away from whatever is shown. Pages of ours need both,
    // so they only get the ban on being framed.
    header.values.append({QStringLiteral("Content-Security-Policy"),
                          sandboxed ? QStringLiteral("sandbox") : QStringLiteral("frame-ancestors 'none'")});
}

void KMediaServerClient::createHttpUpload(const QString &path, qint64 size)
{
    if (mHttpUpload) {
        // One request has one entry in the list of transfers, so an earlier one is removed before
        // the new one is made.
        KTrafficHttpUpload *old = mHttpUpload;
        mHttpUpload = nullptr;
        if (old->manager())
            old->manager()->deleteTrafficItem(old);
    }
    KNetwork *net = network();
    KNetworkTraffic *manager = KNetworkServices::traffic(net);
    // Without a manager the answer is sent all the same, only unlisted; this is why each use of
    // mHttpUpload tests it.
    if (!manager)
        return;
    QString client = mCnx ? mCnx->peerAddress() : QString();
    if (client.isEmpty())
        client = tr("Unknown host");
    // A share path's name follows its last backslash, a local path's its last slash.
    const QString name = path.mid(qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
    // In a path without any separator both searches give -1, and the 1 added makes it 0, so the
    // whole text is the name.
    mHttpUpload = new KTrafficHttpUpload(name, client, size, manager);
}

// --- helpers ------------------------------------------------------------------------------

QString KMediaServerClient::httpDate(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    // The C locale gives English names of days and months whatever the user's language is, as HTTP
    // requires them.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) + QStringLiteral(" GMT");
}

QString KMediaServerClient::reasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Access denied");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 413: return QStringLiteral("Content Too Large");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 501: return QStringLiteral("Not Implemented");
    case 503: return QStringLiteral("Service Unavailable");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    default: return QStringLiteral("UNKNOWN");
    }
}

QString KMediaServerClient::contentDisposition(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("attachment");
    QString ascii;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Quotes, backslashes, control characters and everything beyond ASCII become "_", so the
        // name can neither end the quoted text nor start a new header line.
        ascii += (u < 0x20 || u >= 0x7F || c == u'"' || c == u'\\') ? QChar(u'_') : c;
    }
    const QByteArray encoded = QUrl::toPercentEncoding(name);
    // Two forms are sent: an ASCII one for old clients and the exact name in percent-encoded
    // UTF-8. For "né.mp3" they are "n_.mp3" and "n%C3%A9.mp3". Both go in with one arg() call,
    // because a name may hold "%2" itself.
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2").arg(ascii, QString::fromLatin1(encoded));
}

QString KMediaServerClient::logEscaped(const QString &text)
{
    QString out;
    const QByteArray utf8 = text.toUtf8();
    // Works on single bytes: a line break becomes "\x0a", so one request stays one line, and a
    // quote cannot end its field. The bytes of "é", C3 and A9, pass as two characters and are
    // joined again at the end.
    for (const char ch : utf8) {
        const uchar c = uchar(ch);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\')
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QChar(ushort(c));
    }
    // Back to UTF-8 characters: only the escapes were made of single bytes.
    return QString::fromUtf8(out.toLatin1());
}

void KMediaServerClient::appendLog(const QString &folder, const QString &line)
{
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/server.log"));
    // The size is looked at before writing, so the file may pass the limit by one line. The next
    // line then empties it, and the older ones are lost.
    const bool tooLarge = file.exists() && file.size() > MaxLogSize;
    if (!file.open(tooLarge ? (QIODevice::WriteOnly | QIODevice::Truncate)
                            : (QIODevice::WriteOnly | QIODevice::Append)))
        return;
    file.write((line + QStringLiteral("\r\n")).toUtf8());
}

void KMediaServerClient::writeLogLine()
{
    // Set even when no line can be written below, so it is not tried again.
    mLogged = true;
    KMainServices *app = KMainServices::instance();
    // Without the program's services there is no folder to write to.
    if (!app)
        return;
    // The private area's path is not written down.
    const QString url = (mPrivate ? QStringLiteral("/p/...") : QString()) + mPath;
    // The lengths are cut before the escaping, so a long request cannot fill the log. mPosition is
    // how far the served data got; flushBody() sets it to 0 for an answer from memory.
    const QString line =
        QStringLiteral("%1 - - [%2] \"%3 %4%5\" %6 \"%7\" \"%8\"")
            .arg(logEscaped(mCnx->peerAddress()), httpDate(KClock::nowUtc()), logEscaped(mCommand.left(64)),
                 logEscaped(url.left(1024)), mFields.isEmpty() ? QString() : QStringLiteral("?"))
            .arg(mStatus)
            .arg(mPosition)
            .arg(logEscaped(field(QStringLiteral("User-Agent")).left(256)));
    appendLog(app->dataLocation(), line);
}

void KMediaServerClient::dosDateTime(const QDateTime &local, quint16 *dosDate, quint16 *dosTime)
{
    const QDate d = local.isValid() ? local.date() : QDate();
    // The format stores the year as seven bits counted from 1980, hence 2107 as the last one.
    // Anything outside, or no date at all, becomes midnight of 1 January 1980, whose value is 1 +
    // 32 = 33.
    if (!local.isValid() || d.year() < 1980 || d.year() > 2107) {
        *dosDate = quint16(1 + 32 * 1);
        *dosTime = 0;
        return;
    }
    // Seconds are halved to fit five bits, so odd ones are rounded down. 13:45:31 gives 15 + 32 *
    // 45 + 2048 * 13 = 28079, and 6 May 2024 gives 6 + 32 * 5 + 512 * 44 = 22694.
    const QTime t = local.time();
    *dosDate = quint16((d.day() & 0x1F) + 32 * (d.month() & 0x0F) + 512 * ((d.year() - 1980) & 0x7F));
    *dosTime = quint16(((t.second() / 2) & 0x1F) + 32 * (t.minute() & 0x3F) + 2048 * (t.hour() & 0x1F));
}

QString KMediaServerClient::scriptString(const QString &text)
{
    // The result carries its own quotes and is good both as a script literal and as JSON, which
    // setJsonBody() relies on.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || c == u'<' || c == u'>' || c == u'&')
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

// With latin1 set, characters of the text beyond 0xFF become numeric references, because the
// result is then sent as ISO-8859-1. The euro sign becomes "&#8364;"; without latin1 it stays as
// it is.
QString KMediaServerClient::xmlEscaped(const QString &text, bool latin1)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if ((u < 0x20 && u != 0x09) || u == 0xFFFE || u == 0xFFFF)
            out += QChar(0xFFFD); // no XML document may hold these
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Two halves make one character, and a reference must name the whole one: U+1F600
            // becomes "&#128512;", not two references to surrogates, which XML forbids.
            if (latin1)
                out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text.at(i + 1)));
            else
                out += QString(text.constData() + i, 2);
            // The low half has been dealt with and must not be met again as a lone surrogate,
            // which would add a replacement character.
            ++i;
        } else if (c.isSurrogate())
            out += latin1 ? QStringLiteral("&#65533;") : QString(QChar(0xFFFD));
        else if (latin1 && u > 0xFF)
            out += QStringLiteral("&#%1;").arg(u);
        else
            out += c;
    }
    return out;
}

// --- in-memory answers --------------------------------------------------------------------

bool KMediaServerClient::startPage()
{
    // Tells answer() to leave the sandbox out, without which the page's own script would not run.
    mOwnPage = true;
    mContentType = QStringLiteral("text/html; charset=utf-8");
    KUserMe *mine = me();
    const QString name = mine ? mine->name() : QString();
    const auto resource = [](const QString &path) {
        QFile file(path);
        // A resource that cannot be opened reads as empty, so the page is still sent, without its
        // style or script.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QString page;
    page += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n");
    page += QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n");
    page += QStringLiteral("<head>\r\n");
    page += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n");
    page += QStringLiteral("<title>") + xmlEscaped(name) + QStringLiteral("</title>\r\n");
    page += QStringLiteral("<style type=\"text/css\">\r\n") + resource(QStringLiteral(":/media/startpage.css"))
        + QStringLiteral("</style>\r\n");
    // The script's words, in the program's language.
    const QStringList units = {
        QCoreApplication::translate("KTranslator", "B"), QCoreApplication::translate("KTranslator", "KB"),
        QCoreApplication::translate("KTranslator", "MB"), QCoreApplication::translate("KTranslator", "GB"),
        QCoreApplication::translate("KTranslator", "TB")};
    QStringList unitTexts;
    // The words are translated here and reach the page as script literals, so the script holds no
    // texts of its own language.
    for (const QString &unit : units)
        unitTexts.append(scriptString(unit));
    const QList<QPair<const char *, QString>> words = {
        {"loading", tr("Loading...")},          {"unreadable", tr("This folder cannot be shown.")},
        {"empty", tr("This folder is empty.")}, {"nothingOpen", tr("No folder is open to the private area.")},
        {"download", tr("Download")},           {"play", tr("Play")},
        {"downloadZip", tr("Download as ZIP")}, {"summary", tr("Downloads: %1 (%2 KB/s)    Uploads: %3 (%4 KB/s)")},
    };
    QString wordList;
    // Each pair ends in a comma, because more pairs and finally the list of units follow it.
    for (const auto &word : words)
        wordList += QLatin1String(word.first) + u':' + scriptString(word.second) + u',';
    // Dates in the program's one form, as its own pages write them.
    wordList += QStringLiteral("dateForm:") + scriptString(KTranslator::dateTimeFormat()) + QStringLiteral(",am:")
        + scriptString(QLocale().amText()) + QStringLiteral(",pm:") + scriptString(QLocale().pmText()) + u',';
    // The variable is defined ahead of the script's text in the same block, so the words are there
    // whichever part of the script reads them first.
    page += QStringLiteral("<script type=\"text/javascript\" language=\"javascript\">\r\nvar tlWords = {") + wordList
        + QStringLiteral("units:[") + unitTexts.join(u',') + QStringLiteral("]};\r\n")
        + resource(QStringLiteral(":/media/startpage.js")) + QStringLiteral("</script>\r\n");
    page += QStringLiteral("</head>\r\n");
    // The three fields come from the request, so they pass through scriptString() like the name.
    // The four texts go in with one arg() call, and a "%1" within one of them stays as it is.
    page += QStringLiteral("<body style=\"width:100%; height:100%;\"><script type=\"text/javascript\" "
                           "language=\"javascript\">daStart(%1,%2,%3,%4);</script></body>\r\n")
                .arg(scriptString(name), scriptString(field(QStringLiteral("path"))),
                     scriptString(field(QStringLiteral("arg1"))), scriptString(field(QStringLiteral("arg2"))));
    page += QStringLiteral("</html>");
    appendBody(page.toUtf8());
    return true;
}

void KMediaServerClient::setJsonBody(const QList<QPair<QString, QString>> &values)
{
    QStringList members;
    for (const auto &value : values)
        members << scriptString(value.first) + u':' + scriptString(value.second);
    mContentType = QStringLiteral("application/json");
    // The body is replaced, not extended, so the answer is one object however often this is
    // called.
    mPendingBody.clear();
    appendBody((u'{' + members.join(u',') + u'}').toUtf8());
}

bool KMediaServerClient::pairingPage(const QString &target)
{
    // The pages are only read; POST is left to the two pairing routes.
    if (mMethod != QLatin1String("GET") && mMethod != QLatin1String("HEAD")) {
        mStatus = 405;
        return true;
    }
    mOwnPage = true;
    mContentType = QStringLiteral("text/html; charset=utf-8");
    // Showing the page does not start a pairing. The target is empty for the start page, or "go/"
    // and a handle, and is handed to the script as where to go on.
    appendBody(pairingPageHtml(QStringLiteral("tpStart(%1);").arg(scriptString(target))).toUtf8());
    return true;
}

QString KMediaServerClient::pairingPageHtml(const QString &startCall)
{
    const auto resource = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString program = QCoreApplication::applicationName();
    const QList<QPair<const char *, QString>> words = {
        {"title", tr("Private area")},
        {"asking", tr("Asking %1...").arg(program)},
        {"code", tr("%1 asks whether to let this browser in. Answer Yes there if it shows this code:").arg(program)},
        {"busy",
         tr("Another browser is being let in right now, so this one was refused. If that was not you, "
            "answer No in %1.")
             .arg(program)},
        {"refused",
         tr("This browser was not let in. To try again, choose \"Private area in the browser\" in the "
            "Tools menu of %1.")
             .arg(program)},
        {"closed",
         tr("To open your private area, choose \"Private area in the browser\" in the Tools menu of %1.").arg(program)},
    };
    QString wordList;
    // The page's words are built like those of the start page: a name, a colon and an escaped
    // literal. The name of the program is filled in before the escaping.
    for (const auto &word : words)
        wordList += QLatin1String(word.first) + u':' + scriptString(word.second) + u',';
    QString page;
    page += QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\" />\r\n");
    page += QStringLiteral("<meta name=\"referrer\" content=\"no-referrer\" />\r\n");
    page += QStringLiteral("<title>") + xmlEscaped(words.first().second) + QStringLiteral("</title>\r\n");
    page += QStringLiteral("<style type=\"text/css\">\r\n") + resource(QStringLiteral(":/media/startpage.css"))
        + QStringLiteral("</style>\r\n");
    page += QStringLiteral("<script type=\"text/javascript\">\r\nvar tpWords = {") + wordList + QStringLiteral("};\r\n")
        + resource(QStringLiteral(":/media/pairing.js")) + QStringLiteral("</script>\r\n");
    // The call stands in the body, after the head's script has defined what it calls.
    page += QStringLiteral("</head>\r\n<body><script type=\"text/javascript\">") + startCall
        + QStringLiteral("</script></body>\r\n</html>");
    return page;
}

bool KMediaServerClient::pairRequest()
{
    // A page elsewhere cannot send this: a POST with a header line of its own needs our
    // leave first, which we never give.
    if (mMethod != QLatin1String("POST")) {
        // A plain visit to the address must not use up the arming, so only POST may ask.
        mStatus = 405;
        return true;
    }
    QString secret;
    QString code;
    // The secret goes to this browser alone, while the code is also shown by the window for the
    // user to compare. On a refusal, "busy" means that a pairing is pending, and "closed" that
    // nobody has asked for one or that it came too late.
    if (mServer->requestPairing(&secret, &code))
        setJsonBody({{QStringLiteral("state"), QStringLiteral("asking")},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("secret"), secret}});
    else
        setJsonBody(
            {{QStringLiteral("state"), mServer->isPairing() ? QStringLiteral("busy") : QStringLiteral("closed")}});
    return true;
}

bool KMediaServerClient::pairWait()
{
    if (mMethod != QLatin1String("POST")) {
        mStatus = 405;
        return true;
    }
    QString session;
    // The secret comes in a header line, so it does not show in an address or in the log line.
    const KMediaServer::EPairing state = mServer->pollPairing(mCnx->headerLine(QStringLiteral("X-Pairing")), &session);
    if (state == KMediaServer::PairingAsking) {
        setJsonBody({{QStringLiteral("state"), QStringLiteral("asking")}});
    } else if (state == KMediaServer::PairingAccepted) {
        // The cookie and the private path are handed out together and only here, since the pairing
        // is used up by this poll. The same secret sent once more reads as refused.
        mSetCookie = mServer->sessionCookie(session);
        setJsonBody(
            {{QStringLiteral("state"), QStringLiteral("open")}, {QStringLiteral("path"), mServer->privatePath()}});
    } else {
        setJsonBody({{QStringLiteral("state"), QStringLiteral("refused")}});
    }
    return true;
}

bool KMediaServerClient::privateAlive()
{
    // Identifying the caller has renewed the session already, and answer() sends the cookie again.
    // What is left to do is to take back an arming that this browser did not need.
    mServer->sessionReturned();
    setJsonBody({{QStringLiteral("state"), QStringLiteral("open")}});
    return true;
}

bool KMediaServerClient::forward(const QString &handle)
{
    const QUrl website = mServer->forwardTarget(handle);
    // An unknown handle and one that came too late look the same here, as an empty address.
    if (!website.isValid() || website.isEmpty()) {
        mStatus = 404;
        return true;
    }
    // On to the website: the address with its secret goes from here, not from a command line.
    mLocation = QString::fromUtf8(website.toEncoded());
    // A location makes answer() send 303 instead of 200, with no body, and the connection closes
    // at once.
    mContentType = QStringLiteral("text/plain; charset=utf-8");
    return true;
}

QString KMediaServerClient::listingItem(KSharedItem *item)
{
    QString type;
    QString mime = QStringLiteral("na");
    QString size;
    QString date = QStringLiteral("0");
    int preview = 0;
    int play = 0;
    if (item->isFile()) {
        type = QStringLiteral("FILE");
        mime = item->mimeType();
        // The meaning of this field depends on the type: bytes for a file, and for a directory
        // only whether it has anything inside.
        size = QString::number(item->size());
        if (const auto *file = qobject_cast<const KSharedFile *>(item))
            date = listingDate(file->lastModified().toLocalTime());
        preview = item->hasThumbnail() ? 1 : 0;
        // Says whether the browser can show the file itself; pictures count as playable here.
        play = mime.contains(QLatin1String("video/")) || mime.contains(QLatin1String("audio/"))
                || mime.contains(QLatin1String("image/"))
            ? 1
            : 0;
        // Escaped after the tests above, which need the type as it is. The other kinds keep "na".
        mime = xmlEscaped(mime);
    } else if (item->isDirectory()) {
        type = QStringLiteral("DIRECTORY");
        // A flag rather than a size: "1" when there is something to open, else "0".
        size = item->childCount() > 0 ? QStringLiteral("1") : QStringLiteral("0");
        if (const auto *dir = qobject_cast<const KSharedDirectory *>(item))
            date = listingDate(dir->lastModified());
    } else {
        type = QStringLiteral("SHARING");
        size = QString::number(item->size());
    }
    return QStringLiteral("<item>\r\n<name>%1</name>\r\n<type>%2</type>\r\n<mime>%3</mime>\r\n<id>%4</id>\r\n"
                          "<size>%5</size>\r\n<date>%6</date>\r\n<preview>%7</preview>\r\n<play>%8</play>\r\n"
                          "</item>\r\n")
        .arg(xmlEscaped(item->name()), type, mime, QString::number(item->id()), size, date)
        .arg(preview)
        .arg(play);
}

QList<QByteArray> KMediaServerClient::folderListing(KSharedItem *item, const QString &pathText)
{
    QList<QByteArray> blocks;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<directory>\r\n<path>%1</path>\r\n")
                       .arg(xmlEscaped(pathText));
    const auto *folder = qobject_cast<const KSharedFolderMe *>(item);
    // A shared folder that is not available gives an empty listing and not an error. My root and
    // plain directories are listed, with access to the latter checked by the caller before.
    const bool listed = item->isUserRoot() || item->isDirectory() || (folder && folder->isAvailableFromHttp());
    int count = 0;
    const QList<KSharedItem *> children = listed ? item->children() : QList<KSharedItem *>();
    for (KSharedItem *child : children) {
        if (child->isSharedFolder() || child->isUserRoot()) {
            const auto *shared = qobject_cast<const KSharedFolderMe *>(child);
            // Folders that are not available are left out for every caller, also for the browser
            // on this computer.
            if (!shared || !shared->isAvailableFromHttp())
                continue;
        }
        text += listingItem(child);
        // The text is cut into blocks of ListingBlockItems, so a large folder does not have to be
        // held as one long string. The closing tag goes into the last block, so there is always at
        // least one.
        if (++count % ListingBlockItems == 0) {
            blocks.append(text.toUtf8());
            text.clear();
        }
    }
    text += QStringLiteral("</directory>\r\n");
    blocks.append(text.toUtf8());
    return blocks;
}

bool KMediaServerClient::browseDirectory(const QString &argument)
{
    KSharedItem *item = myItem(argument);
    // My root has no shared folder above it, so isReachable() would refuse it to a remote caller.
    // It is let through, and folderListing() leaves out what is not available.
    if (!item || (!item->isUserRoot() && !isReachable(item))) {
        mStatus = 404;
        return true;
    }
    mContentType = QStringLiteral("text/xml; charset=UTF-8");
    const QString url = mPath.mid(1);
    const qsizetype slash = url.indexOf(u'/');
    // The path is shown as it came, without the command: "/browsedirectory/a/b" gives "/a/b".
    const QList<QByteArray> blocks = folderListing(item, slash < 0 ? QString() : url.mid(slash));
    for (const QByteArray &block : blocks)
        appendBody(block);
    return true;
}

QString KMediaServerClient::trafficItemXml(KTrafficItem *item)
{
    // Ties an entry to the one it belongs to: a source to its file, a file to its directory. Zero
    // means that it stands alone.
    qint32 linked = 0;
    QString container;
    if (auto *file = qobject_cast<KTrafficDownloadFile *>(item)) {
        linked = file->directory() ? file->directory()->id() : 0;
        container = QStringLiteral("MULTISOURCES");
    } else if (auto *source = qobject_cast<KTrafficDownloadSource *>(item)) {
        KTrafficDownloadFile *file = source->file();
        linked = file ? file->id() : 0;
        // With a single source the file and its source are practically one transfer, which the
        // container name lets the reader tell.
        container = file && file->sources().size() == 1 ? QStringLiteral("MAINSOURCE") : QStringLiteral("SOURCE");
    } else if (item->isDownloadDirectory()) {
        container = QStringLiteral("DIRECTORY");
    }
    const bool download = item->isDownloadDirectory() || item->isDownloadFile() || item->isDownloadSource();
    QString error = QStringLiteral("NA");
    // An error left from earlier is not shown for a transfer that is running again.
    if (item->state() == KTrafficItem::Aborted) {
        error = QLatin1String(trafficErrorName(item->error()));
        if (item->error() & KTrafficItem::ByPeer)
            error += QStringLiteral(",REMOTELY");
    }
    QString user = QStringLiteral("NA");
    // A file is put together from several sources, so it names no user; its sources do, each with
    // a linked id pointing to the file.
    if (!item->isDownloadFile()) {
        const KUserAccepted *peer = item->user();
        user = xmlEscaped(peer ? peer->name() : item->userName(), true);
    }
    return QStringLiteral("<item><id>%1</id><linkedwith>%2</linkedwith><name>%3</name><type>%4</type>"
                          "<container>%5</container><state>%6</state><error>%7</error><user>%8</user>")
               .arg(item->id())
               .arg(linked)
               .arg(xmlEscaped(item->fileName(), true),
                    download ? QStringLiteral("DOWNLOAD") : QStringLiteral("UPLOAD"), container,
                    QLatin1String(trafficStateName(item->state())), error, user)
        + QStringLiteral("<size>%1</size><transfered>%2</transfered><speed>%3</speed><remaining>%4</remaining></item>")
              .arg(item->size())
              .arg(item->doneBytes())
              .arg(QString::number(qMax(0.0, item->speed()), 'f', 2))
              .arg(item->remainingTime());
}

QList<QByteArray> KMediaServerClient::trafficListing(const QList<KTrafficItem *> &items)
{
    QList<QByteArray> blocks;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><traffic>");
    int count = 0;
    for (KTrafficItem *item : items) {
        text += trafficItemXml(item);
        if (++count % ListingBlockItems == 0) {
            // The conversion loses nothing of the names, because trafficItemXml() has written
            // their characters beyond this set as numeric references.
            blocks.append(text.toLatin1());
            text.clear();
        }
    }
    text += QStringLiteral("</traffic>");
    blocks.append(text.toLatin1());
    return blocks;
}

bool KMediaServerClient::browseTraffic()
{
    mContentType = QStringLiteral("text/xml; charset=ISO-8859-1");
    KNetwork *net = network();
    KNetworkTraffic *traffic = KNetworkServices::traffic(net);
    // Without a manager an empty but complete listing is sent, so the page need not handle an
    // error.
    const QList<QByteArray> blocks = trafficListing(traffic ? traffic->trafficItems() : QList<KTrafficItem *>());
    for (const QByteArray &block : blocks)
        appendBody(block);
    return true;
}

bool KMediaServerClient::browseSmallTraffic()
{
    mContentType = QStringLiteral("text/xml; charset=ISO-8859-1");
    KNetwork *net = network();
    KNetworkTraffic *traffic = KNetworkServices::traffic(net);
    // Sums only, for a page that asks often; a missing manager reads as zeros and a negative speed
    // as 0.
    const int downloads = traffic ? traffic->activeDownloadCount(nullptr) : 0;
    const int uploads = traffic ? traffic->activeUploadCount(nullptr) : 0;
    const qint64 downSpeed = traffic ? qint64(traffic->downloadSpeed()) : 0;
    const qint64 upSpeed = traffic ? qint64(traffic->uploadSpeed()) : 0;
    appendBody(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><smalltraffic><downloads>%1</downloads>"
                              "<uploads>%2</uploads><downloadsspeed>%3</downloadsspeed><uploadsspeed>%4</uploadsspeed>"
                              "</smalltraffic>")
                   .arg(downloads)
                   .arg(uploads)
                   .arg(qMax<qint64>(0, downSpeed))
                   .arg(qMax<qint64>(0, upSpeed))
                   .toLatin1());
    return true;
}

// --- streams, files, previews, avatar -----------------------------------------------------

bool KMediaServerClient::getAvatar(const QString &argument)
{
    // Two characters are the leading backslashes, then the name reaches to the next one: "\\ann\x"
    // gives "ann". Only my own picture is served.
    const QString rest = argument.mid(2);
    const QString name = rest.left(rest.indexOf(u'\\') < 0 ? rest.size() : rest.indexOf(u'\\'));
    KUserMe *mine = me();
    if (!mine || name != mine->name()) {
        mStatus = 404;
        return true;
    }
    bool pending = false;
    const QByteArray data = mine->avatarData(&pending);
    if (pending) {
        // The route runs again when the picture is reported, and may still find it pending; the
        // test keeps it from connecting the signal twice.
        if (mWaits.isEmpty())
            mWaits.append(connect(mine, &KObject::avatarDataChanged, this, &KMediaServerClient::sendAvatar));
        // No answer yet. sendAvatar() runs the whole route once more, and by then the data or its
        // absence is known.
        return false;
    }
    if (data.isNull()) {
        mStatus = 404;
        return true;
    }
    QString format = mine->avatarFormat().toLower();
    // The type's name for "jpg" is "jpeg", so that is replaced; an unnamed format is told from the
    // data.
    if (format.isEmpty())
        format = imageFormatOf(data);
    mContentType = QStringLiteral("image/") + (format == QLatin1String("jpg") ? QStringLiteral("jpeg") : format);
    mPendingBody.clear();
    appendBody(data);
    return true;
}

void KMediaServerClient::sendAvatar()
{
    answer();
}

bool KMediaServerClient::getPreview(const QString &argument)
{
    KSharedItem *item = myItem(argument);
    // All the reasons for a refusal give the same 404, so a remote caller cannot tell an item that
    // is hidden from it from one that does not exist.
    if (!item || !item->isFile() || !item->hasThumbnail() || !isReachable(item)) {
        mStatus = 404;
        return true;
    }
    KThumbnail *thumbnail = item->thumbnail();
    if (!thumbnail || thumbnail->state() == None) {
        mStatus = 404;
        return true;
    }
    // The usual case when the picture was asked for before: it is sent without any waiting.
    if (thumbnail->isCreated()) {
        setThumbnailBody(thumbnail);
        return true;
    }
    // Three things can end the wait: the picture is made, its making fails, or the object goes
    // away. Each leads to answer(), so the caller is not left without one.
    if (!mPendingThumbnail) {
        mPendingThumbnail = thumbnail;
        mWaits.append(connect(thumbnail, &KThumbnail::thumbnailCreated, this, &KMediaServerClient::sendThumbnail));
        mWaits.append(connect(thumbnail, &KThumbnail::stateChanged, this, [this] {
            // The route then runs again, finds the state None at its top and answers 404.
            if (mPendingThumbnail && mPendingThumbnail->state() == None)
                sendThumbnail(mPendingThumbnail);
        }));
        mWaits.append(connect(thumbnail, &KThumbnail::aboutToBeDeleted, this, [this] {
            // With the status set, processRequest() returns at once and does not look at the
            // picture that is just being destroyed.
            mStatus = 404;
            mPendingThumbnail = nullptr;
            answer();
        }));
    }
    return false;
}

void KMediaServerClient::setThumbnailBody(KThumbnail *thumbnail)
{
    mPendingBody.clear();
    const QString format = thumbnail->format();
    // An empty format name selects the preview data, which is sent as JPEG; otherwise the picture
    // goes out in its own format.
    if (format.isEmpty()) {
        mContentType = QStringLiteral("image/jpeg");
        appendBody(thumbnail->previewData());
    } else {
        mContentType = QStringLiteral("image/") + format.toLower();
        appendBody(thumbnail->thumbnailData());
    }
}

void KMediaServerClient::sendThumbnail(KThumbnail *thumbnail)
{
    Q_UNUSED(thumbnail);
    // Cleared before the route runs again, which then judges the picture by its state and not by
    // what was awaited.
    mPendingThumbnail = nullptr;
    answer();
}

bool KMediaServerClient::playTraffic(const QString &argument)
{
    const qsizetype cut = argument.indexOf(u'\\');
    bool ok = false;
    // The id reaches to the first backslash, so "17\song.mp3" gives 17. Text that is not a number
    // leaves ok false and ends as 404.
    const qint32 id = (cut < 0 ? argument : argument.left(cut)).toInt(&ok);
    KNetwork *net = network();
    KNetworkTraffic *traffic = KNetworkServices::traffic(net);
    // The cast turns away ids of uploads, sources and directories; only a file being downloaded
    // can be streamed.
    auto *download = ok && traffic ? qobject_cast<KTrafficDownloadFile *>(traffic->trafficItem(id)) : nullptr;
    if (!download) {
        mStatus = 404;
        return true;
    }
    setServedDownload(download);
    mAttachmentName = download->fileName();
    // The size of the complete file is announced although only part of it is here. The stream
    // waits at each gap and so keeps that promise as the bytes arrive.
    mTotalLength = download->size();
    mContentType = download->mimeType();
    if (mContentType.isEmpty())
        mContentType = QStringLiteral("application/octet-stream");
    // Makes the stream appear in the list of transfers; close() removes it again.
    createHttpUpload(download->partialFilePath(), mTotalLength);
    if (mHttpUpload)
        mHttpUpload->setStreaming(true);
    return true;
}

void KMediaServerClient::sendDownloadBlock()
{
    if (!mServedDownload || mClosed)
        return;
    KTrafficDownloadBlocks *blocks = mServedDownload->blocks();
    // Nothing has arrived yet. dataBlockReceived() calls again with the first block.
    if (!blocks || blocks->ranges().isEmpty())
        return;
    // Asks only about the next BlockSize bytes, cut at mEnd. If just 3000 of them follow on
    // without a gap, those 3000 are sent and the rest waits.
    const qint64 n = blocks->contiguousBytes(mPosition, qMin(mPosition + BlockSize, mEnd));
    // A gap: the stream waits here until the bytes arrive.
    if (n <= 0)
        return;
    const QByteArray data = mServedDownload->readPartialData(mPosition, n);
    // The bytes are recorded as present but cannot be read, so no new block would ever wake the
    // stream; it ends instead.
    if (data.isEmpty()) {
        finishStream();
        return;
    }
    mPosition += data.size();
    mCnx->sendData(data);
    if (mHttpUpload)
        mHttpUpload->setTransferred(mPosition);
    // Everything announced was handed to the connection, and close() lets it drain before it
    // disconnects.
    if (mPosition >= mEnd)
        finishStream();
}

bool KMediaServerClient::openSharedFile(const QString &argument, bool asAttachment)
{
    bool ok = false;
    const qint32 id = argument.toInt(&ok);
    KUserMe *mine = me();
    // A number that cannot be read, or no signed-in user, gives no item. Owner and folder are
    // checked afterwards, because an id alone says nothing about who may have the file.
    KSharedItem *item = ok && mine ? KSharedItem::findById(mine, id) : nullptr;
    if (!item || item->owner() != mine || !item->isFile() || !isReachable(item)) {
        mStatus = 404;
        return true;
    }
    const QString local = item->localPath();
    struct stat info;
    // Only the file's existence is asked here, so one that has been deleted since the last scan
    // gives 404 before anything is set up for it.
    if (local.isEmpty() || ::stat(KFileName::encode(local).constData(), &info) != 0) {
        mStatus = 404;
        return true;
    }
    // Done before the opening, so that a change or a deletion of the item ends the answer from
    // this moment on.
    setServedItem(item);
    mContentType = item->mimeType();
    if (mContentType.isEmpty())
        mContentType = QStringLiteral("application/octet-stream");
    // The length recorded in the share is announced, not the one on disk; sendFileBlock() ends the
    // answer if the file turns out shorter.
    mTotalLength = item->size();
    mAttachment = asAttachment;
    mAttachmentName = item->name();
    if (mFile)
        mFile->close();
    mFile = std::make_unique<QFile>();
    // The file stays open until close(). The sender reads through its descriptor, so it must not
    // be closed before the sender has stopped.
    if (!KFileName::openForReading(*mFile, local)) {
        mFile.reset();
        mStatus = 404;
        return true;
    }
    createHttpUpload(QDir::toNativeSeparators(local), mTotalLength);
    return true;
}

bool KMediaServerClient::playObject(const QString &argument)
{
    return openSharedFile(argument, false);
}

bool KMediaServerClient::downloadObject(const QString &argument)
{
    return openSharedFile(argument, true);
}

// Returns false whenever the sending thread cannot take the answer. Nothing has been sent then, so
// answer() can go on with the header and the blocks itself.
bool KMediaServerClient::startSender(const THttpResponse &header)
{
    // A relay channel, or anything already waiting to go, keeps the answer here.
    if (mTunnel || !mCnx->isConnected() || !mCnx->isOutputEmpty() || !mCnx->socket())
        return false;
    const qintptr descriptor = mCnx->socket()->descriptor();
    // The thread writes straight to the socket's descriptor, past the connection's own output.
    // That output must be empty, or waiting bytes would land in the middle of the answer.
    if (!KMediaSender::isSupported(descriptor))
        return false;
    if (mServedItem->isFile()) {
        // Without a usable descriptor the blocks are read through QFile instead.
        if (!mFile || !mFile->isOpen() || mFile->handle() < 0)
            return false;
        mSender = std::make_unique<KMediaSender>(descriptor, header.toByteArray(), mFile->handle(), mPosition, mEnd);
    } else {
        // One path for each entry, in the same order, already in the form the file system takes.
        QList<QByteArray> paths;
        paths.reserve(mEntries.size());
        for (const TZipEntry &entry : std::as_const(mEntries))
            paths.append(KFileName::encode(entry.localPath));
        mSender = std::make_unique<KMediaSender>(descriptor, header.toByteArray(), mEntries, paths);
    }
    mSender->setIdleTimeoutMs(sendIdleTimeoutMs());
    if (!mSender->isReady()) {
        // mSender must be null when it is not used, since sendNext() and watchSending() take a set
        // one to mean that the thread does the work.
        mSender.reset();
        return false;
    }
    connect(mSender.get(), &KMediaSender::progressed, this, &KMediaServerClient::senderProgressed);
    connect(mSender.get(), &KMediaSender::finished, this, &KMediaServerClient::senderFinished);
    // The counters belong to one sending, and checkEntriesAhead() starts from them.
    mCheckedEntries = 0;
    mCheckFailed = false;
    mShownEntry = -1;
    // The first entries of an archive are released before the thread starts, so that it finds
    // something to send right away.
    if (!mServedItem->isFile())
        checkEntriesAhead();
    mSender->start();
    return true;
}

void KMediaServerClient::checkEntriesAhead()
{
    // Once an entry has failed, nothing after it is released any more.
    if (!mSender || mCheckFailed)
        return;
    const int current = mSender->entry();
    const qint64 sent = mSender->position();
    // The entry being sent and the next one are always checked, and further ones as long as they
    // start within CheckAheadBytes of what was sent. At entry 0 that is at least entries 0 and 1;
    // many small files are released together, so the thread need not wait for each.
    while (mCheckedEntries < mEntryCount
           && (mCheckedEntries <= current + 1 || mEntries.at(mCheckedEntries).headerOffset < sent + CheckAheadBytes)) {
        if (!entryStillMatches(mEntries.at(mCheckedEntries))) {
            mCheckFailed = true;
            // The file has changed since the archive's length was worked out, so the archive
            // cannot be finished as announced. The thread stops before this entry.
            mSender->stopAt(mCheckedEntries);
            break;
        }
        ++mCheckedEntries;
    }
    // Passes on the count of checked entries: with 3 the thread may send entries 0, 1 and 2. After
    // a failure this still releases those before the bad one.
    mSender->allow(mCheckedEntries);
}

void KMediaServerClient::senderProgressed()
{
    // The signal can still be on its way when the sender has been stopped by close().
    if (!mSender || mClosed)
        return;
    // Tells the sender that its report was taken, before the values are read.
    mSender->acknowledge();
    if (mServedItem && mServedItem->isFile()) {
        mPosition = mSender->position();
        if (mHttpUpload)
            mHttpUpload->setTransferred(mPosition);
        return;
    }
    const int entry = mSender->entry();
    // For an archive mPosition counts within the current entry, and mArchiveBytes within the
    // whole; the transfer shows the second.
    mPosition = mSender->entryPosition();
    mArchiveBytes = mSender->position();
    if (mHttpUpload) {
        // The name is set only when the entry changes, not with every report, and the bound covers
        // a sender that is past its last entry.
        if (entry != mShownEntry && entry < mEntries.size()) {
            mShownEntry = entry;
            mHttpUpload->setZipName(mHttpUpload->name() + QStringLiteral(" ( ") + mEntries.at(entry).name
                                    + QStringLiteral(" )"));
        }
        mHttpUpload->setTransferred(mArchiveBytes);
    }
    // The sending has moved on, so more entries may now lie within reach.
    checkEntriesAhead();
}

void KMediaServerClient::senderFinished()
{
    if (!mSender || mClosed)
        return;
    // Takes the last positions while the sender still exists, so the transfer and the log line
    // show how far it really got.
    senderProgressed();
    if (mSender->isStalled())
        qCInfo(lcMedia) << "media answer ended: its caller took nothing for" << sendIdleTimeoutMs() << "ms";
    // The thread is stopped before its object is destroyed. With mSender empty, close() then has
    // nothing left to do for it.
    mSender->stop();
    mSender.reset();
    finishStream();
}

void KMediaServerClient::sendFileBlock()
{
    if (!mFile || mClosed)
        return;
    // Either a full block or what is left up to mEnd, so a range does not run on past its last
    // byte.
    const qint64 n = qMin<qint64>(mEnd - mPosition, BlockSize);
    if (n <= 0)
        return;
    // Only the first block of a range really seeks: with "bytes=200-" the file stands at 0 and
    // mPosition at 200. After that reading keeps both in step.
    if (mFile->pos() != mPosition && !mFile->seek(mPosition)) {
        finishStream();
        return;
    }
    const QByteArray data = mFile->read(n);
    // A file shorter than announced ends the answer here.
    if (data.isEmpty()) {
        finishStream();
        return;
    }
    // Moved by what was really read, which may be less than was asked for; the next readyWrite
    // goes on from there.
    mPosition += data.size();
    mCnx->sendData(data);
    if (mHttpUpload)
        mHttpUpload->setTransferred(mPosition);
    if (mPosition >= mEnd)
        finishStream();
}
