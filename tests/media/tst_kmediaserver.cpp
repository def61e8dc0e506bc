#include "core/kactionid.h"
#include "core/kclock.h"
#include "core/kthumbnail.h"
#include "media/kmediaserver.h"
#include "core/ktranslator.h"
#include "media/kmediaserverclient.h"
#include "network/knetwork.h"
#include "network/listener/kcnxhttp.h"
#include "network/wire/ksocket.h"
#include "platform/kplayerlauncher.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testimages.h"
#include "testmainservices.h"
#include "testprompts.h"
#include "testtrafficitem.h"
#include "urlcatcher.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QUrlQuery>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

namespace {

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
// Bob is a contact whose files are not shared here, so routes that name him must find nothing,
// while downloads can be given him as their source.
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>198.51.100.7</publicip>"
    "<privateip>127.0.0.2</privateip><port>5000</port><key>bob-key</key></address></accepteduser>");

// What came back for one request.
struct Reply
{
    // Stays 0 until a whole head has been parsed. Several loops take 0 to mean that the answer has
    // not come yet.
    int status = 0;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Whether the connection was over when reading stopped. It tells an answer ended by the server
    // from one where the reader left off at the announced length.
    bool closed = false;

    QByteArray header(const QByteArray &name) const
    {
        // Names are compared without regard to case and the first match counts. A missing header
        // and an empty one both give an empty value, so tests that need the difference ask has()
        // instead.
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    bool has(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Splits what the server sent into the status, header lines and body.
Reply parse(const QByteArray &all, bool closed)
{
    Reply reply;
    reply.closed = closed;
    // Without the blank line the head is still on its way: the result keeps status 0 and no
    // headers, and the caller can parse again when more has arrived.
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = all.left(end).split('\n');
    reply.statusLine = lines.value(0).trimmed();
    // "HTTP/1.1 404 Not Found" splits at the spaces and its second part gives 404. A line with no
    // second part gives 0 rather than an error.
    reply.status = reply.statusLine.split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // The first colon divides name and value, so a value may hold more of them, as the time in
        // "Date: Sun, 13 Dec 2026 17:03:09 GMT" does. A line with no name before its colon is left
        // out.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Skips the four bytes of the blank line. The body is whatever has come so far, which may be
    // less than the announced length.
    reply.body = all.mid(end + 4);
    return reply;
}

// A socket on the server's side of a relay channel: whatever is written is kept, and
// confirmed at once.
class ChannelSocket : public KSocket
{
    Q_OBJECT
public:
    // There is no connecting step on a channel, so the socket starts out connected. The using line
    // below brings back the base class's other read overloads, which the override in this class
    // would hide.
    ChannelSocket() { setState(Connected); }
    using KSocket::read;
    void feed(const QByteArray &bytes)
    {
        // The bytes must be in the buffer before the signal: a directly connected reader runs
        // inside the emit and looks for them at once.
        mIn += bytes;
        emit readyRead();
    }
    void connectToHost(const QString &, quint16) override { }
    void disconnectFromHost() override { setState(Unconnected); }
    void abort() override { setState(Unconnected); }
    QString peerAddress() const override { return QString(); }
    qint64 bytesAvailable() const override { return mIn.size(); }
    qint64 bytesToWrite() const override { return 0; }
    bool canReadLine() const override { return mIn.contains('\n'); }
    QByteArray readLine() override
    {
        // The line keeps its "\n". With no line end in the buffer indexOf gives -1, so left(0)
        // returns nothing and remove(0, 0) takes nothing, and a partial line waits for the rest.
        const qsizetype end = mIn.indexOf('\n');
        const QByteArray line = mIn.left(end + 1);
        mIn.remove(0, end + 1);
        return line;
    }
    qint64 read(char *data, qint64 maxSize) override
    {
        // A short buffer gives a short read, down to 0 bytes when it is empty; 0 here does not
        // mean that the channel has closed.
        const qint64 n = qMin<qint64>(maxSize, mIn.size());
        memcpy(data, mIn.constData(), size_t(n));
        mIn.remove(0, n);
        return n;
    }
    qint64 write(const char *data, qint64 size) override
    {
        out.append(data, size);
        // The confirmation comes from the event loop and not from inside write(). A sender that
        // writes its next block on bytesWritten would otherwise call itself deeper with each
        // block. With this as the context, a pending confirmation is dropped if the socket goes
        // first.
        QMetaObject::invokeMethod(
            this, [this, size] { emit bytesWritten(size); }, Qt::QueuedConnection);
        return size;
    }
    QByteArray out;

private:
    QByteArray mIn;
};

// Holds every thread of the shares' pool, so that a thumbnail stays queued until released.
// The tasks share the semaphores rather than point at the hold: a pool thread woken late
// is still inside acquire() when the hold has gone out of scope, and must not write into
// what the stack holds there by then.
class PoolHold
{
public:
    PoolHold()
        : mCount(KSharePool::instance()->maxThreadCount())
        , mState(std::make_shared<State>())
    {
        // As many tasks as the pool has threads: each reports that it has started and then blocks,
        // so work queued afterwards finds no free thread.
        for (int i = 0; i < mCount; ++i) {
            KSharePool::run([state = mState] {
                state->started.release();
                state->release.acquire();
            });
        }
        // tryAcquire takes the whole number or nothing. With four threads and three tasks started,
        // the three permits stay where they are and the next turn tries again. After this wait the
        // pool is fully held, unless the ceiling came first.
        TestWait::spin([this] { return mState->started.tryAcquire(mCount); }, TestWait::ceiling());
    }
    ~PoolHold() { release(); }
    void release()
    {
        // The count is swapped for 0 as it is used, so a test may release early and the destructor
        // then does nothing. Releasing twice would leave spare permits behind.
        if (mCount > 0)
            mState->release.release(std::exchange(mCount, 0));
    }

private:
    // One semaphore counts the tasks that have begun, the other holds them. Each task owns a share
    // of this state and keeps it alive until it has left acquire().
    struct State
    {
        QSemaphore started;
        QSemaphore release;
    };
    int mCount;
    std::shared_ptr<State> mState;
};

// Makes test data that can be told apart by position and by seed. The term i / 251 breaks the
// period of 256 that i * 7 alone would have: with seed 1, byte 0 is 13 and byte 256 is 14, not 13
// again. A block sent twice or from an offset wrong by 256 therefore shows.
QByteArray bytesOf(qint64 size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed * 13 + i / 251) & 0xFF);
    return data;
}

// Lets expected headers be written as spaced byte pairs, in the order in which they stand in the
// file.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// One request over loopback, its answer read on a thread of its own, so that the test's
// thread can be kept busy meanwhile; the first and the last bytes are kept. With leaveAfter,
// the reader closes the connection once it has read that many bytes.
class ThreadReader
{
public:
    // 64 KiB from each end are enough for the headers and the closing records the tests look at;
    // keeping the whole of a 256 MiB answer would only cost memory.
    static constexpr qsizetype Kept = 65536;

    ThreadReader(quint16 port, const QByteArray &request, qint64 leaveAfter = -1)
    {
        mThread = std::thread([this, port, request, leaveAfter] { run(port, request, leaveAfter); });
    }
    // Waits until the reading is over, so the thread never touches members that are gone. It
    // returns once the server has closed or the reader has left by itself.
    ~ThreadReader() { mThread.join(); }

    std::atomic<qint64> received{0};
    std::atomic<bool> done{false};
    // Read only once done.
    QByteArray head;
    QByteArray tail;

private:
    void run(quint16 port, const QByteArray &request, qint64 leaveAfter)
    {
        // Plain system calls are used here because they block in this thread and need no event
        // loop, so the reading does not depend on the test's thread at all.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where the default would
        // be a signal that ends the process. A failed connect or an incomplete send skips the
        // loop, and the reader is done with nothing received.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
            && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            for (;;) {
                const ssize_t n = ::recv(fd, block.data(), size_t(block.size()), 0);
                if (n <= 0)
                    break;
                // Fills up to the limit and then stays as it is: a first block of 100000 bytes
                // leaves 65536 here, and later blocks add nothing.
                if (head.size() < Kept)
                    head.append(block.constData(), qMin<qsizetype>(n, Kept - head.size()));
                tail.append(block.constData(), n);
                // Cut back only when it has grown past twice the limit, so that small blocks do
                // not move the memory each time. Once enough has arrived, it holds between 64 and
                // 128 KiB of the latest bytes.
                if (tail.size() > 2 * Kept)
                    tail.remove(0, tail.size() - Kept);
                received += n;
                // Checked after a whole block, so the reader may leave a little later than asked,
                // by less than one block of 1 MiB.
                if (leaveAfter >= 0 && received >= leaveAfter)
                    break;
            }
        }
        if (fd >= 0)
            ::close(fd);
        // Set last, after the socket is closed and the last append. Since the flag is atomic, a
        // thread that sees it true also sees the finished head and tail; before that they must not
        // be read.
        done = true;
    }

    std::thread mThread;
};

} // namespace

// The media server over real loopback connections: access, errors and the answer's
// header, ranges, streams of files and running downloads, previews, avatars, folders as
// ZIP files checked byte for byte and read back with minizip, listings, the start page,
// the access log, and the player started for a running download.
class tst_KMediaServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accessAndErrors_data();
    void accessAndErrors();
    void answerHeader();
    void fileRoutesRunNothing_data();
    void fileRoutesRunNothing();
    void activeContent_data();
    void activeContent();
    void pairingLetsOneBrowserIn();
    void pairingRefusals_data();
    void pairingRefusals();
    void secondRequesterIsRefused();
    void browserSessionEnds();
    void forwardHandsOnTheWebsiteAddress();
    void playerAddressOpensOneStream();
    void playerAddressEndsAfterItsStreams();
    void stalledCallersLeaveTheBrowserItsPlaces();
    void stalledAnswersEndAndFreeTheirPlaces();
    void relayedCallers_data();
    void relayedCallers();
    void ranges_data();
    void ranges();
    void fileStreams();
    void answerGoesOnWhileThisThreadIsBusy_data();
    void answerGoesOnWhileThisThreadIsBusy();
    void callerLeavingMidway_data();
    void callerLeavingMidway();
    void shortenedOrModifiedFileEndsTheAnswer();
    void runningDownloadWaitsAtAGap();
    void runningDownloadStreamsWholeAsItCompletes_data();
    void runningDownloadStreamsWholeAsItCompletes();
    void previewWaitsForThePicture();
    void avatarOnlyMine();
    void zipVector();
    void zipNamesAndOrder();
    void zipStopsAtAChangedFile();
    void pictureOrRatingLeavesTheAnswerWhole();
    void zipRefusals();
    void zipTransferItemAndList();
    void folderListing();
    void listingInBlocks();
    void trafficListing();
    void trafficSummary();
    void startPage();
    void startPageInTheProgramsLanguage();
    void accessLog();
    void accessLogSize();
    void playTraffic();
    void runtimeFile();
    void connectionLimits();

private:
    KSharedFolderMe *shareMine(const QString &name, bool http);
    QString write(const QString &relative, const QByteArray &bytes, const QDateTime &modified = QDateTime());
    // The directory's order is the system's: the child named goes last, as a test needs.
    static void putLast(KSharedItem *parent, const QString &name)
    {
        KSharedItem *child = parent ? parent->childByName(name) : nullptr;
        if (!child)
            return;
        // Taken out and added again, the child stands at the end. A missing parent or child has
        // returned above, so a wrong name leaves the order as it was.
        parent->removeChild(child, true);
        parent->addChild(child);
    }
    KSharedItem *mine(const QString &relative) const
    {
        // Share paths are written with backslashes: mine("Files\\f1000.bin") looks up
        // \\Alice\Files\f1000.bin.
        return KSharedItem::findByPath(QStringLiteral("\\\\Alice\\") + relative);
    }
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    QByteArray request(const QByteArray &method, const QString &target, const QByteArray &extra = QByteArray()) const;
    // Sends a raw request and reads the answer: to its close, or to its announced length
    // when the server leaves the closing to the caller.
    Reply call(const QByteArray &raw, bool toClose = false);
    Reply get(const QString &target, bool toClose = false) { return call(request("GET", target), toClose); }
    // Plays one of my files to a reader that holds back after its first 64 KiB, makes the
    // change while the answer is under way, then reads it to its close.
    Reply playAround(const KSharedItem *file, const std::function<void()> &change);
    // The private area's path without its last "/", where the browser's routes lie.
    QByteArray priv() const { return mMedia->privatePath().chopped(1).toLatin1(); }
    // A request on the plain addresses, without a cookie.
    QByteArray plain(const QByteArray &method, const QString &target, const QByteArray &extra = QByteArray()) const
    {
        // Extra headers have to bring their own line ends, since the "\r\n" added last is the
        // blank line that ends the head.
        return method + ' ' + target.toUtf8()
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(mListener->serverPort()) + "\r\n" + extra + "\r\n";
    }
    // The window's pairing question, as the test answers it.
    struct Asked
    {
        // The codes shown, in order, so a test can see both which code was asked about and that
        // the window asked just once.
        QStringList codes;
        // Kept rather than called, so that a test can poll while the question is still open and
        // answer it when it chooses.
        std::function<void(bool)> answer;
    };
    void catchPairingQuestions(Asked *asked);
    // A browser pairing: the page's first call, then its polls.
    Reply askToPair() { return call(plain("POST", QStringLiteral("/pair"))); }
    Reply poll(const QByteArray &secret)
    {
        return call(plain("POST", QStringLiteral("/pair/wait"), "X-Pairing: " + secret + "\r\n"));
    }
    // A body that is not JSON, such as that of a refusal, gives an empty object, whose state then
    // reads as an empty string.
    static QJsonObject json(const Reply &reply) { return QJsonDocument::fromJson(reply.body).object(); }
    // The header line of the browser that signed in.
    QByteArray cookieLine() const
    {
        // Uses the token of this run as the cookie's value, which opens the private area without a
        // pairing. The line carries its own "\r\n".
        return "Cookie: " + mMedia->cookieName().toLatin1() + '=' + mMedia->accessToken().toLatin1() + "\r\n";
    }
    QList<QPair<QString, QByteArray>> unzipAll(const QByteArray &archive);

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<QTemporaryDir> mTree;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<QTcpServer> mListener;
    // A bare pointer, because cleanup and one test delete it at a chosen moment: the server has to
    // go before the listener and the network it was given.
    KMediaServer *mMedia = nullptr;
    TestPrompts mPrompts;
};

void tst_KMediaServer::initTestCase()
{
    TestApp::useProgramSettings();
    // This version shows up again in the Server header that answerHeader expects.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.6"));
}

void tst_KMediaServer::init()
{
    // Both time-outs are references to process-wide values. Some tests shorten or stretch them, so
    // they are set afresh before each test.
    KMediaServerClient::headTimeoutMs() = 15000;
    KMediaServerClient::sendIdleTimeoutMs() = 60000;
    mData = std::make_unique<QTemporaryDir>();
    mTree = std::make_unique<QTemporaryDir>();
    QVERIFY(mData->isValid() && mTree->isValid());
    mFix = std::make_unique<UsersFixture>(kMe, QString(), QStringLiteral("the-session"));
    mServices = std::make_unique<TestMainServices>(mFix->network());
    mServices->dataDir = mData->path();
    // Adds Bob as an accepted contact to the network that the fixture made with me alone.
    mFix->network()->updateObjectFromXml(mFix->element(kBob));

    // The sizes and seeds are repeated in the tests, which rebuild the expected bytes with
    // bytesOf: f1000.bin is bytesOf(1000, 1) in ranges(), f8192.bin is bytesOf(8192, 2) in
    // fileStreams(). A change here has to be made there too.
    QVERIFY(!write(QStringLiteral("Files/f1000.bin"), bytesOf(1000, 1)).isEmpty());
    QVERIFY(!write(QStringLiteral("Files/f8192.bin"), bytesOf(8192, 2)).isEmpty());
    QVERIFY(!write(QStringLiteral("Files/empty.bin"), QByteArray()).isEmpty());
    QVERIFY(!write(QStringLiteral("Files/notes.txt"), QByteArray("some notes")).isEmpty());
    // The "&" in this name has to come out escaped in the XML listings.
    QVERIFY(!write(QStringLiteral("Files/Tom & Jerry.avi"), QByteArray("0123456789")).isEmpty());
    QVERIFY(!write(QStringLiteral("Files/pic.png"), TestImages::encode(TestImages::noise(QSize(300, 200)), "PNG"))
                 .isEmpty());
    QVERIFY(QDir().mkpath(mTree->filePath(QStringLiteral("Files/Empty dir"))));
    QVERIFY(!write(QStringLiteral("Files/Full dir/x.txt"), QByteArray(5000, 'x')).isEmpty());
    QVERIFY(!write(QStringLiteral("Private/secret.txt"), QByteArray("secret")).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Files"), true));
    // Shared with my contacts but not available from HTTP, so its contents must stay out of reach
    // of the browser's routes.
    QVERIFY(shareMine(QStringLiteral("Private"), false));

    mListener = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free one, so test programs may run side by side. The port is
    // then read back wherever an address or a Host header is written.
    QVERIFY(mListener->listen(QHostAddress::LocalHost, 0));
    mMedia = new KMediaServer(mFix->network(), mListener.get());
    // The server has to know the real port, since its addresses and the name of its cookie, such
    // as tlmedia_PORT, contain it.
    mMedia->setPort(mListener->serverPort());
    KMainServices::setPrompts(&mPrompts);
    // The listener only accepts; the server gets each socket from here. Looping takes up the
    // connections that share one signal.
    connect(mListener.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = mListener->nextPendingConnection())
            mMedia->createClient(socket);
    });
}

void tst_KMediaServer::cleanup()
{
    // Hooks go first, so that nothing started during the teardown calls a launcher or a prompt
    // that belongs to a finished test.
    KPlayerLauncher::setLauncher({});
    KMainServices::setPrompts(nullptr);
    mPrompts.onAskPairBrowser = nullptr;
    // The server holds pointers to the listener and the network, so it is deleted before either of
    // them.
    delete mMedia;
    mMedia = nullptr;
    mListener.reset();
    mServices.reset();
    mFix.reset();
    // Objects given to deleteLater() would otherwise wait for the next event loop. They are
    // destroyed here, before the folders below are removed, so that open files are closed by then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mTree.reset();
    mData.reset();
}

QString tst_KMediaServer::write(const QString &relative, const QByteArray &bytes, const QDateTime &modified)
{
    const QString path = mTree->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The path returned doubles as the sign of success: an empty string means that the file could
    // not be opened or fully written. An empty file still succeeds, since 0 bytes written equals
    // its size of 0.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    // Buffered bytes must reach the file before its time is set. Written out later, on closing,
    // they would set the modification time to now again.
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

KSharedFolderMe *tst_KMediaServer::shareMine(const QString &name, bool http)
{
    const QString source = mTree->filePath(name);
    QDir().mkpath(source);
    QDomDocument doc;
    // Name and source are escaped, so that an "&" or "<" in a folder's name leaves the XML well
    // formed.
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>1</access>"
                                  "<forallgroups>1</forallgroups><availablefromhttp>%3</availablefromhttp>"
                                  "</sharedfolder>")
                       .arg(name.toHtmlEscaped(), source.toHtmlEscaped())
                       .arg(http ? 1 : 0));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // The folder reads its files in the background, and readFinished comes through the event loop.
    // The spy is set up before the loop turns, so the signal cannot be missed.
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    if (!read.wait(TestWait::ceiling())) {
        delete folder;
        return nullptr;
    }
    // Joined to my share only once it has been read, so tests find the children and sizes in
    // place. A folder that timed out is deleted above, as nothing else owns it yet.
    mFix->network()->me()->share()->addChild(folder);
    return folder;
}

QByteArray tst_KMediaServer::request(const QByteArray &method, const QString &target, const QByteArray &extra) const
{
    // A request as the signed-in browser sends it: the target is put behind the private area's
    // path and the cookie goes along. The User-Agent is fixed because the access log is compared
    // with it.
    return method + ' ' + priv() + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(mListener->serverPort()) + "\r\nUser-Agent: tester/1\r\n" + cookieLine() + extra + "\r\n";
}

Reply tst_KMediaServer::call(const QByteArray &raw, bool toClose)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    if (!socket.waitForConnected(TestWait::ceiling()))
        return Reply();
    socket.write(raw);
    QByteArray all;
    bool closed = false;
    // An answer to HEAD announces a length but has no body, so waiting for that many bytes would
    // not end. Such a call reads until the server closes.
    const bool head = raw.startsWith("HEAD ");
    connect(&socket, &QTcpSocket::disconnected, this, [&closed] { closed = true; });
    TestWait::spin(
        [&] {
            all += socket.readAll();
            // Both the signal and the state are looked at, so a connection that ended before the
            // signal was connected also ends the wait.
            if (closed || socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            if (toClose)
                return false;
            // Everything received is parsed again at each turn. With "content-length: 237" the
            // wait ends when 237 bytes stand behind the blank line; an answer without a length is
            // read to its close.
            const Reply r = parse(all, false);
            if (r.status == 0 || !r.has("content-length"))
                return false;
            return head ? false : r.body.size() >= r.header("content-length").toLongLong();
        },
        TestWait::ceiling());
    // Bytes that came together with the close are still in the socket. If the wait ran out
    // instead, the partial answer is returned and the test's comparisons fail on it.
    all += socket.readAll();
    return parse(all, closed || socket.state() == QAbstractSocket::UnconnectedState);
}

// Reads the archive with a ZIP library of its own, as a check independent of the byte comparisons.
// The result keeps the order of the central directory; an archive that cannot be written or opened
// gives an empty list.
QList<QPair<QString, QByteArray>> tst_KMediaServer::unzipAll(const QByteArray &archive)
{
    QList<QPair<QString, QByteArray>> files;
    const QString path = mData->filePath(QStringLiteral("read.zip"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size())
        return files;
    // Closed before the library opens the file by its path, so that the buffered end of the
    // archive, where the directory stands, is on disk.
    out.close();
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return files;
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        QByteArray data;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[8192];
            int n = 0;
            while ((n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0)
                data.append(buffer, n);
            // The stored CRC-32 is checked on closing.
            if (unzCloseCurrentFile(zip) != UNZ_OK)
                data = QByteArray("bad crc");
        }
        files.append({QString::fromUtf8(name), data});
    }
    unzClose(zip);
    return files;
}

// --- access and errors ----------------------------------------------------------------------

void tst_KMediaServer::accessAndErrors_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The raw requests name the port, the token, the signed-in browser's cookie line and
    // the private area's path (without its last "/") as PORT, TOKEN, COOKIE and PRIV.
    QTest::newRow("no second slash") << QByteArray("GET PRIV/getavatar HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n")
                                     << 404 << QByteArray("Not Found");
    QTest::newRow("unknown command") << QByteArray("GET PRIV/nothing/1 HTTP/1.1\r\nHost: localhost:PORT\r\nCOOKIE\r\n")
                                     << 404 << QByteArray("Not Found");
    QTest::newRow("DELETE") << QByteArray("DELETE PRIV/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 405
                            << QByteArray("Method Not Allowed");
    // The version is refused before anything is looked up, although the cookie and the path are
    // good.
    QTest::newRow("HTTP/1.0") << QByteArray("GET PRIV/ HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 505
                              << QByteArray("HTTP Version Not Supported");
    QTest::newRow("no cookie") << QByteArray("GET PRIV/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << 401
                               << QByteArray("Access denied");
    QTest::newRow("a wrong cookie") << QByteArray(
        "GET PRIV/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCookie: tlmedia_PORT=0123456789abcdef0123456789abcdef\r\n\r\n")
                                    << 401 << QByteArray("Access denied");
    // The cookie's name carries the port of the server it belongs to. The right token under the
    // name for port 1 therefore counts for nothing here.
    QTest::newRow("another copy's cookie")
        << QByteArray("GET PRIV/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCookie: tlmedia_1=TOKEN\r\n\r\n") << 401
        << QByteArray("Access denied");
    // An address is seen by pages, players and the process list: no token counts there.
    QTest::newRow("the token in the address")
        << QByteArray("GET PRIV/?t=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << 401
        << QByteArray("Access denied");
    QTest::newRow("the cookie's name in the address")
        << QByteArray("GET PRIV/?tlmedia_PORT=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << 401
        << QByteArray("Access denied");
    QTest::newRow("wrong Host") << QByteArray("GET PRIV/ HTTP/1.1\r\nHost: evil.example:PORT\r\nCOOKIE\r\n") << 401
                                << QByteArray("Access denied");
    QTest::newRow("no Host") << QByteArray("GET PRIV/ HTTP/1.1\r\nCOOKIE\r\n") << 401 << QByteArray("Access denied");
    QTest::newRow("session id instead of the token on this computer")
        << QByteArray("GET PRIV/?sid=the-session HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << 401
        << QByteArray("Access denied");
    // The private area is nowhere else: not at the root, not under a path guessed.
    QTest::newRow("the cookie at the root")
        << QByteArray("GET /browsesmalltraffic/x HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 401
        << QByteArray("Access denied");
    QTest::newRow("a path guessed") << QByteArray(
        "GET /p/0123456789abcdef0123456789abcdef/browsesmalltraffic/x HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n")
                                    << 401 << QByteArray("Access denied");
    // The expected body is empty, which means here that it is not compared; the row is about
    // getting in with a cookie that stands second in its line.
    QTest::newRow("token in the cookie among others") << QByteArray(
        "GET PRIV/browsesmalltraffic/x HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCookie: a=1; tlmedia_PORT=TOKEN\r\n\r\n")
                                                      << 200 << QByteArray();
    QTest::newRow("POST served like GET")
        << QByteArray("POST PRIV/browsesmalltraffic/x HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 200
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><smalltraffic><downloads>0</downloads>"
                      "<uploads>0</uploads><downloadsspeed>0</downloadsspeed><uploadsspeed>0</uploadsspeed>"
                      "</smalltraffic>");
    // As the start page asks: the listings of transfers need no argument.
    QTest::newRow("POST without an argument")
        << QByteArray("POST PRIV/browsesmalltraffic HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 200
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><smalltraffic><downloads>0</downloads>"
                      "<uploads>0</uploads><downloadsspeed>0</downloadsspeed><uploadsspeed>0</uploadsspeed>"
                      "</smalltraffic>");
    QTest::newRow("another command without an argument")
        << QByteArray("GET PRIV/browsedirectory HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 404
        << QByteArray("Not Found");
    // The echo holds the request line alone. The Host, X and Cookie lines sent with it do not come
    // back, so a page cannot read its own cookie that way.
    QTest::newRow("TRACE echo") << QByteArray("TRACE PRIV/a/b HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX: y\r\nCOOKIE\r\n")
                                << 200 << QByteArray("TRACE PRIV/a/b HTTP/1.1\r\n\r\n");
    QTest::newRow("another user's avatar")
        << QByteArray("GET PRIV/getavatar/Bob HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n") << 404
        << QByteArray("Not Found");
    QTest::newRow("a folder not mine") << QByteArray(
        "GET PRIV/browsedirectory/Bob HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nCOOKIE\r\n")
                                       << 404 << QByteArray("Not Found");
}

void tst_KMediaServer::accessAndErrors()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // COOKIE stands for a whole header line with its "\r\n", so the "\r\n" behind it in a row
    // becomes the blank line that ends the head. The expected body needs the private path as well,
    // for the echo.
    raw.replace("COOKIE", cookieLine());
    raw.replace("PRIV", priv());
    body.replace("PRIV", priv());
    raw.replace("PORT", QByteArray::number(mListener->serverPort()));
    raw.replace("TOKEN", mMedia->accessToken().toLatin1());
    // Anything but 200 must be closed by the server, so those calls read to the close; a 200 is
    // read to its announced length.
    const Reply reply = call(raw, status != 200);
    QCOMPARE(reply.status, status);
    if (!body.isEmpty())
        QCOMPARE(reply.body, body);
    QCOMPARE(reply.header("content-length").toLongLong(), reply.body.size());
    if (status != 200) {
        // For errors the body and the reason in the status line are the same words, as in
        // "HTTP/1.1 404 Not Found" with the body "Not Found".
        QCOMPARE(reply.statusLine, QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + body);
        QCOMPARE(reply.header("content-type"), QByteArray("text/plain; charset=utf-8"));
        QVERIFY(reply.closed);
        QVERIFY(!reply.has("Set-Cookie"));
    }
    // A refusal or an echo is never a page of ours either.
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    if (status != 200)
        QCOMPARE(reply.header("Content-Security-Policy"), QByteArray("sandbox"));
    // The header belongs to a 405 and must be missing from the other answers, so its presence is
    // compared with the status.
    QCOMPARE(reply.has("Allow"), status == 405);
    if (status == 405)
        QCOMPARE(reply.header("Allow"), QByteArray("GET, HEAD, TRACE"));
}

void tst_KMediaServer::answerHeader()
{
    // The clock stands still for this one request, so that the Date header can be compared to the
    // second. It is put back before the first check, because a failed check returns from the
    // function.
    KClock::set([] { return QDateTime(QDate(2026, 12, 13), QTime(17, 3, 9), Qt::UTC); });
    const Reply page = get(QStringLiteral("/"));
    KClock::set({});
    QCOMPARE(page.status, 200);
    QCOMPARE(page.statusLine, QByteArray("HTTP/1.1 200"));
    // The names are compared as a list, in the order and with the capitals sent, so a header
    // added, moved or dropped is noticed even when no line below asks for it.
    QList<QByteArray> names;
    for (const auto &h : page.headers)
        names << h.first;
    // The start page is the one page of ours: it alone runs its script.
    QCOMPARE(names,
             (QList<QByteArray>{"Date", "Expires", "Server", "Connection", "X-Content-Type-Options", "Referrer-Policy",
                                "X-Frame-Options", "Content-Security-Policy", "P3P", "Set-Cookie", "Cache-Control",
                                "content-type", "content-length"}));
    QCOMPARE(page.header("Content-Security-Policy"), QByteArray("frame-ancestors 'none'"));
    QCOMPARE(page.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(page.header("Date"), QByteArray("Sun, 13 Dec 2026 17:03:09 GMT"));
    QCOMPARE(page.header("Expires"), QByteArray("0"));
    QCOMPARE(page.header("Server"), QByteArray("TessaLoom/3.1.6"));
    QCOMPARE(page.header("Connection"), QByteArray("close"));
    QVERIFY(page.header("P3P").startsWith("policyref=\"http://"));
    QVERIFY(page.header("P3P").endsWith("/p3p.xml\",CP=\"NON DSP COR CURa PSA PSD OUR BUS NAV STA\""));
    // Renewed, for the private area's path alone: no server on another port receives it.
    QCOMPARE(page.header("Set-Cookie"),
             mMedia->cookieName().toLatin1() + '=' + mMedia->accessToken().toLatin1() + "; Path=" + priv()
                 + "/; HttpOnly; SameSite=Strict; Max-Age=900");
    QCOMPARE(page.header("Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(page.header("content-type"), QByteArray("text/html; charset=utf-8"));
    // The session id goes nowhere.
    QVERIFY(!page.body.contains("the-session"));
    // The token is 32 characters long, the same length as the pairing secret and the stream tokens
    // below.
    QCOMPARE(mMedia->accessToken().size(), 32);

    // HEAD: the same length, no body, and the server closes.
    const Reply head = call(request("HEAD", QStringLiteral("/")), true);
    QCOMPARE(head.status, 200);
    // A HEAD must announce what the GET would have sent, so the length is compared with the body
    // read before.
    QCOMPARE(head.header("content-length").toLongLong(), page.body.size());
    QVERIFY(head.body.isEmpty());
    QVERIFY(head.closed);

    // A file named for download: an ASCII fallback and the name itself.
    QCOMPARE(KMediaServerClient::contentDisposition(QStringLiteral("Été \"1\".txt")),
             QStringLiteral("attachment; filename=\"_t_ _1_.txt\"; filename*=UTF-8''%C3%89t%C3%A9%20%221%22.txt"));
    // Without a name both filename parameters are left out, rather than written empty.
    QCOMPARE(KMediaServerClient::contentDisposition(QString()), QStringLiteral("attachment"));
}

// Every route that hands out a file, and what a browser may do with it: nothing is
// sniffed, nothing runs in our origin, and documents and scripts are saved, not shown.
void tst_KMediaServer::fileRoutesRunNothing_data()
{
    QTest::addColumn<QString>("target"); // #name# stands for the id of Active/name, DOWNLOAD for the download's
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("disposition"); // empty: shown in place
    // An empty value also matches a header that is not there, so rows with it expect that no
    // Content-Disposition is sent.
    const QByteArray inPlace;
    QTest::newRow("a text played") << "/playobject/#notes.txt#" << QByteArray("text/plain") << inPlace;
    QTest::newRow("a picture played") << "/playobject/#pic.png#" << QByteArray("image/png") << inPlace;
    QTest::newRow("an SVG played") << "/playobject/#evil.svg#" << QByteArray("image/svg+xml")
                                   << QByteArray("attachment; filename=\"evil.svg\"; filename*=UTF-8''evil.svg");
    QTest::newRow("HTML in capitals played")
        << "/playobject/#PAGE.HTM#" << QByteArray("text/html")
        << QByteArray("attachment; filename=\"PAGE.HTM\"; filename*=UTF-8''PAGE.HTM");
    QTest::newRow("XML played") << "/playobject/#data.xml#" << QByteArray("application/xml")
                                << QByteArray("attachment; filename=\"data.xml\"; filename*=UTF-8''data.xml");
    QTest::newRow("a script played") << "/playobject/#app.js#" << QByteArray("application/javascript")
                                     << QByteArray("attachment; filename=\"app.js\"; filename*=UTF-8''app.js");
    QTest::newRow("a text downloaded") << "/downloadobject/#notes.txt#" << QByteArray("text/plain")
                                       << QByteArray("attachment; filename=\"notes.txt\"; filename*=UTF-8''notes.txt");
    QTest::newRow("an SVG still downloading, streamed")
        << "/playtraffic/DOWNLOAD" << QByteArray("image/svg+xml")
        << QByteArray("attachment; filename=\"arriving.svg\"; filename*=UTF-8''arriving.svg");
    QTest::newRow("a preview") << "/getpreview/Alice/Active/pic.png" << QByteArray("image/png") << inPlace;
    // The avatar's exact format is left open: the type is compared by its beginning.
    QTest::newRow("my avatar") << "/getavatar/Alice" << QByteArray("image/") << inPlace;
    QTest::newRow("a folder zipped") << "/downloaddirectory/Alice/Active.zip" << QByteArray("application/zip")
                                     << QByteArray("attachment; filename=\"Active.zip\"; filename*=UTF-8''Active.zip");
    // The address asks for all.zip, but the name offered for saving is that of the folder the
    // items lie in.
    QTest::newRow("items zipped") << "/downloadlist/Alice/Active/all.zip?list=#evil.svg#"
                                  << QByteArray("application/zip")
                                  << QByteArray("attachment; filename=\"Active.zip\"; filename*=UTF-8''Active.zip");
    QTest::newRow("a folder listed") << "/browsedirectory/Alice/Active" << QByteArray("text/xml") << inPlace;
    QTest::newRow("my transfers listed") << "/browsetraffic" << QByteArray("text/xml") << inPlace;
    QTest::newRow("the summary") << "/browsesmalltraffic" << QByteArray("text/xml") << inPlace;
}

void tst_KMediaServer::fileRoutesRunNothing()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, disposition);
    const QByteArray script("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(document.cookie)</script></svg>");
    // A text file with HTML inside: its type must follow from the name, and nosniff keeps a
    // browser from deciding otherwise.
    QVERIFY(!write(QStringLiteral("Active/notes.txt"), QByteArray("<html><script>alert(1)</script></html>")).isEmpty());
    QVERIFY(!write(QStringLiteral("Active/pic.png"), TestImages::encode(TestImages::noise(QSize(90, 60)), "PNG"))
                 .isEmpty());
    QVERIFY(!write(QStringLiteral("Active/evil.svg"), script).isEmpty());
    QVERIFY(!write(QStringLiteral("Active/PAGE.HTM"), QByteArray("<script>alert(1)</script>")).isEmpty());
    QVERIFY(!write(QStringLiteral("Active/data.xml"), script).isEmpty());
    QVERIFY(!write(QStringLiteral("Active/app.js"), QByteArray("alert(1)")).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Active"), true));
    const QString local = mTree->filePath(QStringLiteral("Downloads/arriving.svg"));
    QDir().mkpath(QFileInfo(local).path());
    // Only 10 bytes of this download are there, so it is still running and can be streamed, while
    // its final name already decides type and disposition.
    auto *download = KTrafficDownloadFile::create(local, QStringLiteral("\\\\Bob\\arriving.svg"), nullptr,
                                                  script.size(), QDateTime::currentDateTimeUtc(), QString(), traffic());
    download->writeData(0, script.left(10));
    static const QRegularExpression item(QStringLiteral("#([^#]+)#"));
    // The pattern is matched anew after each replacement, because an id is not as long as the name
    // it replaces and the old positions no longer hold. For example "/playobject/#app.js#" becomes
    // "/playobject/" and the number of that file.
    for (QRegularExpressionMatch m = item.match(target); m.hasMatch(); m = item.match(target)) {
        KSharedItem *named = mine(QStringLiteral("Active\\") + m.captured(1));
        QVERIFY2(named, qPrintable(m.captured(1)));
        target.replace(m.capturedStart(), m.capturedLength(), QString::number(named->id()));
    }
    target.replace(QStringLiteral("DOWNLOAD"), QString::number(download->id()));
    // The head is all this looks at: a stream of a download waits for the rest, and a
    // kept-alive answer would hold the test until the server's idle time-out.
    const Reply reply = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
        socket.waitForConnected(TestWait::ceiling());
        socket.write(request("GET", target));
        QByteArray all;
        // Stops at the blank line. The reply parsed from this may hold part of a body, which the
        // checks below do not touch.
        TestWait::spin([&] {
            all += socket.readAll();
            return all.contains("\r\n\r\n");
        });
        return parse(all, false);
    }();
    QCOMPARE(reply.status, 200);
    QVERIFY2(reply.header("content-type").startsWith(type), reply.header("content-type").constData());
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(reply.header("Content-Security-Policy"), QByteArray("sandbox"));
    QCOMPARE(reply.header("Content-Disposition"), disposition);
    traffic()->deleteTrafficItem(download);
}

void tst_KMediaServer::activeContent_data()
{
    // Either the type or the name is enough to make content active. Capitals do not matter, what
    // follows ";" in a type is ignored, and only the last extension counts: "a.SvG" is active,
    // "a.svg.txt" and "svg." are not.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("active");
    QTest::newRow("SVG") << "image/svg+xml"
                         << "a.svg" << true;
    QTest::newRow("SVG by its type alone") << "IMAGE/SVG+XML; charset=utf-8"
                                           << "" << true;
    QTest::newRow("SVG by its name alone") << "application/octet-stream"
                                           << "a.SvG" << true;
    QTest::newRow("compressed SVG") << ""
                                    << "a.svgz" << true;
    QTest::newRow("HTML") << "text/html; charset=utf-8"
                          << "" << true;
    QTest::newRow("XHTML") << "application/xhtml+xml"
                           << "a.xhtml" << true;
    QTest::newRow("HTML by name") << ""
                                  << "index.HTML" << true;
    // A harmless type does not outweigh the name: text/plain with index.htm is active all the
    // same.
    QTest::newRow("HTM by name") << "text/plain"
                                 << "index.htm" << true;
    QTest::newRow("XML") << "text/xml"
                         << "" << true;
    QTest::newRow("XML by name") << ""
                                 << "feed.xml" << true;
    QTest::newRow("an XML kind") << "application/rss+xml"
                                 << "" << true;
    QTest::newRow("a style for XML") << ""
                                     << "t.xsl" << true;
    QTest::newRow("JavaScript") << "text/javascript"
                                << "" << true;
    QTest::newRow("JavaScript, old type") << "application/x-javascript"
                                          << "" << true;
    QTest::newRow("JavaScript by name") << ""
                                        << "app.JS" << true;
    QTest::newRow("a module") << ""
                              << "m.mjs" << true;
    QTest::newRow("plain text") << "text/plain"
                                << "notes.txt" << false;
    QTest::newRow("a picture") << "image/png"
                               << "pic.png" << false;
    QTest::newRow("a film") << "video/mp4"
                            << "film.mp4" << false;
    QTest::newRow("a name ending in a dot") << ""
                                            << "svg." << false;
    QTest::newRow("svg in the middle") << ""
                                       << "a.svg.txt" << false;
    QTest::newRow("nothing") << ""
                             << "" << false;
}

void tst_KMediaServer::activeContent()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, active);
    QCOMPARE(KMediaServerClient::isActiveContent(type, name), active);
}

void tst_KMediaServer::catchPairingQuestions(Asked *asked)
{
    // The hook keeps a pointer to the test's own Asked, which lives on that test's stack, so
    // cleanup must clear the hook before another test runs.
    mPrompts.onAskPairBrowser = [asked](const QString &code, QObject *, std::function<void(bool)> answered) {
        asked->codes << code;
        asked->answer = std::move(answered);
    };
}

// The browser is handed the plain address; its page pairs, the window shows the same code,
// and on Yes that browser alone gets a session of its own under the private path.
void tst_KMediaServer::pairingLetsOneBrowserIn()
{
    Asked asked;
    catchPairingQuestions(&asked);
    // Asking for the address is also what opens the pairing. Without this call a browser's request
    // is answered with "closed", as the first row of pairingRefusals shows.
    const QUrl address = mMedia->privateAreaAddress();
    QCOMPARE(address, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(mListener->serverPort())));
    // The plain page runs the pairing and holds nothing of mine.
    const Reply page = call(plain("GET", QStringLiteral("/")));
    QCOMPARE(page.status, 200);
    // The empty argument means that the page has nowhere further to go after pairing; a forwarded
    // address puts "go/..." there instead.
    QVERIFY(page.body.contains("tpStart(\"\")"));
    QVERIFY(!page.body.contains(priv()));
    QVERIFY(!page.has("Set-Cookie"));
    QCOMPARE(page.header("Referrer-Policy"), QByteArray("no-referrer"));

    const Reply asking = askToPair();
    QCOMPARE(json(asking).value(QStringLiteral("state")).toString(), QStringLiteral("asking"));
    const QString code = json(asking).value(QStringLiteral("code")).toString();
    const QByteArray secret = json(asking).value(QStringLiteral("secret")).toString().toLatin1();
    // Six digits in two groups, as in "123 456": the user compares them with the ones in the
    // window.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3} \\d{3}$")).match(code).hasMatch());
    QCOMPARE(secret.size(), 32);
    // The question can reach the window after the page has its answer, so this is waited for
    // rather than checked once.
    QTRY_COMPARE(asked.codes, QStringList{code});
    // Asked, not answered yet: the page waits.
    QCOMPARE(json(poll(secret)).value(QStringLiteral("state")).toString(), QStringLiteral("asking"));
    asked.answer(true);
    const Reply open = poll(secret);
    QCOMPARE(json(open).value(QStringLiteral("state")).toString(), QStringLiteral("open"));
    QCOMPARE(json(open).value(QStringLiteral("path")).toString(), mMedia->privatePath());
    QCOMPARE(open.header("Cache-Control"), QByteArray("no-store"));
    const QByteArray cookie = open.header("Set-Cookie");
    // The part before the first ";" is name=value, and the piece behind "=" is the session.
    const QByteArray session = cookie.split(';').value(0).split('=').value(1);
    QCOMPARE(cookie,
             mMedia->cookieName().toLatin1() + '=' + session + "; Path=" + mMedia->privatePath().toLatin1()
                 + "; HttpOnly; SameSite=Strict; Max-Age=900");
    // A value of its own: not the run's token, not the secret.
    QCOMPARE(session.size(), 32);
    QVERIFY(session != mMedia->accessToken().toLatin1() && session != secret);
    // The secret is used up.
    QCOMPARE(json(poll(secret)).value(QStringLiteral("state")).toString(), QStringLiteral("refused"));
    // The session opens the private area, and nothing at the root.
    const QByteArray with = "Cookie: " + mMedia->cookieName().toLatin1() + '=' + session + "\r\n";
    QCOMPARE(call(plain("GET", mMedia->privatePath(), with)).status, 200);
    // The path is needed as well as the cookie: the same session is refused at the root.
    QCOMPARE(call(plain("GET", QStringLiteral("/browsetraffic"), with)).status, 401);
}

// Whatever else asks, waits or answers is refused, and says so.
void tst_KMediaServer::pairingRefusals_data()
{
    QTest::addColumn<bool>("armed");          // the user asked for the private area
    QTest::addColumn<QByteArray>("pairWith"); // the first call: "POST", or another method
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("answer");        // the window's answer: 1 Yes, 0 No, -1 none
    QTest::addColumn<QByteArray>("secret"); // SECRET for the one given; QUERY: in the address
    QTest::addColumn<qint64>("laterMs");    // the poll, this long after the question
    QTest::addColumn<QString>("state");     // what the poll (or the first call) reads
    const QByteArray here = "127.0.0.1:PORT";
    const qint64 life = KMediaServer::PairingLifetimeMs;
    QTest::newRow("not asked for") << false << QByteArray("POST") << here << -1 << QByteArray() << qint64(0)
                                   << QStringLiteral("closed");
    // A refusal before the pairing has no JSON state, so such rows give the HTTP status as text.
    QTest::newRow("asked by GET") << true << QByteArray("GET") << here << -1 << QByteArray() << qint64(0)
                                  << QStringLiteral("405");
    QTest::newRow("a page elsewhere") << true << QByteArray("POST") << QByteArray("evil.example:PORT") << -1
                                      << QByteArray() << qint64(0) << QStringLiteral("401");
    QTest::newRow("the user says No") << true << QByteArray("POST") << here << 0 << QByteArray("SECRET") << qint64(0)
                                      << QStringLiteral("refused");
    QTest::newRow("a wrong secret") << true << QByteArray("POST") << here << 1
                                    << QByteArray("0123456789abcdef0123456789abcdef") << qint64(0)
                                    << QStringLiteral("refused");
    QTest::newRow("no secret") << true << QByteArray("POST") << here << 1 << QByteArray() << qint64(0)
                               << QStringLiteral("refused");
    QTest::newRow("the secret in the address")
        << true << QByteArray("POST") << here << 1 << QByteArray("QUERY") << qint64(0) << QStringLiteral("refused");
    // The two rows on either side of the limit fix the boundary: at life - 1 milliseconds the
    // pairing still opens, at exactly life it is over.
    QTest::newRow("just in time") << true << QByteArray("POST") << here << 1 << QByteArray("SECRET") << life - 1
                                  << QStringLiteral("open");
    QTest::newRow("too late") << true << QByteArray("POST") << here << 1 << QByteArray("SECRET") << life
                              << QStringLiteral("refused");
    QTest::newRow("unanswered, too late")
        << true << QByteArray("POST") << here << -1 << QByteArray("SECRET") << life << QStringLiteral("refused");
}

void tst_KMediaServer::pairingRefusals()
{
    QFETCH(bool, armed);
    QFETCH(QByteArray, pairWith);
    QFETCH(QByteArray, host);
    QFETCH(int, answer);
    QFETCH(QByteArray, secret);
    QFETCH(qint64, laterMs);
    QFETCH(QString, state);
    Asked asked;
    catchPairingQuestions(&asked);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // With the clock standing at start, the time between question and poll is exactly laterMs,
    // however slowly the test runs.
    KClock::set([start] { return start; });
    if (armed)
        mMedia->privateAreaAddress();
    host.replace("PORT", QByteArray::number(mListener->serverPort()));
    const Reply first = call(pairWith + " /pair HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    const QString firstState = json(first).value(QStringLiteral("state")).toString();
    if (firstState != QLatin1String("asking")) {
        KClock::set({});
        // Compares the JSON state when there is one and the HTTP status otherwise, so "closed",
        // "405" and "401" fit one column. The clock has been put back before, since a failed check
        // leaves the function.
        QCOMPARE(firstState.isEmpty() ? QString::number(first.status) : firstState, state);
        QVERIFY(asked.codes.isEmpty());
        return;
    }
    QTRY_COMPARE(asked.codes.size(), 1);
    // With -1 the window's question stays open, and the poll must run out all the same.
    if (answer >= 0)
        asked.answer(answer == 1);
    const QByteArray given = json(first).value(QStringLiteral("secret")).toString().toLatin1();
    KClock::set([start, laterMs] { return start.addMSecs(laterMs); });
    Reply reply;
    // Here the secret travels in the address and not in the X-Pairing header, and must be refused
    // even though it is the right one.
    if (secret == "QUERY")
        reply = call(plain("POST", QStringLiteral("/pair/wait?X-Pairing=") + QString::fromLatin1(given)));
    else
        reply = poll(secret == "SECRET" ? given : secret);
    KClock::set({});
    QCOMPARE(json(reply).value(QStringLiteral("state")).toString(), state);
    // A session cookie goes out with "open" and with no other state.
    QCOMPARE(reply.has("Set-Cookie"), state == QLatin1String("open"));
}

// One pairing at a time: a second browser that asks meanwhile is refused, and the window
// asks once, with the first one's code; the first one still gets in.
void tst_KMediaServer::secondRequesterIsRefused()
{
    Asked asked;
    catchPairingQuestions(&asked);
    mMedia->privateAreaAddress();
    const QJsonObject first = json(askToPair());
    QCOMPARE(first.value(QStringLiteral("state")).toString(), QStringLiteral("asking"));
    // The second request is told "busy" and gets no code, so it cannot take over the question that
    // the user sees.
    QCOMPARE(json(askToPair()).value(QStringLiteral("state")).toString(), QStringLiteral("busy"));
    QTRY_COMPARE(asked.codes, QStringList{first.value(QStringLiteral("code")).toString()});
    // Gives a wrong second question the time to come up before the count is checked.
    QTest::qWait(50);
    QCOMPARE(asked.codes.size(), 1);
    asked.answer(true);
    QCOMPARE(json(poll(first.value(QStringLiteral("secret")).toString().toLatin1())).value(QStringLiteral("state")),
             QJsonValue(QStringLiteral("open")));
    // Used: the next request needs the user to ask again.
    QCOMPARE(json(askToPair()).value(QStringLiteral("state")).toString(), QStringLiteral("closed"));
}

// A browser's session ends on the server's side: idle too long, or at sign-out. Each use
// renews it.
void tst_KMediaServer::browserSessionEnds()
{
    Asked asked;
    catchPairingQuestions(&asked);
    const auto pair = [&]() -> QByteArray {
        mMedia->privateAreaAddress();
        const QJsonObject asking = json(askToPair());
        // Waits for the window's question. If it does not come, the empty result lets the caller's
        // check fail in place of a call to an empty function.
        if (!QTest::qWaitFor([&] { return bool(asked.answer); }, TestWait::ceiling()))
            return QByteArray();
        asked.answer(true);
        // Cleared, so that the next pairing waits for its own question and does not answer the old
        // one.
        asked.answer = nullptr;
        const Reply open = poll(asking.value(QStringLiteral("secret")).toString().toLatin1());
        return "Cookie: " + open.header("Set-Cookie").split(';').value(0) + "\r\n";
    };
    const QDateTime start = QDateTime::currentDateTimeUtc();
    KClock::set([start] { return start; });
    const QByteArray cookie = pair();
    QVERIFY(!cookie.isEmpty());
    const auto status = [&](qint64 laterS) {
        // Seconds are counted from the start and not from the previous call, so each check puts
        // the clock at an absolute moment.
        KClock::set([start, laterS] { return start.addSecs(laterS); });
        return call(plain("GET", mMedia->privatePath() + QStringLiteral("browsesmalltraffic"), cookie)).status;
    };
    const qint64 life = KMediaServer::CookieLifetimeS;
    // With a lifetime of 100 seconds the checks fall at 99, 198 and 298. The first two come 99
    // seconds after the last use and renew the session; the third comes 100 seconds after it, and
    // the session is over.
    QCOMPARE(status(life - 1), 200);
    // Renewed by that answer.
    QCOMPARE(status(2 * life - 2), 200);
    QCOMPARE(status(3 * life - 2), 401);
    // Back to the real clock before pairing again, so the new session is not judged by a moment
    // far ahead.
    KClock::set({});
    // Sign-out ends them all.
    const QByteArray again = pair();
    QCOMPARE(call(plain("GET", mMedia->privatePath(), again)).status, 200);
    mMedia->endBrowserSessions();
    QCOMPARE(call(plain("GET", mMedia->privatePath(), again)).status, 401);
}

// A website address that holds the session id is handed to the browser as a plain local
// address; the private area sends a browser that paired on to it, without a Referer.
void tst_KMediaServer::forwardHandsOnTheWebsiteAddress()
{
    Asked asked;
    catchPairingQuestions(&asked);
    const QUrl website(
        QStringLiteral("http://www.tessaloom.example/software-website/redirect.php?param_page=help_contact"
                       "&param_sid=the-session"));
    // The website's address contains the session id. The local one stands for it under /go/, so
    // the id does not appear in what the browser is first handed.
    const QUrl local = mMedia->forwardAddress(website);
    QVERIFY(!local.toString().contains(QLatin1String("the-session")));
    QCOMPARE(local.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(local.path().startsWith(QLatin1String("/go/")));
    // Without a session: the pairing page, which goes on there once paired.
    const Reply page = call(plain("GET", local.path()));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("tpStart(\"go/"));
    QVERIFY(!page.body.contains("the-session"));
    const QJsonObject asking = json(askToPair());
    QTRY_VERIFY(bool(asked.answer));
    asked.answer(true);
    const Reply open = poll(asking.value(QStringLiteral("secret")).toString().toLatin1());
    const QByteArray cookie = "Cookie: " + open.header("Set-Cookie").split(';').value(0) + "\r\n";
    // The local path begins with "/" and the private path ends with one, so the first character is
    // cut off before joining them.
    const QString inside = mMedia->privatePath() + local.path().mid(1);
    const Reply sent = call(plain("GET", inside, cookie));
    // Only here, to a browser with a session, is the real address given out, as the target of a
    // redirect.
    QCOMPARE(sent.status, 303);
    QCOMPARE(sent.header("Location"), website.toEncoded());
    QCOMPARE(sent.header("Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(call(plain("GET", inside)).status, 401);
    // An entry that was not made by forwardAddress gives 404: the route does not turn arbitrary
    // addresses into redirects.
    QCOMPARE(call(plain("GET", mMedia->privatePath() + QStringLiteral("go/0123456789abcdef"), cookie)).status, 404);
}

// The address a player is handed opens its one stream and nothing else, and hands the
// player no cookie.
void tst_KMediaServer::playerAddressOpensOneStream()
{
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    const auto running = [&](const QString &name) {
        auto *file = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/") + name),
                                                  QStringLiteral("\\\\Bob\\") + name, bob, 100,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
        // All 100 bytes are written, so a stream can be sent to its end and closed, which ask()
        // waits for.
        file->writeData(0, QByteArray(100, 'a'));
        return file;
    };
    KTrafficDownloadFile *song = running(QStringLiteral("song.mp3"));
    KTrafficDownloadFile *other = running(QStringLiteral("other.mp3"));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    KClock::set([start] { return start; });
    const QUrl address(mMedia->streamUrl(song));
    QCOMPARE(address.path(), QStringLiteral("/playtraffic/%1").arg(song->id()));
    const QString stream = QUrlQuery(address).queryItemValue(QStringLiteral("s"));
    QCOMPARE(stream.size(), 32);
    QVERIFY(!address.toString().contains(mMedia->accessToken()));
    // Sends neither a cookie nor a session id, so whatever opens does so through the token in the
    // address.
    const auto ask = [this](const QString &target) {
        return call("GET " + target.toUtf8()
                        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(mListener->serverPort()) + "\r\n\r\n",
                    true);
    };
    const QString withStream = QStringLiteral("?s=") + stream;
    const Reply played = ask(address.path() + withStream);
    QCOMPARE(played.status, 200);
    QCOMPARE(played.body, QByteArray(100, 'a'));
    QVERIFY(!played.has("Set-Cookie"));
    // A player asks again, as it may when it seeks.
    QCOMPARE(ask(address.path() + QStringLiteral("\\song.mp3") + withStream).status, 200);
    // Nothing else opens with it.
    QCOMPARE(ask(QStringLiteral("/playtraffic/%1").arg(other->id()) + withStream).status, 401);
    QCOMPARE(ask(QStringLiteral("/browsetraffic") + withStream).status, 401);
    QCOMPARE(ask(QString::fromLatin1(priv()) + QStringLiteral("/") + withStream).status, 401);
    QCOMPARE(ask(QStringLiteral("/browsedirectory/Alice/Files") + withStream).status, 401);
    QCOMPARE(
        ask(QStringLiteral("/playobject/%1").arg(mine(QStringLiteral("Files\\notes.txt"))->id()) + withStream).status,
        401);
    // Nor from elsewhere, through the relay.
    auto *socket = new ChannelSocket;
    // A client can delete itself when its connection ends. The guarded pointer is null then, and
    // the delete below does nothing.
    QPointer<KMediaServerClient> client = mMedia->createTunnelClient(new KCnxHttp(socket));
    socket->feed("GET " + (address.path() + withStream).toUtf8()
                 + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(mListener->serverPort()) + "\r\n\r\n");
    QTRY_VERIFY(parse(socket->out, false).status != 0);
    QCOMPARE(parse(socket->out, false).status, 401);
    delete client;
    // And not for ever.
    KClock::set([start] { return start.addMSecs(KMediaServer::StreamGrantIdleMs); });
    QCOMPARE(ask(address.path() + withStream).status, 401);
    KClock::set({});
    // Many players: the oldest address makes room.
    const QString first = QUrlQuery(QUrl(mMedia->streamUrl(song))).queryItemValue(QStringLiteral("s"));
    // The first address is followed by as many new ones as there is room for, so it is the oldest
    // when the limit is passed and has to go.
    for (int i = 0; i < KMediaServer::MaxStreamGrants; ++i)
        mMedia->streamUrl(other);
    QVERIFY(!mMedia->hasStreamGrant(first, QStringLiteral("playtraffic"), QString::number(song->id())));
}

// A player's address opens its stream while one is open and a short while after the last
// one closed, for a seek or a reconnection; then no more, and no more at once when its
// download is complete.
void tst_KMediaServer::playerAddressEndsAfterItsStreams()
{
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    const auto running = [&](const QString &name) {
        auto *file = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/") + name),
                                                  QStringLiteral("\\\\Bob\\") + name, bob, 300,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
        if (file)
            file->writeData(0, QByteArray(100, 'a'));
        return file;
    };
    KTrafficDownloadFile *film = running(QStringLiteral("film.mp4"));
    KTrafficDownloadFile *song = running(QStringLiteral("song.mp3"));
    QVERIFY(bob && film && song);
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Captures the variable and not its value, so assigning to now is enough to move the server's
    // clock.
    KClock::set([&now] { return now; });
    // Puts the clock back even when a check returns early. It is declared after now and therefore
    // runs before that variable goes.
    const auto realClock = qScopeGuard([] { KClock::set({}); });
    const auto target = [](const QString &address) -> QByteArray {
        const QUrl url(address);
        // The address comes as a full URL, while the request line needs the path and query alone.
        return (url.path() + u'?' + url.query()).toUtf8();
    };
    const auto asked = [&](const QByteArray &method, const QString &address) -> QByteArray {
        return method + ' ' + target(address)
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(mListener->serverPort()) + "\r\n\r\n";
    };
    // HEAD asks whether the address is still good without leaving another stream open, which would
    // itself keep the address alive.
    const auto headStatus = [&](const QString &address) { return call(asked("HEAD", address)).status; };

    // A player keeps its stream open, waiting for the rest of the film, long past the while.
    const QString filmAddress = mMedia->streamUrl(film);
    QTcpSocket open;
    open.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    QVERIFY(open.waitForConnected(5000));
    open.write(asked("GET", filmAddress));
    QByteArray all;
    QVERIFY(TestWait::spin([&] {
        all += open.readAll();
        return parse(all, false).body.size() >= 100;
    }));
    // Three idle times pass with the stream open. The address still works, since the idle time
    // starts to count only once the last stream has closed.
    now = now.addMSecs(3 * KMediaServer::StreamGrantIdleMs);
    QCOMPARE(headStatus(filmAddress), 200);
    film->writeData(100, QByteArray(100, 'b'));
    // The new bytes arrive on the old connection, which shows that it was still being served after
    // the clock had moved on.
    QVERIFY(TestWait::spin([&] {
        all += open.readAll();
        return parse(all, false).body.size() >= 200;
    }));
    QCOMPARE(parse(all, false).body, QByteArray(100, 'a') + QByteArray(100, 'b'));
    // The player ends.
    open.abort();
    // The server has to notice the close before the clock moves, since that moment starts the idle
    // time.
    QTRY_COMPARE(mMedia->clientCount(), 0);
    // Within the while after the last stream closed it opens again; past it, no more.
    now = now.addMSecs(KMediaServer::StreamGrantIdleMs - 1000);
    QCOMPARE(headStatus(filmAddress), 200);
    now = now.addMSecs(KMediaServer::StreamGrantIdleMs);
    QCOMPARE(headStatus(filmAddress), 401);

    const QString songAddress = mMedia->streamUrl(song);
    QCOMPARE(headStatus(songAddress), 200);
    // The clock stays where it is between the two checks: it is the completed state that shuts the
    // address.
    song->setState(KTrafficItem::Completed);
    QCOMPARE(headStatus(songAddress), 401);
}

namespace {

// Sends the request, reads the answer's status line and then takes nothing more: the
// answer's status, or 0 when the connection was turned away.
int stallAfterStatus(QTcpSocket &socket, quint16 port, const QByteArray &request)
{
    // Small buffers, in Qt and in the system, set before connecting: once they are full the server
    // cannot get rid of more, and its answer stands still.
    socket.setReadBufferSize(4096);
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // -1 means that no answer was seen at all, neither a status nor a connection closed by the
    // server. It is also the result when the wait runs out.
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write(request);
    int status = -1;
    TestWait::spin(
        [&] {
            // Peeking leaves the bytes in the buffer, so nothing is taken from the connection
            // after the status either.
            const QByteArray seen = socket.peek(64);
            if (seen.startsWith("HTTP/1.1 ") && seen.size() >= 12) {
                // In "HTTP/1.1 200" the number stands at 9 to 11, which is why at least 12 bytes
                // are needed.
                status = seen.mid(9, 3).toInt();
                return true;
            }
            if (socket.state() == QAbstractSocket::UnconnectedState) {
                status = 0;
                return true;
            }
            return false;
        },
        TestWait::ceiling());
    return status;
}

} // namespace

// Callers that ask for a large stream and stop reading: one player's address holds a few
// places, all of them together no more than the browser's places leave, and the user's own
// browser is still answered.
void tst_KMediaServer::stalledCallersLeaveTheBrowserItsPlaces()
{
    // However slowly this goes, no stalled answer ends meanwhile.
    KMediaServerClient::sendIdleTimeoutMs() = 10 * 60 * 1000;
    // Far more than the buffers on both sides hold, so an answer cannot finish while its caller
    // does not read.
    constexpr qint64 size = 16 * 1024 * 1024;
    auto *film = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/film.mp4")),
                                              QStringLiteral("\\\\Bob\\film.mp4"), nullptr, size,
                                              QDateTime::currentDateTimeUtc(), QString(), traffic());
    // The whole film is there, so what holds an answer back is its caller and not data still to
    // come.
    film->writeData(0, QByteArray(size, 'f'));
    const quint16 port = mListener->serverPort();
    const auto play = [port](const QString &address) -> QByteArray {
        const QUrl url(address);
        return "GET " + (url.path() + u'?' + url.query()).toUtf8()
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    };
    // The sockets have to stay open for the whole test, or their places would become free. They
    // are held by pointer because a socket cannot be moved when the vector grows.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto stall = [&](const QByteArray &request) {
        held.push_back(std::make_unique<QTcpSocket>());
        return stallAfterStatus(*held.back(), port, request);
    };

    const QString first = mMedia->streamUrl(film);
    // One address may fill its own allowance; the next request on it gets 503 although the server
    // as a whole still has room.
    for (int i = 0; i < KMediaServer::PlacesPerCaller; ++i)
        QCOMPARE(stall(play(first)), 200);
    QCOMPARE(stall(play(first)), 503);
    // The players together may take what remains after the browser's places. With 20 places, 8 of
    // them kept and 4 to a caller, that would be 3 addresses; the loop starts at 1 because the
    // first address is already full.
    const int players = (KMediaServer::MaxClients - KMediaServer::KeptPlaces) / KMediaServer::PlacesPerCaller;
    for (int p = 1; p < players; ++p) {
        const QString address = mMedia->streamUrl(film);
        for (int i = 0; i < KMediaServer::PlacesPerCaller; ++i)
            QCOMPARE(stall(play(address)), 200);
    }
    const QString late = mMedia->streamUrl(film);
    // This address has used none of its own allowance, so these refusals come from the limit for
    // players as a whole.
    for (int i = 0; i < KMediaServer::KeptPlaces; ++i)
        QCOMPARE(stall(play(late)), 503);
    // The browser, with its session, stops reading too, and is answered again and again.
    for (int i = 0; i < KMediaServer::KeptPlaces - 1; ++i)
        QCOMPARE(stall(request("GET", QStringLiteral("/playtraffic/%1").arg(film->id()))), 200);
    // The stalled browser answers above leave one of the kept places free, and this request needs
    // it.
    QCOMPARE(get(QStringLiteral("/browsesmalltraffic/x")).status, 200);
}

// An answer whose caller takes nothing of it for the idle time-out ends and frees its
// place: a file on a sending thread, and a running download sent here.
void tst_KMediaServer::stalledAnswersEndAndFreeTheirPlaces()
{
    // Short, so that the stalled answers end within the test.
    KMediaServerClient::sendIdleTimeoutMs() = 400;
    constexpr qint64 size = 16 * 1024 * 1024;
    QVERIFY(!write(QStringLiteral("Big/big.bin"), QByteArray(size, 'b')).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Big"), true));
    KSharedItem *big = mine(QStringLiteral("Big\\big.bin"));
    QVERIFY(big);
    auto *film = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/film.mp4")),
                                              QStringLiteral("\\\\Bob\\film.mp4"), nullptr, size,
                                              QDateTime::currentDateTimeUtc(), QString(), traffic());
    film->writeData(0, QByteArray(size, 'f'));
    const quint16 port = mListener->serverPort();
    const QUrl address(mMedia->streamUrl(film));
    const QByteArray play = "GET " + (address.path() + u'?' + address.query()).toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";

    // The two answers take different ways through the server: the shared file is sent from a
    // thread of its own, the running download from the server's thread. Both have to notice a
    // caller that takes nothing.
    QTcpSocket file, stream;
    QCOMPARE(stallAfterStatus(file, port, request("GET", QStringLiteral("/downloadobject/%1").arg(big->id()))), 200);
    QCOMPARE(stallAfterStatus(stream, port, play), 200);
    // The sockets are still open on this side, so the count can fall to 0 only because the server
    // gave up the answers.
    QVERIFY(TestWait::spin([&] { return mMedia->clientCount() == 0; }, TestWait::ceiling()));
    // The player's address is still good for a while: it is answered again.
    QTcpSocket again;
    QCOMPARE(stallAfterStatus(again, port, play), 200);
}

void tst_KMediaServer::relayedCallers_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("status");
    const QByteArray none;
    // Behind the relay the session id is what lets a caller in, the very thing that is refused
    // over loopback in accessAndErrors.
    QTest::newRow("the session id") << QStringLiteral("/browsedirectory/Alice/Files?sid=the-session") << none << 200;
    QTest::newRow("the session id in a cookie")
        << QStringLiteral("/browsedirectory/Alice/Files") << QByteArray("Cookie: sid=the-session\r\n") << 200;
    // The run's token opens everything here: it never goes through the relay.
    QTest::newRow("the run's token") << QStringLiteral("/browsedirectory/Alice/Files?t=TOKEN") << none << 401;
    QTest::newRow("the browser's cookie")
        << QStringLiteral("/browsedirectory/Alice/Files") << QByteArray("Cookie: tlmedia_PORT=TOKEN\r\n") << 401;
    QTest::newRow("neither") << QStringLiteral("/browsedirectory/Alice/Files") << none << 401;
    QTest::newRow("a wrong session id") << QStringLiteral("/?sid=other") << none << 401;
    QTest::newRow("a folder not open to the private area")
        << QStringLiteral("/browsedirectory/Alice/Private?sid=the-session") << none << 404;
    // SECRET becomes the id of a file that exists. The answer is 404, as for an unknown id, so a
    // caller does not learn that it is there.
    QTest::newRow("a file in it") << QStringLiteral("/downloadobject/SECRET?sid=the-session") << none << 404;
    QTest::newRow("it played") << QStringLiteral("/playobject/SECRET?sid=the-session") << none << 404;
    QTest::newRow("it zipped") << QStringLiteral("/downloaddirectory/Alice/Private.zip?sid=the-session") << none << 404;
    // The counterpart to the rows above: the same route with a file from a folder open to HTTP is
    // answered.
    QTest::newRow("a file in an open one") << QStringLiteral("/downloadobject/NOTES?sid=the-session") << none << 200;
    // My transfers lie outside my folders available from HTTP: one rule for all three.
    QTest::newRow("my transfers") << QStringLiteral("/browsetraffic/x?sid=the-session") << none << 404;
    QTest::newRow("my transfers, no argument") << QStringLiteral("/browsetraffic?sid=the-session") << none << 404;
    QTest::newRow("the summary") << QStringLiteral("/browsesmalltraffic/x?sid=the-session") << none << 404;
    QTest::newRow("the summary, no argument") << QStringLiteral("/browsesmalltraffic?sid=the-session") << none << 404;
    QTest::newRow("a stream of a download") << QStringLiteral("/playtraffic/1?sid=the-session") << none << 404;
    QTest::newRow("the start page") << QStringLiteral("/?sid=the-session") << none << 200;
}

void tst_KMediaServer::relayedCallers()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, extra);
    QFETCH(int, status);
    target.replace(QStringLiteral("TOKEN"), mMedia->accessToken());
    // The cookie row needs the real port and token, so that it is refused for coming through the
    // relay and not for a wrong value.
    extra.replace("PORT", QByteArray::number(mMedia->port())).replace("TOKEN", mMedia->accessToken().toLatin1());
    target.replace(QStringLiteral("SECRET"), QString::number(mine(QStringLiteral("Private\\secret.txt"))->id()));
    target.replace(QStringLiteral("NOTES"), QString::number(mine(QStringLiteral("Files\\notes.txt"))->id()));
    auto *socket = new ChannelSocket;
    QPointer<KMediaServerClient> client = mMedia->createTunnelClient(new KCnxHttp(socket));
    QVERIFY(client);
    // The Host names the relay and not this computer. Rows that expect 200 show that the loopback
    // rule for Host does not hold on this way in.
    socket->feed("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: relay.example\r\n" + extra + "\r\n");
    QTRY_VERIFY(parse(socket->out, false).status != 0);
    const Reply reply = parse(socket->out, false);
    QCOMPARE(reply.status, status);
    // Neither the token nor the session id is handed to a browser behind the relay.
    QVERIFY(!reply.has("Set-Cookie"));
    // Searches everything written to the channel, headers and body together.
    QVERIFY(!socket->out.contains(mMedia->accessToken().toLatin1()));
    if (target.startsWith(QLatin1String("/browsedirectory")) && status == 200)
        QVERIFY(reply.body.contains("<name>notes.txt</name>"));
    delete client;
}

// --- ranges and streams ---------------------------------------------------------------------

void tst_KMediaServer::ranges_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("from");
    // from and length describe the slice of the file that must come back; a length of -1 means
    // that the body is not compared.
    QTest::addColumn<qint64>("length");
    const QString f = QStringLiteral("f1000.bin");
    QTest::newRow("from 100") << "playobject" << f << QByteArray("bytes=100-") << 206
                              << QByteArray("bytes 100-999/1000") << qint64(100) << qint64(900);
    QTest::newRow("from 100 to 199, as a download") << "downloadobject" << f << QByteArray("bytes=100-199") << 206
                                                    << QByteArray("bytes 100-199/1000") << qint64(100) << qint64(100);
    // The end is cut to the file: 990-5000 of 1000 bytes becomes 990-999, ten bytes.
    QTest::newRow("an end past the file") << "playobject" << f << QByteArray("bytes=990-5000") << 206
                                          << QByteArray("bytes 990-999/1000") << qint64(990) << qint64(10);
    QTest::newRow("the last byte") << "playobject" << f << QByteArray("bytes=999-") << 206
                                   << QByteArray("bytes 999-999/1000") << qint64(999) << qint64(1);
    // Offset 1000 lies one past the last byte, 999, so there is nothing to send, and the header
    // tells the real size.
    QTest::newRow("at the end") << "playobject" << f << QByteArray("bytes=1000-") << 416 << QByteArray("bytes */1000")
                                << qint64(0) << qint64(0);
    // A range of a form that is not served is ignored, and the whole file comes with 200. The
    // three rows after this one expect the same.
    QTest::newRow("a suffix") << "playobject" << f << QByteArray("bytes=-500") << 200 << QByteArray() << qint64(0)
                              << qint64(1000);
    QTest::newRow("several") << "playobject" << f << QByteArray("bytes=0-1,5-9") << 200 << QByteArray() << qint64(0)
                             << qint64(1000);
    QTest::newRow("junk") << "playobject" << f << QByteArray("lines=4-") << 200 << QByteArray() << qint64(0)
                          << qint64(1000);
    QTest::newRow("backwards") << "playobject" << f << QByteArray("bytes=500-100") << 200 << QByteArray() << qint64(0)
                               << qint64(1000);
    // In an empty file offset 0 is already the end, so even "bytes=0-" cannot be met. Without a
    // range the same file gives an empty 200.
    QTest::newRow("empty file") << "playobject" << QStringLiteral("empty.bin") << QByteArray("bytes=0-") << 416
                                << QByteArray("bytes */0") << qint64(0) << qint64(0);
    QTest::newRow("empty file, no range")
        << "playobject" << QStringLiteral("empty.bin") << QByteArray() << 200 << QByteArray() << qint64(0) << qint64(0);
    QTest::newRow("a listing is never partial")
        << "browsedirectory" << QString() << QByteArray("bytes=100-") << 200 << QByteArray() << qint64(0) << qint64(-1);
}

void tst_KMediaServer::ranges()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    QString target;
    if (command == QLatin1String("browsedirectory"))
        target = QStringLiteral("/browsedirectory/Alice/Files");
    else
        target = QStringLiteral("/%1/%2").arg(command).arg(mine(QStringLiteral("Files\\") + file)->id());
    const QByteArray extra = range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n";
    // Files are read to the close, which the server has to make; a listing is left open and is
    // read to its length.
    const Reply reply = call(request("GET", target, extra), command != QLatin1String("browsedirectory"));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Range"), contentRange);
    if (status == 416) {
        QVERIFY(reply.body.isEmpty());
        QCOMPARE(reply.header("content-length"), QByteArray("0"));
        return;
    }
    if (length < 0)
        return;
    QCOMPARE(reply.header("content-length").toLongLong(), length);
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    // Rebuilds f1000.bin as init wrote it and cuts out the slice: bytes=100-199 gives mid(100,
    // 100). For the empty file the expected bytes are cut to none.
    QCOMPARE(reply.body, bytesOf(1000, 1).mid(from, length).left(file == QLatin1String("empty.bin") ? 0 : length));
    QVERIFY(reply.closed);
    QCOMPARE(reply.has("Content-Disposition"), command == QLatin1String("downloadobject"));
}

void tst_KMediaServer::fileStreams()
{
    const qint32 id = mine(QStringLiteral("Files\\f8192.bin"))->id();
    const Reply played = get(QStringLiteral("/playobject/%1").arg(id), true);
    QCOMPARE(played.status, 200);
    QCOMPARE(played.body, bytesOf(8192, 2));
    QVERIFY(played.closed);
    QVERIFY(!played.has("Content-Disposition"));
    // The ending .bin gives no better type, so the general one for bytes is sent.
    QCOMPARE(played.header("content-type"), QByteArray("application/octet-stream"));

    const Reply downloaded = get(QStringLiteral("/downloadobject/%1").arg(id), true);
    QCOMPARE(downloaded.body, bytesOf(8192, 2));
    QCOMPARE(downloaded.header("Content-Disposition"),
             QByteArray("attachment; filename=\"f8192.bin\"; filename*=UTF-8''f8192.bin"));

    const Reply empty = get(QStringLiteral("/playobject/%1").arg(mine(QStringLiteral("Files\\empty.bin"))->id()), true);
    QCOMPARE(empty.status, 200);
    QCOMPARE(empty.header("content-length"), QByteArray("0"));
    QVERIFY(empty.closed);

    // What is not one of my files: a folder, an id that names nothing, not a number.
    const qint32 folder = mine(QStringLiteral("Files\\Full dir"))->id();
    // Each of these asks by something other than the id of a file; a folder's id exists but cannot
    // be played.
    for (const QString &arg : {QString::number(folder), QStringLiteral("999999"), QStringLiteral("x")})
        QCOMPARE(get(QStringLiteral("/playobject/") + arg, true).status, 404);

    // Every answer shows among the transfers while it runs, and goes when it ends.
    QTRY_VERIFY(traffic()->trafficItems().isEmpty());
}

void tst_KMediaServer::answerGoesOnWhileThisThreadIsBusy_data()
{
    QTest::addColumn<bool>("zipped");
    QTest::newRow("a file") << false;
    QTest::newRow("a folder as ZIP") << true;
}

// The server's thread is the window's: a large answer over a connection of our own goes
// on while that thread does something else, and arrives whole.
void tst_KMediaServer::answerGoesOnWhileThisThreadIsBusy()
{
    QFETCH(bool, zipped);
    constexpr qint64 size = 256 * 1024 * 1024;
    const QString path = mTree->filePath(QStringLiteral("Large/large.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("first") == 5);
        // Growing the file by resizing leaves zeros between the two words without writing 256 MiB
        // by hand. The checksum below counts on these zeros.
        QVERIFY(file.resize(size - 4));
        QVERIFY(file.seek(size - 4));
        QVERIFY(file.write("last") == 4);
    }
    QVERIFY(shareMine(QStringLiteral("Large"), true));
    const QString target = zipped
        ? QStringLiteral("/downloaddirectory/Alice/Large.zip")
        : QStringLiteral("/downloadobject/%1").arg(mine(QStringLiteral("Large\\large.bin"))->id());
    // A stored ZIP is as long as its parts: a 30-byte header and the 9-byte name, the data, a
    // 16-byte descriptor, a 46-byte directory entry with the name again, and 22 bytes at the end.
    // That is 132 bytes more than the file, 268435588 in all.
    const qint64 length = zipped ? (30 + 9 + size + 16 + 46 + 9) + 22 : size;

    ThreadReader reader(mListener->serverPort(), request("GET", target));
    // Accepting the connection and reading the request need this thread's loop, so it turns until
    // the answer is well under way.
    QVERIFY(TestWait::spin([&] { return reader.received >= 1024 * 1024 || reader.done; }, TestWait::ceiling()));
    // This thread stays busy, its loop never turning, until far more has arrived than the
    // system's buffers hold on both sides: only an answer sent from elsewhere gets there.
    // The ceiling only ends the wait for one that stopped.
    const qint64 before = reader.received;
    QDeadlineTimer deadline(TestWait::ceiling());
    // Sleeping handles no events, so nothing driven by this thread's loop can add to the count. 64
    // MiB more must arrive all the same, or the answer must already have ended.
    while (reader.received - before < 64 * 1024 * 1024 && !reader.done && !deadline.hasExpired())
        QThread::msleep(10);
    const qint64 during = reader.received - before;
    QVERIFY2(during >= 64 * 1024 * 1024 || reader.done, QByteArray::number(during).constData());

    QVERIFY(TestWait::spin([&] { return bool(reader.done); }, TestWait::ceiling()));
    const Reply reply = parse(reader.head, true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("content-length").toLongLong(), length);
    const qint64 headSize = reader.head.indexOf("\r\n\r\n") + 4;
    // Header and body together, to the byte: nothing is missing and nothing was sent twice.
    QCOMPARE(qint64(reader.received), headSize + length);
    if (!zipped) {
        // The size is given because the literal contains a zero byte, at which a plain conversion
        // would stop. It also shows that zeros follow the first word.
        QCOMPARE(reply.body.left(6), QByteArray("first\0", 6));
        QVERIFY(reader.tail.endsWith(QByteArray("\0last", 5)));
        return;
    }
    // The name starts after the 30 fixed bytes of the entry's header, and the data after the 9 of
    // the name, at 39.
    QCOMPARE(reply.body.mid(30, 9), QByteArray("large.bin"));
    QCOMPARE(reply.body.mid(39, 6), QByteArray("first\0", 6));
    // The descriptor after the data, with the CRC-32 of the whole file.
    uLong crc = ::crc32(0, reinterpret_cast<const Bytef *>("first"), 5);
    const QByteArray zeros(1024 * 1024, '\0');
    // The two words take 9 bytes, so size - 9 zeros lie between them. They are counted in blocks
    // of 1 MiB, with the last one cut to what is left, 1048567.
    for (qint64 left = size - 9; left > 0; left -= zeros.size())
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(qMin<qint64>(left, zeros.size())));
    crc = ::crc32(crc, reinterpret_cast<const Bytef *>("last"), 4);
    // The last 93 bytes: descriptor 16, directory entry 46 with its name 9, end record 22. The
    // checksum stands 4 bytes into the descriptor.
    const QByteArray end = reader.tail.right(16 + 46 + 9 + 22);
    QCOMPARE(end.left(4), hex("50 4B 07 08"));
    QCOMPARE(qFromLittleEndian<quint32>(end.constData() + 4), quint32(crc));
    // The directory entry begins at 16 and holds its checksum 16 bytes further on, so offset 32
    // must repeat the value from the descriptor.
    QCOMPARE(end.mid(16 + 16, 4), end.mid(4, 4));
    QCOMPARE(end.right(22).left(4), hex("50 4B 05 06"));
    // Four bytes further back the data must end with its last word, so nothing lies between the
    // data and the descriptor.
    QVERIFY(reader.tail.right(16 + 46 + 9 + 22 + 4).startsWith("last"));
}

void tst_KMediaServer::callerLeavingMidway_data()
{
    QTest::addColumn<bool>("zipped");
    QTest::newRow("a file") << false;
    QTest::newRow("a folder as ZIP") << true;
}

// A caller that leaves before the end: the answer ends there, quietly, and its place and
// its transfer go.
void tst_KMediaServer::callerLeavingMidway()
{
    QFETCH(bool, zipped);
    const QString path = mTree->filePath(QStringLiteral("Left/left.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Large enough that the answer is still running when the reader leaves after about 1 MiB.
        QVERIFY(file.resize(128 * 1024 * 1024));
    }
    QVERIFY(shareMine(QStringLiteral("Left"), true));
    const QString target = zipped
        ? QStringLiteral("/downloaddirectory/Alice/Left.zip")
        : QStringLiteral("/downloadobject/%1").arg(mine(QStringLiteral("Left\\left.bin"))->id());
    for (int i = 0; i < 3; ++i) {
        ThreadReader reader(mListener->serverPort(), request("GET", target), 1024 * 1024);
        QVERIFY(TestWait::spin([&] { return bool(reader.done); }, TestWait::ceiling()));
        QVERIFY(reader.received >= 1024 * 1024);
        // The server learns of the caller's leaving on its own, some time after the reader is
        // done, so the place and the transfer are waited for. Repeating it shows that one caller's
        // leaving does not hinder the next.
        QTRY_COMPARE(mMedia->clientCount(), 0);
        QTRY_VERIFY(traffic()->trafficItems().isEmpty());
    }
}

Reply tst_KMediaServer::playAround(const KSharedItem *file, const std::function<void()> &change)
{
    QTcpSocket socket;
    // Once 64 KiB are waiting, Qt stops taking bytes from the system. Its buffers then fill as
    // well, and the sender has to pause with the rest of a large file still unsent.
    socket.setReadBufferSize(65536);
    socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    if (!socket.waitForConnected(TestWait::ceiling()))
        return Reply();
    socket.write(request("GET", QStringLiteral("/playobject/%1").arg(file->id())));
    // Looks at what is waiting without reading it, so the reader is still holding back when the
    // change is made.
    if (!TestWait::spin([&socket] { return socket.bytesAvailable() >= 65536; }, TestWait::ceiling()))
        return Reply();
    change();
    QByteArray all;
    bool closed = false;
    connect(&socket, &QTcpSocket::disconnected, this, [&closed] { closed = true; });
    TestWait::spin(
        [&] {
            // From here on the answer is read steadily to its close, which frees the sender. A
            // failure before this point has returned an empty reply with status 0.
            all += socket.readAll();
            return closed;
        },
        TestWait::ceiling());
    return parse(all, closed);
}

void tst_KMediaServer::shortenedOrModifiedFileEndsTheAnswer()
{
    // Shortened after the tree was read: the answer ends where the file does.
    const QString big = write(QStringLiteral("Cut/big.bin"), bytesOf(300000, 3));
    QVERIFY(shareMine(QStringLiteral("Cut"), true));
    // The share tree still holds the old size of 300000, which goes into the header, while the
    // file now ends at 100000. The close is what tells the caller that the rest is not coming.
    QVERIFY(QFile::resize(big, 100000));
    const Reply shortened = get(QStringLiteral("/playobject/%1").arg(mine(QStringLiteral("Cut\\big.bin"))->id()), true);
    QCOMPARE(shortened.header("content-length"), QByteArray("300000"));
    QCOMPARE(shortened.body, bytesOf(300000, 3).left(100000));
    QVERIFY(shortened.closed);

    // Modified while it is sent: a reader that has stopped reading holds the rest back.
    QVERIFY(!write(QStringLiteral("Huge/huge.bin"), QByteArray(24 * 1024 * 1024, 'h')).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Huge"), true));
    KSharedItem *huge = mine(QStringLiteral("Huge\\huge.bin"));
    QVERIFY(huge);
    const Reply reply = playAround(huge, [huge] {
        // Leaves the sender time to fill the buffers, so that the change meets an answer that has
        // stopped halfway.
        QTest::qWait(200);
        // As a rescan that found the file changed tells it.
        huge->markModified();
        static_cast<KSharedFile *>(huge)->setFileInfo(huge->size() + 1, QDateTime::currentDateTimeUtc());
    });
    QVERIFY(reply.closed);
    QCOMPARE(reply.header("content-length").toLongLong(), qint64(24 * 1024 * 1024));
    // Had the answer gone on after the change, all 24 MiB would have arrived; falling short shows
    // that it was ended.
    QVERIFY(reply.body.size() < 24 * 1024 * 1024);
}

void tst_KMediaServer::pictureOrRatingLeavesTheAnswerWhole()
{
    // The start page asks for a file's picture while the browser plays it: the picture
    // made, or a rating given, changes nothing that is sent.
    const QByteArray bytes = bytesOf(8 * 1024 * 1024, 5);
    QVERIFY(!write(QStringLiteral("Shown/shown.bin"), bytes).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Shown"), true));
    KSharedItem *shown = mine(QStringLiteral("Shown\\shown.bin"));
    QVERIFY(shown);
    const Reply reply = playAround(shown, [shown] {
        // Both calls announce a change of the item, but neither touches size or date. The answer
        // must tell them from the real modification in the test before.
        shown->emit_modified();
        shown->setCustomXml(QStringLiteral("<custom><rating>4</rating></custom>"));
    });
    QVERIFY(reply.closed);
    QCOMPARE(reply.header("content-length").toLongLong(), qint64(bytes.size()));
    QVERIFY(reply.body == bytes);
}

void tst_KMediaServer::runningDownloadWaitsAtAGap()
{
    const QString local = mTree->filePath(QStringLiteral("Downloads/movie.mp4"));
    QDir().mkpath(QFileInfo(local).path());
    auto *download = KTrafficDownloadFile::create(local, QStringLiteral("\\\\Bob\\movie.mp4"), nullptr, 40000,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
    const QByteArray data = bytesOf(40000, 4);
    // Two pieces with a hole between them: 0 to 9999 and 20000 to 29999 are there, 10000 to 19999
    // are not, and neither is the end.
    download->writeData(0, data.left(10000));
    download->writeData(20000, data.mid(20000, 10000));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    QVERIFY(socket.waitForConnected(TestWait::ceiling()));
    // A range asks for nothing special here.
    socket.write(request("GET", QStringLiteral("/playtraffic/%1\\x").arg(download->id()), "Range: bytes=5000-\r\n"));
    QByteArray all;
    QVERIFY2(TestWait::spin([&] {
                 all += socket.readAll();
                 return parse(all, false).body.size() >= 10000;
             }),
             all.left(400).constData());
    // The file on disk may be readable past the gap. Staying at 10000 for a while shows that the
    // stream waits and does not send the unfilled part.
    QTest::qWait(300);
    all += socket.readAll();
    Reply reply = parse(all, false);
    QCOMPARE(reply.status, 200);
    // The announced length is that of the finished file, and the Range sent with the request has
    // no effect: the status is 200 and the body starts at byte 0.
    QCOMPARE(reply.header("content-length"), QByteArray("40000"));
    QCOMPARE(reply.header("content-type"), QByteArray("video/mp4"));
    QCOMPARE(reply.body, data.left(10000));
    // The stream shows as streaming, under its final name.
    KTrafficHttpUpload *shown = nullptr;
    for (KTrafficItem *item : traffic()->trafficItems()) {
        if (auto *http = qobject_cast<KTrafficHttpUpload *>(item))
            shown = http;
    }
    QVERIFY(shown);
    QCOMPARE(shown->fileName(), QStringLiteral("movie.mp4"));
    QVERIFY(shown->isStreaming());
    QVERIFY(shown->isLocalClient());

    // The gap fills: on from byte 10000, through 29999, then waiting again.
    download->writeData(10000, data.mid(10000, 10000));
    // The piece written before lies right behind the filled gap, so one write of 10000 bytes lets
    // 20000 go out.
    QVERIFY(TestWait::spin([&] {
        all += socket.readAll();
        return parse(all, false).body.size() >= 30000;
    }));
    QTest::qWait(200);
    all += socket.readAll();
    reply = parse(all, false);
    QCOMPARE(reply.body, data.left(30000));
    // Waiting for the last 10000 bytes must not end the connection.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // A transfer that is not a file download, or none.
    QCOMPARE(get(QStringLiteral("/playtraffic/999999"), true).status, 404);
    traffic()->deleteTrafficItem(download);
    // With the download gone the missing bytes can no longer come, so the server ends the stream.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void tst_KMediaServer::runningDownloadStreamsWholeAsItCompletes_data()
{
    // The last piece to arrive, and whether the player has taken everything before it
    // (waiting at its start) or is still far behind when it completes the download.
    QTest::addColumn<qint64>("lastStart");
    QTest::addColumn<qint64>("lastLength");
    QTest::addColumn<bool>("playerWaits");
    // Three blocks of 1 MiB and a remainder, so that a stream sent in equal blocks also has to
    // deal with a shorter last one.
    constexpr qint64 size = 3 * 1048576 + 1234;
    QTest::newRow("player behind, last piece at the end") << size - 1234 << qint64(1234) << false;
    QTest::newRow("player waiting at the end") << size - 1234 << qint64(1234) << true;
    QTest::newRow("player waiting at a gap in the middle") << size / 2 << qint64(20000) << true;
    QTest::newRow("player behind, gap at the start") << qint64(0) << qint64(4096) << false;
}

void tst_KMediaServer::runningDownloadStreamsWholeAsItCompletes()
{
    QFETCH(qint64, lastStart);
    QFETCH(qint64, lastLength);
    QFETCH(bool, playerWaits);
    constexpr qint64 size = 3 * 1048576 + 1234;
    const QByteArray data = bytesOf(size, 9);
    const QString local = mTree->filePath(QStringLiteral("Downloads/film.mkv"));
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    auto *download = KTrafficDownloadFile::create(local, QStringLiteral("\\\\Bob\\film.mkv"), bob, size,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
    // Pieces of a contact's block size, as a source writes them.
    const auto arrive = [&](qint64 from, qint64 to) {
        // Writes in steps of 16384 bytes, the last one cut to what is left: from 0 to 20000 gives
        // 16384 and then 3616.
        for (qint64 at = from; at < to; at += 16384)
            download->writeData(at, data.mid(at, qMin<qint64>(16384, to - at)));
    };
    // Everything before the last piece. In the row with the gap at the start this writes nothing.
    arrive(0, lastStart);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    QVERIFY(socket.waitForConnected(TestWait::ceiling()));
    socket.write(request("GET", QStringLiteral("/playtraffic/%1").arg(download->id())));
    QByteArray all;
    const auto bodySize = [&] {
        all += socket.readAll();
        return parse(all, false).body.size();
    };
    if (playerWaits) {
        // Fills in what lies behind the last piece, so that the gap is the only thing missing.
        // When the piece ends the file, there is nothing to write.
        arrive(lastStart + lastLength, size);
        QVERIFY(TestWait::spin([&] { return bodySize() >= lastStart; }));
        QTest::qWait(100);
        // The stream has given out everything up to the gap and has to stand still there until the
        // next write completes the download.
        QCOMPARE(bodySize(), lastStart);
        arrive(lastStart, lastStart + lastLength);
    } else {
        // Everything lands before the stream has sent the last piece (no event runs between
        // the two; how far it got before depends on the machine's load).
        KTrafficHttpUpload *stream = nullptr;
        // The request has been taken up once its transfer shows. From then on the test writes
        // without turning the loop.
        QVERIFY(TestWait::spin([&] {
            for (KTrafficItem *item : traffic()->trafficItems()) {
                if (auto *http = qobject_cast<KTrafficHttpUpload *>(item))
                    stream = http;
            }
            return stream != nullptr;
        }));
        arrive(lastStart + lastLength, size);
        // Taken before the last piece: the download's completion may send on at once.
        const qint64 sentBefore = stream->doneBytes();
        arrive(lastStart, lastStart + lastLength);
        // Makes sure that the row tests what it says: the last piece had not been sent when it
        // arrived, so the stream passes over the completion.
        QVERIFY2(sentBefore <= lastStart, QByteArray::number(sentBefore).constData());
    }
    // The download is over and under its own name; the stream goes on from there.
    QVERIFY(download->isCompleted());
    QVERIFY(QFileInfo::exists(local));
    // The file loses its working name on completion, while the stream is still reading from it.
    // The checks after this show that the stream gets through the renaming.
    QVERIFY(!QFileInfo::exists(local + QStringLiteral(".downloading")));
    QVERIFY(TestWait::spin([&] {
        bodySize();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    all += socket.readAll();
    const Reply reply = parse(all, true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("content-length"), QByteArray::number(size));
    QCOMPARE(reply.body.size(), size);
    // Compared as a whole, so a part lost, repeated or read too early around the completion would
    // be found.
    QVERIFY(reply.body == data);
}

void tst_KMediaServer::previewWaitsForThePicture()
{
    KSharedItem *pic = mine(QStringLiteral("Files\\pic.png"));
    QVERIFY(pic && pic->hasThumbnail());
    Reply reply;
    {
        // With the pool held, the picture cannot be made, so the request must wait rather than be
        // refused.
        PoolHold hold;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
        QVERIFY(socket.waitForConnected(TestWait::ceiling()));
        socket.write(request("GET", QStringLiteral("/getpreview/Alice/Files/pic.png")));
        QTest::qWait(300);
        QVERIFY(socket.readAll().isEmpty());
        // Released by hand, since the answer is awaited inside this block; the hold's destructor
        // would come too late.
        hold.release();
        QByteArray all;
        QVERIFY(TestWait::spin(
            [&] {
                all += socket.readAll();
                const Reply r = parse(all, false);
                return r.status != 0 && r.body.size() >= r.header("content-length").toLongLong();
            },
            TestWait::ceiling()));
        reply = parse(all, false);
    }
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("content-type"), QByteArray("image/png"));
    QImage image;
    QVERIFY(image.loadFromData(reply.body, "PNG"));
    // The shared picture is 300 by 200, so what comes back is the reduced one and not the file.
    QVERIFY(image.width() <= 81 && image.height() <= 81);

    // Made already: at once.
    QCOMPARE(get(QStringLiteral("/getpreview/Alice/Files/pic.png")).status, 200);
    // Without a picture, or not a file.
    QCOMPARE(get(QStringLiteral("/getpreview/Alice/Files/notes.txt"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/getpreview/Alice/Files"), true).status, 404);
}

void tst_KMediaServer::avatarOnlyMine()
{
    const Reply mineReply = get(QStringLiteral("/getavatar/Alice"));
    QCOMPARE(mineReply.status, 200);
    QVERIFY(mineReply.header("content-type").startsWith("image/"));
    QVERIFY(!mineReply.body.isEmpty());
    // Bob is a known contact, yet his picture is refused like that of an unknown name.
    QCOMPARE(get(QStringLiteral("/getavatar/Bob"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/getavatar/alice2/x"), true).status, 404);
}

// --- ZIP ------------------------------------------------------------------------------------

void tst_KMediaServer::zipVector()
{
    // A ZIP entry's time has no zone, so the files get a fixed local time and the expected bytes
    // hold on any computer.
    const QDateTime when(QDate(2024, 5, 6), QTime(10, 20, 30), Qt::LocalTime);
    QVERIFY(!write(QStringLiteral("Zip/a.txt"), QByteArray("abc"), when).isEmpty());
    QVERIFY(!write(QStringLiteral("Zip/sub/b.txt"), QByteArray(), when).isEmpty());
    KSharedFolderMe *zip = shareMine(QStringLiteral("Zip"), true);
    QVERIFY(zip);
    // The offsets below count on a.txt coming first, and the order in which a directory is read is
    // not fixed.
    putLast(zip, QStringLiteral("sub"));
    const Reply reply = get(QStringLiteral("/downloaddirectory/Alice/Zip.zip"), true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("content-type"), QByteArray("application/zip"));
    // Entry one takes 30 + 5 + 3 + 16 = 54 bytes, entry two 30 + 9 + 0 + 16 = 55, the directory
    // (46 + 5) + (46 + 9) = 106, the end record 22: together 237.
    QCOMPARE(reply.header("content-length"), QByteArray("237"));
    QCOMPARE(reply.body.size(), 237);
    QVERIFY(reply.closed);
    const QByteArray &z = reply.body;
    // Flag bit 3 leaves the checksum at 0 here, to follow after the data, though both sizes are
    // already filled in with 3. The time 8F 52 is 0x528F, 10:20 and 15 times two seconds; the date
    // A6 58 is 0x58A6, year 44 after 1980, month 5, day 6.
    QCOMPARE(z.left(30),
             hex("50 4B 03 04 14 00 08 00 00 00 8F 52 A6 58 00 00 00 00 03 00 00 00 03 00 00 00 05 00 00 00"));
    QCOMPARE(z.mid(30, 5), QByteArray("a.txt"));
    QCOMPARE(z.mid(35, 3), QByteArray("abc"));
    // The descriptor repeats the two sizes after the checksum of "abc", with the lowest byte
    // first.
    QCOMPARE(z.mid(38, 16), hex("50 4B 07 08 C2 41 24 35 03 00 00 00 03 00 00 00"));
    // b.txt: a header, no data, a descriptor with CRC 0.
    QCOMPARE(z.mid(54 + 30, 9), QByteArray("sub/b.txt"));
    QCOMPARE(z.mid(54 + 39, 16), hex("50 4B 07 08 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Two entries, a directory of 0x6A = 106 bytes, starting at 0x6D = 109, which is 54 + 55.
    QCOMPARE(z.right(22), hex("50 4B 05 06 00 00 00 00 02 00 02 00 6A 00 00 00 6D 00 00 00 00 00"));
    const auto files = unzipAll(z);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(0), (QPair<QString, QByteArray>(QStringLiteral("a.txt"), QByteArray("abc"))));
    QCOMPARE(files.at(1), (QPair<QString, QByteArray>(QStringLiteral("sub/b.txt"), QByteArray())));
    // The disposition names the folder; it is the whole archive.
    QCOMPARE(reply.header("Content-Disposition"),
             QByteArray("attachment; filename=\"Zip.zip\"; filename*=UTF-8''Zip.zip"));

    quint16 date = 0;
    quint16 time = 0;
    KMediaServerClient::dosDateTime(QDateTime(QDate(2024, 5, 6), QTime(10, 20, 59)), &date, &time);
    // Seconds are stored in steps of two, so 59 becomes 29 and reads back as 58.
    QCOMPARE(time & 0x1F, 29);
    KMediaServerClient::dosDateTime(QDateTime(), &date, &time);
    // An invalid date falls back to the first day the format can hold: 33 is 1 << 5 for January
    // plus 1 for the day, with year 0 for 1980.
    QCOMPARE(date, quint16(33));
    QCOMPARE(time, quint16(0));
}

void tst_KMediaServer::zipNamesAndOrder()
{
    const QString name = QStringLiteral("\u00C9t\u00E9/na\u00EFve.txt");
    QVERIFY(!write(QStringLiteral("Intl/") + name, QByteArray("oui")).isEmpty());
    QVERIFY(!write(QStringLiteral("Intl/plain.bin"), bytesOf(10000, 5)).isEmpty());
    // The backslash separates the parts of a share's path, so a file with one in its name is left
    // out. The expected length counts the other two files alone.
    QVERIFY(!write(QStringLiteral("Intl/bad\\name.txt"), QByteArray("left out")).isEmpty());
    QVERIFY(shareMine(QStringLiteral("Intl"), true));
    const Reply reply = get(QStringLiteral("/downloaddirectory/Alice/Intl.zip"), true);
    QCOMPARE(reply.status, 200);
    const QByteArray utf8 = name.toUtf8();
    // The name has 13 letters but 16 bytes in UTF-8, and the bytes are what counts: 127 for the
    // first file, 10110 for plain.bin and 22 at the end make 10259.
    const qint64 expected = (30 + utf8.size() + 3 + 16 + 46 + utf8.size()) + (30 + 9 + 10000 + 16 + 46 + 9) + 22;
    QCOMPARE(reply.header("content-length").toLongLong(), expected);
    QCOMPARE(reply.body.size(), expected);
    const auto files = unzipAll(reply.body);
    QCOMPARE(files.size(), 2);
    // The order of the two is left open here, so the names are looked for and the contents matched
    // by name.
    QStringList names{files.at(0).first, files.at(1).first};
    QVERIFY(names.contains(name));
    QVERIFY(names.contains(QStringLiteral("plain.bin")));
    for (const auto &f : files) {
        if (f.first == QLatin1String("plain.bin"))
            QCOMPARE(f.second, bytesOf(10000, 5));
        else
            QCOMPARE(f.second, QByteArray("oui"));
    }
    // The name that is not ASCII carries the UTF-8 flag in both headers, its length in bytes.
    const qsizetype local = reply.body.indexOf(utf8) - 30;
    QVERIFY(local >= 0);
    // The flags stand at offset 6, low byte first: 0x08 there is bit 3, the checksum that follows
    // the data, and 0x08 in the next byte is bit 11, a name in UTF-8.
    QCOMPARE(quint8(reply.body.at(local + 6)), quint8(0x08));
    QCOMPARE(quint8(reply.body.at(local + 7)), quint8(0x08));
    QCOMPARE(quint8(reply.body.at(local + 26)), quint8(utf8.size()));
    // The name occurs again in the directory. Searching from one byte past its first occurrence
    // finds that one, and the entry's header begins 46 bytes before it.
    const qsizetype central = reply.body.indexOf(utf8, local + 31) - 46;
    QVERIFY(central > local);
    QCOMPARE(reply.body.mid(central, 4), hex("50 4B 01 02"));
    QCOMPARE(quint8(reply.body.at(central + 9)), quint8(0x08));
    // Made on Unix, as a plain rw-r--r-- file: unzip reads the name as UTF-8 then.
    QCOMPARE(reply.body.mid(central + 4, 2), hex("14 03"));
    // The upper half of this field holds the Unix mode: A4 81 is 0x81A4, in octal 100644, a
    // regular file.
    QCOMPARE(reply.body.mid(central + 38, 4), hex("00 00 A4 81"));
    // The ASCII name stays as it was: bit 3 alone, made on MS-DOS, no attributes.
    const qsizetype plain = reply.body.indexOf("plain.bin") - 30;
    QCOMPARE(quint8(reply.body.at(plain + 7)), quint8(0x00));
    const qsizetype plainCentral = reply.body.indexOf("plain.bin", plain + 31) - 46;
    QCOMPARE(reply.body.mid(plainCentral + 4, 2), hex("14 00"));
    QCOMPARE(reply.body.mid(plainCentral + 38, 4), hex("00 00 00 00"));
}

void tst_KMediaServer::zipStopsAtAChangedFile()
{
    QVERIFY(!write(QStringLiteral("Grow/1.bin"), bytesOf(100000, 6)).isEmpty());
    const QString second = write(QStringLiteral("Grow/2.bin"), bytesOf(10, 7));
    KSharedFolderMe *growing = shareMine(QStringLiteral("Grow"), true);
    QVERIFY(growing);
    // The unchanged file has to come first, so that there is a whole entry before the answer
    // stops.
    putLast(growing, QStringLiteral("2.bin"));
    // Grown by one byte before its entry comes, unseen by the share tree yet.
    QFile grow(second);
    // The tree still says 10 bytes, and the sizes in the headers were worked out from that; the
    // file now has 11.
    QVERIFY(grow.open(QIODevice::Append));
    grow.write("!");
    grow.close();
    const Reply reply = get(QStringLiteral("/downloaddirectory/Alice/Grow.zip"), true);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.closed);
    const qsizetype first = reply.body.indexOf("1.bin") - 30;
    QVERIFY(first >= 0);
    // The first entry whole, then nothing: the second's header never came.
    QCOMPARE(reply.body.size(), first + 30 + 5 + 100000 + 16);
    QVERIFY(!reply.body.contains("2.bin"));
    QVERIFY(reply.header("content-length").toLongLong() > reply.body.size());
}

void tst_KMediaServer::zipRefusals()
{
    QCOMPARE(get(QStringLiteral("/downloaddirectory/Alice/Files/notes.txt.zip"), true).status, 404);
    // A folder without files would make an archive with no entries, so it is refused.
    QCOMPARE(get(QStringLiteral("/downloaddirectory/Alice/Files/Empty%20dir.zip"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/downloaddirectory/a.zip"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/downloaddirectory/zip"), true).status, 404);
    // No id in the list names a child of the folder, so nothing is left to pack; the next line,
    // without a list, ends the same way.
    QCOMPARE(get(QStringLiteral("/downloadlist/Alice/Files/all.zip?list=999999"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/downloadlist/Alice/Files/all.zip"), true).status, 404);
    QCOMPARE(get(QStringLiteral("/downloadlist/Bob/Files/all.zip?list=1"), true).status, 404);
}

void tst_KMediaServer::zipTransferItemAndList()
{
    QVERIFY(!write(QStringLiteral("Music/Live/track01.mp3"), QByteArray(24 * 1024 * 1024, 'm')).isEmpty());
    QVERIFY(!write(QStringLiteral("Music/cover.jpg"), QByteArray("jpg")).isEmpty());
    KSharedFolderMe *music = shareMine(QStringLiteral("Music"), true);
    QVERIFY(music);

    // A reader that stops reading: the transfer shows the entry being sent.
    QTcpSocket socket;
    socket.setReadBufferSize(65536);
    socket.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
    QVERIFY(socket.waitForConnected(TestWait::ceiling()));
    socket.write(request("GET", QStringLiteral("/downloaddirectory/Alice/Music.zip")));
    KTrafficHttpUpload *shown = nullptr;
    // The transfer's name changes with the entry being sent, and the small cover may come before
    // the track, so it is looked up until the large file is the one shown.
    QTRY_VERIFY([&] {
        for (KTrafficItem *item : traffic()->trafficItems()) {
            auto *http = qobject_cast<KTrafficHttpUpload *>(item);
            if (http && http->fileName() == QLatin1String("Music.zip ( Live/track01.mp3 )"))
                shown = http;
        }
        return shown != nullptr;
    }());
    // The transfer's size is that of the whole archive: 113 bytes for the cover, 25165948 for the
    // track with its 16-byte name, and 22 at the end, 25166083 together.
    QCOMPARE(shown->size(), qint64((30 + 9 + 3 + 16 + 46 + 9) + (30 + 16 + 24 * 1024 * 1024 + 16 + 46 + 16) + 22));
    QVERIFY(!shown->isStreaming());
    QByteArray all;
    bool closed = false;
    connect(&socket, &QTcpSocket::disconnected, this, [&closed] { closed = true; });
    QVERIFY(TestWait::spin(
        [&] {
            all += socket.readAll();
            return closed;
        },
        TestWait::ceiling()));
    const Reply reply = parse(all, true);
    // Saved under the folder's name as a ZIP file.
    QCOMPARE(reply.header("Content-Disposition"),
             QByteArray("attachment; filename=\"Music.zip\"; filename*=UTF-8''Music.zip"));
    QCOMPARE(reply.body.size(), reply.header("content-length").toLongLong());
    QCOMPARE(unzipAll(reply.body).size(), 2);
    QTRY_VERIFY(traffic()->trafficItems().isEmpty());

    // Chosen children of a folder, and my folders chosen at my root.
    const qint32 cover = mine(QStringLiteral("Music\\cover.jpg"))->id();
    // The ids are separated by "|". The unknown one is passed over and the known one still comes,
    // named from the chosen folder on, so without "Music/" before it.
    const Reply list = get(QStringLiteral("/downloadlist/Alice/Music/all.zip?list=%1|424242").arg(cover), true);
    QCOMPARE(list.status, 200);
    auto files = unzipAll(list.body);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).first, QStringLiteral("cover.jpg"));
    const Reply root =
        get(QStringLiteral("/downloadlist/Alice/all.zip?list=%1").arg(mine(QStringLiteral("Files"))->id()), true);
    QCOMPARE(root.status, 200);
    // At the root the chosen items are shared folders, so the names in the archive begin with the
    // folder's own.
    files = unzipAll(root.body);
    QStringList names;
    for (const auto &f : files)
        names << f.first;
    QVERIFY(names.contains(QStringLiteral("Files/f1000.bin")));
    QVERIFY(names.contains(QStringLiteral("Files/Full dir/x.txt")));
}

// --- listings and the start page ------------------------------------------------------------

void tst_KMediaServer::folderListing()
{
    const Reply root = get(QStringLiteral("/browsedirectory/Alice"));
    QCOMPARE(root.status, 200);
    QCOMPARE(root.header("content-type"), QByteArray("text/xml; charset=UTF-8"));
    const QString files = QString::number(mine(QStringLiteral("Files"))->id());
    const QByteArray expectedRoot =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<directory>\r\n<path>/Alice</path>\r\n<item>\r\n"
        "<name>Files</name>\r\n<type>SHARING</type>\r\n<mime>na</mime>\r\n<id>"
        + files.toLatin1() + "</id>\r\n<size>" + QByteArray::number(mine(QStringLiteral("Files"))->size())
        + "</size>\r\n<date>0</date>\r\n<preview>0</preview>\r\n<play>0</play>\r\n</item>\r\n</directory>\r\n";
    // The whole document is compared once, line ends included. In the longer listing below single
    // items are picked out, as their order is not fixed.
    QCOMPARE(root.body, expectedRoot);

    const Reply listing = get(QStringLiteral("/browsedirectory/Alice/Files"));
    const QByteArray &x = listing.body;
    QVERIFY(x.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<directory>\r\n<path>/Alice/Files</path>\r\n"));
    QVERIFY(x.contains("<name>Tom &amp; Jerry.avi</name>\r\n<type>FILE</type>\r\n<mime>video/x-msvideo</mime>"));
    QVERIFY(x.contains("<name>Empty dir</name>\r\n<type>DIRECTORY</type>\r\n<mime>na</mime>"));
    const auto itemOf = [&x](const QByteArray &name) {
        // Cuts one item's text from its name to its closing tag, so a value that belongs to
        // another item cannot satisfy the check.
        const qsizetype at = x.indexOf(QByteArray("<name>" + name + "</name>"));
        return x.mid(at, x.indexOf("</item>", at) - at);
    };
    QVERIFY(itemOf("Empty dir").contains("<size>0</size>"));
    // A folder's size is not given in bytes here: the file in it has 5000 bytes and the listing
    // says 1.
    QVERIFY(itemOf("Full dir").contains("<size>1</size>"));
    QVERIFY(itemOf("pic.png").contains("<mime>image/png</mime>"));
    QVERIFY(itemOf("pic.png").contains("<preview>1</preview>\r\n<play>1</play>"));
    QVERIFY(itemOf("notes.txt").contains("<preview>0</preview>\r\n<play>0</play>"));
    // Taken from the file itself, since init leaves the time to the system. The format ends at the
    // minutes.
    const QDateTime modified = QFileInfo(mTree->filePath(QStringLiteral("Files/notes.txt"))).lastModified();
    QVERIFY(itemOf("notes.txt")
                .contains(QByteArray("<date>" + modified.toString(QStringLiteral("yyyy-MM-dd-hh-mm")).toLatin1())));

    // A folder that may not be listed: its path and no items.
    const Reply closed = get(QStringLiteral("/browsedirectory/Alice/Private"));
    // On this computer the browser gets an empty listing for such a folder, where a caller through
    // the relay gets 404.
    QCOMPARE(closed.body,
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<directory>\r\n"
                        "<path>/Alice/Private</path>\r\n</directory>\r\n"));
    QCOMPARE(get(QStringLiteral("/browsedirectory/Alice/Nowhere"), true).status, 404);
}

void tst_KMediaServer::listingInBlocks()
{
    for (int i = 0; i < 250; ++i)
        QVERIFY(!write(QStringLiteral("Many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray("x")).isEmpty());
    KSharedFolderMe *many = shareMine(QStringLiteral("Many"), true);
    QVERIFY(many);
    // Called directly, because the division into blocks cannot be seen in the answer, where they
    // are joined: 250 files give 100, 100 and 50.
    const QList<QByteArray> blocks = KMediaServerClient::folderListing(many, QStringLiteral("/Alice/Many"));
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks.at(0).count("<item>"), 100);
    QCOMPARE(blocks.at(1).count("<item>"), 100);
    QCOMPARE(blocks.at(2).count("<item>"), 50);
    // The closing tag comes with the last block only, so the blocks make a document when joined in
    // order.
    QVERIFY(blocks.at(2).endsWith("</directory>\r\n"));
    const Reply reply = get(QStringLiteral("/browsedirectory/Alice/Many"));
    QCOMPARE(reply.body, blocks.join());
}

void tst_KMediaServer::trafficListing()
{
    using TestTraffic::Item;
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    QVERIFY(bob);
    const QString local = mTree->filePath(QStringLiteral("Downloads/Tom & Jerry.avi"));
    auto *file = KTrafficDownloadFile::create(local, QStringLiteral("\\\\Bob\\Tom & Jerry.avi"), bob, 5000,
                                              QDateTime::currentDateTimeUtc(), QString(), traffic());
    // Created with Bob as its owner, the download already has him as its one source.
    QCOMPARE(file->sources().size(), 1);
    KTrafficDownloadSource *source = file->sources().first();
    source->setState(KTrafficItem::Downloading);
    auto *gone = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/gone.txt")),
                                              QStringLiteral("\\\\Bob\\gone.txt"), bob, 10,
                                              QDateTime::currentDateTimeUtc(), QString(), traffic());
    KTrafficItem *lost = gone->sources().first();
    // Two flags are set together, and the XML lists both, separated by a comma.
    lost->setState(KTrafficItem::Aborted, KTrafficItem::FileNotFound | KTrafficItem::ByPeer);
    // The name mixes letters inside and outside Latin-1: the listing is sent in ISO-8859-1, so the
    // first and the last of the accented ones become &#321; and &#378;, while the middle one stays
    // as it is.
    auto *upload = new Item(KTrafficItem::Upload, false, QStringLiteral("\\\\Alice\\Files\\\u0141\u00F3d\u017A.txt"),
                            bob, traffic());
    traffic()->addTrafficItem(upload);
    upload->setState(KTrafficItem::Uploading);

    QCOMPARE(KMediaServerClient::trafficItemXml(source),
             QStringLiteral("<item><id>%1</id><linkedwith>%2</linkedwith><name>Tom &amp; Jerry.avi</name>"
                            "<type>DOWNLOAD</type><container>MAINSOURCE</container><state>DOWNLOAD</state>"
                            "<error>NA</error><user>Bob</user><size>5000</size><transfered>0</transfered>"
                            "<speed>0.00</speed><remaining>-1</remaining></item>")
                 .arg(source->id())
                 .arg(file->id()));
    // The file download stands for its sources as a group: it is linked with 0 and has no single
    // user, and its sources point to it by their linkedwith.
    const QString fileXml = KMediaServerClient::trafficItemXml(file);
    QVERIFY(fileXml.contains(QStringLiteral("<linkedwith>0</linkedwith><name>Tom &amp; Jerry.avi</name>")));
    QVERIFY(fileXml.contains(QStringLiteral("<container>MULTISOURCES</container>")));
    QVERIFY(fileXml.contains(QStringLiteral("<user>NA</user>")));
    QVERIFY(KMediaServerClient::trafficItemXml(lost).contains(
        QStringLiteral("<state>ABORTED</state><error>OBJECTNOTFOUND,REMOTELY</error>")));
    // Listed after the source: an upload with no container, linked with nothing, and a
    // name beyond Latin-1 written as references.
    QCOMPARE(KMediaServerClient::trafficItemXml(upload),
             QStringLiteral("<item><id>%1</id><linkedwith>0</linkedwith><name>&#321;\u00F3d&#378;.txt</name>"
                            "<type>UPLOAD</type><container></container><state>UPLOAD</state><error>NA</error>"
                            "<user>Bob</user><size>1000</size><transfered>0</transfered><speed>0.00</speed>"
                            "<remaining>-1</remaining></item>")
                 .arg(upload->id()));
    // The upload was created later and has the higher id; the listing below must show it after the
    // source.
    QVERIFY(upload->id() > source->id());

    const Reply reply = get(QStringLiteral("/browsetraffic/x"));
    QCOMPARE(reply.header("content-type"), QByteArray("text/xml; charset=ISO-8859-1"));
    QVERIFY(reply.body.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><traffic><item>"));
    QVERIFY(reply.body.endsWith("</item></traffic>"));
    QCOMPARE(reply.body.count("<item>"), traffic()->trafficItems().size());
    QVERIFY(reply.body.indexOf("<type>UPLOAD</type>") > reply.body.indexOf("<container>MAINSOURCE</container>"));
    // Without transfers the opening and closing tags are still sent, so the page can parse the
    // answer.
    QCOMPARE(KMediaServerClient::trafficListing({}).join(),
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><traffic></traffic>"));
}

void tst_KMediaServer::trafficSummary()
{
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    for (int i = 0; i < 2; ++i) {
        auto *file = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/s%1").arg(i)),
                                                  QStringLiteral("\\\\Bob\\s%1").arg(i), bob, 5000,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
        file->sources().first()->setState(KTrafficItem::Downloading);
    }
    // Asked from the same object that the server asks, so the answer is first checked against the
    // live count; the last line then fixes that count at 2, although each file also has a source
    // item of its own.
    const int downloads = traffic()->activeDownloadCount(nullptr);
    const Reply reply = get(QStringLiteral("/browsesmalltraffic/x"));
    QCOMPARE(reply.body,
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><smalltraffic><downloads>")
                 + QByteArray::number(downloads) + "</downloads><uploads>0</uploads><downloadsspeed>"
                 + QByteArray::number(qint64(traffic()->downloadSpeed()))
                 + "</downloadsspeed><uploadsspeed>0</uploadsspeed></smalltraffic>");
    QCOMPARE(downloads, 2);
}

void tst_KMediaServer::startPage()
{
    const Reply reply = get(QStringLiteral("/?path=Music&arg1=x"));
    QCOMPARE(reply.status, 200);
    const QByteArray &page = reply.body;
    QVERIFY(page.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head>\r\n"));
    // The script is started with my name, the path and the arguments from the address; the one not
    // given becomes an empty string.
    QVERIFY(page.contains("daStart(\"Alice\",\"Music\",\"x\",\"\");</script>"));
    QVERIFY(page.endsWith("</html>"));
    // Nothing comes from elsewhere: the script and the style sheet are in the page.
    QVERIFY(page.contains("function daStart("));
    QVERIFY(!page.contains(" src="));
    QVERIFY(!page.contains("<link"));

    // What the request says cannot end the script.
    const QString hostile = QStringLiteral("</script><script>alert(1)</script>\"\u2028");
    const Reply bad = get(QStringLiteral("/?path=") + QString::fromLatin1(QUrl::toPercentEncoding(hostile)));
    // The same number of closing tags as in the ordinary page means that the text from the address
    // added none. The check after it shows how the characters were written instead.
    QCOMPARE(bad.body.count("</script>"), page.count("</script>"));
    QVERIFY(bad.body.contains(
        "daStart(\"Alice\",\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\\\"\\u2028\""));
}

void tst_KMediaServer::startPageInTheProgramsLanguage()
{
    // The script's words come from the program's catalogue: a French user reads French.
    QTranslator french;
    QVERIFY(french.load(QCoreApplication::applicationDirPath() + QStringLiteral("/languages/tessaloom_fr.qm")));
    // Installed for one request and removed again at once, so the second page and the tests after
    // this one get English.
    QCoreApplication::installTranslator(&french);
    const QByteArray page = get(QStringLiteral("/")).body;
    QCoreApplication::removeTranslator(&french);
    const QByteArray english = get(QStringLiteral("/")).body;

    for (const char *word : {"downloadZip:\"Télécharger en ZIP\"", "empty:\"Ce dossier est vide.\"",
                             "summary:\"Téléchargements : %1 (%2 Ko/s)    Envois : %3 (%4 Ko/s)\"",
                             "units:[\"o\",\"Ko\",\"Mo\",\"Go\",\"To\"]"})
        QVERIFY2(page.contains(word), word);
    QVERIFY(english.contains("downloadZip:\"Download as ZIP\""));
    // Dates in the program's one form, which its own pages use too.
    QVERIFY(english.contains(
        (QStringLiteral("dateForm:") + KMediaServerClient::scriptString(KTranslator::dateTimeFormat())).toUtf8()));
    // The script itself holds none of the words it shows.
    QVERIFY(!page.contains("\"Download as ZIP\""));
    QVERIFY(!page.contains("\"Play\""));
}

void tst_KMediaServer::accessLog()
{
    const QString log = mData->filePath(QStringLiteral("server.log"));
    // Both log lines are compared with the time in them, so the clock stands still until the
    // requests are through.
    KClock::set([] { return QDateTime(QDate(2026, 12, 13), QTime(17, 3, 9), Qt::UTC); });
    const Reply played =
        get(QStringLiteral("/playobject/%1?secret=q").arg(mine(QStringLiteral("Files\\f1000.bin"))->id()), true);
    QCOMPARE(played.status, 200);
    // An answer the caller ends leaves no line; an error answer does.
    get(QStringLiteral("/browsesmalltraffic/x"));
    // Encoded line ends and a quotation mark in the path: written out as they are, they could fake
    // a line or end a field in the log.
    call("GET " + priv() + "/a%0D%0Ab/c\"d?x=1 HTTP/1.1\r\nHost: 127.0.0.1:"
             + QByteArray::number(mListener->serverPort()) + "\r\n" + cookieLine() + "\r\n",
         true);
    KClock::set({});
    QFile file(log);
    QTRY_VERIFY(file.exists() && file.size() > 0);
    // Opens the file anew at each try, because the line of the second answer may be written after
    // the caller has seen the close. Three requests were made and two lines are expected.
    QTRY_COMPARE(
        [&] {
            QFile f(log);
            f.open(QIODevice::ReadOnly);
            return f.readAll().count("\r\n");
        }(),
        2);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The private path is shortened to "/p/.../" and the query to a bare "?", so neither gets into
    // the file. The number after the status is the size of the body, 1000. The "\r" is left over
    // from splitting at "\n".
    QCOMPARE(lines.at(0),
             "127.0.0.1 - - [Sun, 13 Dec 2026 17:03:09 GMT] \"playobject /p/.../playobject/"
                 + QByteArray::number(mine(QStringLiteral("Files\\f1000.bin"))->id())
                 + "?\" 200 \"1000\" \"tester/1\"\r");
    // The characters come out as \x0d, \x0a and \x22. The last field is empty because this request
    // named no User-Agent.
    QCOMPARE(lines.at(1),
             QByteArray("127.0.0.1 - - [Sun, 13 Dec 2026 17:03:09 GMT] \"a\\x0d\\x0ab "
                        "/p/.../a\\x0d\\x0ab/c\\x22d?\" 404 \"0\" \"\"\r"));
    // Never the query, the token or the session id.
    file.seek(0);
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("secret"));
    QVERIFY(!text.contains(mMedia->accessToken().toLatin1()));
    // Nor the private area's path.
    QVERIFY(!text.contains(priv()));
}

void tst_KMediaServer::accessLogSize()
{
    const QString folder = mData->filePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/server.log");
    // One byte over 1 MiB the old log is given up and the new line stands alone, 4 letters and a
    // line end, 6 bytes. At exactly 1 MiB the line is still added, which makes 1048582.
    for (const qint64 size : {qint64(1048577), qint64(1048576)}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QByteArray(size, 'o')) == size);
        file.close();
        KMediaServerClient::appendLog(folder, QStringLiteral("line"));
        QCOMPARE(QFileInfo(path).size(), size > 1048576 ? qint64(6) : size + 6);
    }
}

// --- players --------------------------------------------------------------------------------

void tst_KMediaServer::playTraffic()
{
    QStringList started;
    KPlayerLauncher::setLauncher([&started](const QString &program, const QStringList &arguments) {
        // Nothing is really started: a call is noted as the program's file name, a space and the
        // arguments joined by "|", as in "mpv --option|file".
        started << QFileInfo(program).fileName() + u' ' + arguments.join(u'|');
        return true;
    });
    // A PATH of our own: which players are there is the test's choice.
    const QString bin = mData->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    // A player needs only to exist and be executable to be found, since the launcher above takes
    // the place of running it.
    const auto install = [&bin](const QString &name) {
        QFile f(bin + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    TestPrompts prompts;
    bool install_ = false;
    prompts.onAskInstallVideoPlayer = [&install_] { return install_; };
    UrlCatcher browser({QStringLiteral("https"), QStringLiteral("http")});
    auto *bob = qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2));
    const auto downloadOf = [&](const QString &name) {
        auto *file = KTrafficDownloadFile::create(mTree->filePath(QStringLiteral("Downloads/") + name),
                                                  QStringLiteral("\\\\Bob\\") + name, bob, 5000,
                                                  QDateTime::currentDateTimeUtc(), QString(), traffic());
        // 100 of 5000 bytes, so the download is running and there is something to play.
        file->writeData(0, QByteArray(100, 'a'));
        auto *source = new KTrafficDownloadSource(QStringLiteral("\\\\Bob\\") + name, bob,
                                                  QDateTime::currentDateTimeUtc(), QString(), file);
        file->addSource(source);
        return source;
    };
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/playtraffic/").arg(mListener->serverPort());
    // The player's command line names a playlist file of the user's alone, which holds the
    // address: the stream and a token of its own, never the run's. Read back as the
    // command line with the address in the file's place.
    const auto address = [this](const QString &started) -> QString {
        // Problems are returned as words, so that the failed comparison prints the reason in place
        // of an address.
        if (started.contains(QLatin1String("?s=")))
            return QStringLiteral("an address on the command line");
        QStringList arguments = started.section(u' ', 1).split(u'|');
        QFile playlist(arguments.last());
        if (!playlist.open(QIODevice::ReadOnly) || !playlist.fileName().endsWith(QLatin1String(".m3u")))
            return QStringLiteral("no playlist");
        if (playlist.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
            return QStringLiteral("a playlist others read");
        // The address is the third line of the playlist, index 2.
        const QString url = QString::fromUtf8(playlist.readAll().split('\n').value(2));
        const QString token = url.section(QStringLiteral("?s="), 1);
        if (token.size() != 32 || token == mMedia->accessToken())
            return QStringLiteral("a wrong token");
        // The token differs each time, so it is checked and cut off, and the rest can be compared
        // with a fixed text.
        arguments.last() = url.section(QStringLiteral("?s="), 0, 0);
        return started.section(u' ', 0, 0) + u' ' + arguments.join(u'|');
    };

    // A desktop of the test's own: no association but those it writes. The system's MIME
    // types stay known through it: the database looks at its folders again every few
    // seconds, and a slow run would otherwise find none.
    const QString systemMime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                      QStandardPaths::LocateDirectory);
    QVERIFY(!systemMime.isEmpty());
    QVERIFY(QDir().mkpath(mData->filePath(QStringLiteral("share"))));
    QVERIFY(QFile::link(systemMime, mData->filePath(QStringLiteral("share/mime"))));
    const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray oldConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(mData->filePath(QStringLiteral("share"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(mData->filePath(QStringLiteral("etc-xdg"))));
    QString told;
    prompts.onTellPlayerNotStarted = [&told](const QString &text) { told = text; };

    // Audio: nothing there; the message says what was looked for and how to choose, and
    // names no setting that no dialog shows.
    KTrafficDownloadSource *song = downloadOf(QStringLiteral("song.mp3"));
    QCOMPARE(song->previewType(), 1);
    // The PATH is empty and no association exists, so there is nothing to start and the user has
    // to be told.
    mMedia->playTraffic(song);
    QVERIFY(started.isEmpty());
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("tellPlayerNotStarted")});
    for (const QString &part :
         {QStringLiteral("audio/mpeg"), QStringLiteral("mpv, vlc, totem"), QStringLiteral("desktop's settings")})
        QVERIFY2(told.contains(part), qPrintable(told));
    QVERIFY(!told.contains(QLatin1String("TrafficMediaPlayer")));
    // The first known player there, handed the stream of the source's file download.
    install(QStringLiteral("xdg-open"));
    install(QStringLiteral("totem"));
    install(QStringLiteral("mpv"));
    mMedia->playTraffic(song);
    // Taking the entry out leaves the list empty, so the next step cannot be satisfied by an old
    // start.
    QCOMPARE(address(started.takeFirst()), QStringLiteral("mpv ") + prefix + QString::number(song->file()->id()));
    // The desktop's application for MP3 files comes first, started as its entry says.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(applications));
    QFile list(config + QStringLiteral("/mimeapps.list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Ties audio/mpeg to an entry of the test's own, in the user's folders, so the choice does not
    // depend on the desktop the test runs on.
    list.write("[Default Applications]\naudio/mpeg=fake.desktop\n");
    list.close();
    QFile entry(applications + QStringLiteral("/fake.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Fake Player\nExec=fakeplay --enqueue %U\n");
    entry.close();
    install(QStringLiteral("fakeplay"));
    mMedia->playTraffic(song);
    // The %U of the entry is replaced by the playlist, and the option before it stays an argument
    // of its own.
    QCOMPARE(address(started.takeFirst()),
             QStringLiteral("fakeplay --enqueue|") + prefix + QString::number(song->file()->id()));
    // A player that does not start: named in the message.
    KPlayerLauncher::setLauncher([](const QString &, const QStringList &) { return false; });
    prompts.calls.clear();
    mMedia->playTraffic(song);
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("tellPlayerNotStarted")});
    QVERIFY2(told.contains(QLatin1String("Fake Player")) && told.contains(bin + QStringLiteral("/fakeplay")),
             qPrintable(told));
    KPlayerLauncher::setLauncher([&started](const QString &program, const QStringList &arguments) {
        started << QFileInfo(program).fileName() + u' ' + arguments.join(u'|');
        return true;
    });
    // Without the association mpv would be chosen again, so a start of totem below can come only
    // from the setting.
    QVERIFY(QFile::remove(list.fileName()));
    // The option names another one.
    mFix->network()->settings()->setValue(QStringLiteral("Traffic/TrafficMediaPlayer"), QStringLiteral("totem"));
    // Handed the file download itself this time, where the calls before gave its source: both lead
    // to the same stream.
    mMedia->playTraffic(song->file());
    QCOMPARE(address(started.takeFirst()), QStringLiteral("totem ") + prefix + QString::number(song->file()->id()));
    mFix->network()->settings()->remove(QStringLiteral("Traffic/TrafficMediaPlayer"));

    // MKV without vlc: the question, and on Yes the website's page.
    KTrafficDownloadSource *film = downloadOf(QStringLiteral("film.mkv"));
    QCOMPARE(film->previewType(), 2);
    prompts.calls.clear();
    mMedia->playTraffic(film);
    QVERIFY(started.isEmpty());
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("askInstallVideoPlayer")});
    QVERIFY(browser.urls.isEmpty());
    // The prompt reads this variable when it is asked, so the same call now gets a Yes.
    install_ = true;
    mMedia->playTraffic(film);
    QCOMPARE(browser.urls.size(), 1);
    QVERIFY(browser.urls.at(0).toString().contains(QLatin1String("param_page=install_videoplayer")));
    install(QStringLiteral("vlc"));
    // With vlc present there is no question any more, and the film is started at once.
    mMedia->playTraffic(film);
    QCOMPARE(address(started.takeFirst()), QStringLiteral("vlc ") + prefix + QString::number(film->file()->id()));

    // "Play download" is offered on the transfers page while it runs.
    QVERIFY(film->actions().contains(ActionPlayDownload));
    QVERIFY(film->file()->actions().contains(ActionPlayDownload));

    // Completed, or nothing to play: nothing.
    film->file()->setState(KTrafficItem::Completed);
    // A completed download offers no preview of this kind, and the action is gone with it.
    QCOMPARE(film->file()->previewType(), 0);
    QVERIFY(!film->file()->actions().contains(ActionPlayDownload));
    mMedia->playTraffic(film->file());
    // An upload has nothing arriving to be streamed, even when its name is that of a song.
    auto *notes =
        new TestTraffic::Item(KTrafficItem::Upload, false, QStringLiteral("\\\\Alice\\x.mp3"), bob, traffic());
    mMedia->playTraffic(notes);
    QVERIFY(started.isEmpty());
    qputenv("PATH", oldPath);
    qputenv("XDG_DATA_DIRS", oldDataDirs);
    qputenv("XDG_CONFIG_DIRS", oldConfigDirs);
}

void tst_KMediaServer::runtimeFile()
{
    const QString path = KMediaServer::runtimeFilePath(1);
    QVERIFY(path.endsWith(QLatin1String("/tessaloom/1.media")));
    mMedia->writeRuntimeFile();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The private area's address, and the cookie beside it that stands for this run.
    QCOMPARE(file.readAll(),
             QStringLiteral("http://127.0.0.1:%1%2\ntlmedia_%1=%3\n")
                 .arg(mListener->serverPort())
                 .arg(mMedia->privatePath(), mMedia->accessToken())
                 .toLatin1());
    // The file holds the token that opens the private area, so the group and other users must not
    // be able to read it.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The page it names opens with that cookie.
    const Reply page =
        call("GET " + mMedia->privatePath().toLatin1()
             + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(mListener->serverPort()) + "\r\nCookie: tlmedia_"
             + QByteArray::number(mListener->serverPort()) + '=' + mMedia->accessToken().toLatin1() + "\r\n\r\n");
    QCOMPARE(page.status, 200);
    // The server takes its file away when it goes, so the file does not outlast the token in it.
    delete mMedia;
    mMedia = nullptr;
    QVERIFY(!QFile::exists(path));
    // The listener's handler passes new sockets to mMedia, so it is given a server again before
    // the test ends.
    mMedia = new KMediaServer(mFix->network(), mListener.get());
}

void tst_KMediaServer::connectionLimits()
{
    // A request head must be whole within the time.
    KMediaServerClient::headTimeoutMs() = 300;
    {
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, mListener->serverPort());
        QVERIFY(slow.waitForConnected(TestWait::ceiling()));
        // A request line without the blank line: the head stays incomplete, however long the
        // server waits.
        slow.write("GET / HTTP/1.1\r\n");
        QTRY_COMPARE(slow.state(), QAbstractSocket::UnconnectedState);
        // The connection is closed without an answer, since there was no whole request to reply
        // to.
        QVERIFY(slow.readAll().isEmpty());
    }
    // Long enough that none of the idle connections below runs out while the others are opened.
    // What closes one is then the limit.
    KMediaServerClient::headTimeoutMs() = 60000;

    // Beyond the limit a newcomer pushes out the oldest caller without a whole head.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < KMediaServer::MaxClients; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, mListener->serverPort());
        // Waiting for each connection before opening the next makes the front one the oldest.
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
        socket->write("G");
        idle.push_back(std::move(socket));
    }
    QTRY_COMPARE(mMedia->clientCount(), KMediaServer::MaxClients);
    const Reply reply = get(QStringLiteral("/browsesmalltraffic/x"));
    QCOMPARE(reply.status, 200);
    // The newcomer has been answered, and its place came from the first connection; the last one
    // is still there, so just the oldest had to give way.
    QTRY_COMPARE(idle.front()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(idle.back()->state(), QAbstractSocket::ConnectedState);
    QVERIFY(mMedia->clientCount() <= KMediaServer::MaxClients);
}

QTEST_MAIN(tst_KMediaServer)
#include "tst_kmediaserver.moc"
