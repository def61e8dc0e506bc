/*
 * Runs a network's image cache against scripted peers that dial in over loopback and exchange raw
 * packets with it: 0x901 asks for a picture, 0x902 carries a chunk and 0x903 says it is not
 * available. init() gives each test row a new data folder, network and hand-over port with two
 * connected contacts, and cleanup() takes them down in dependency order. Tests usually act through
 * the cache or a peer, turn the event loop with TestWait::spin() until the packets or the
 * ressourceModified signal arrive, then compare bytes, queue state and files on disk. Where
 * nothing may happen, a later request with a known answer shows that the earlier packets were
 * handled.
 */
#include "chat/kchat.h"
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "spin.h"
#include "testapp.h"
#include "testimages.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace WireBytes;

namespace {

// Packs major, minor and build as 3, 1 and 6, giving 0x030106. connect() compares against this
// value to choose the matching text "3.01.006" for the contact XML, so the two have to change
// together.
constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
constexpr int kOlder = 0x21A;
// The first number in the names of my own pictures. With my user id 1 and a counter starting at 1,
// the first still is stil_3_1_1.png.
constexpr quint32 kInstall = 3;
// Contact ids double as address parts: contactXml() and connect() both use 127.0.0.(id - 1), so
// Bob is at 127.0.0.4. Ids have to stay distinct and within what an address byte can hold.
constexpr qint32 kBob = 5;
constexpr qint32 kCarol = 6;
constexpr qint32 kOld = 7;
constexpr qint32 kDan = 8;

// Id 1 reappears in the folder "/1/ressources" and in the picture names. The key has to equal the
// one given to PeerHandOver and to dial().
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

QString contactXml(qint32 id, const QString &name, const QString &version)
{
    return QStringLiteral("<accepteduser><id>%1</id><name>%2</name><version>%3</version><address><publicip>"
                          "198.51.100.%1</publicip><privateip>127.0.0.%4</privateip><port>5000</port><key>k%1</key>"
                          "</address></accepteduser>")
        .arg(id)
        .arg(name, version)
        .arg(id - 1);
}

// The offset is the number of bytes the asker already holds, so 0 asks for the whole picture and
// 2048 for what follows the first chunk.
QByteArray request(const QString &name, qint32 offset)
{
    return i16(0x901) + utf16(name) + i32(offset);
}

// The total is that of the whole picture and is repeated in each chunk, while the 16-bit count
// covers only the bytes carried here. Keep `bytes` below 65,536, or the count wraps and no longer
// matches.
QByteArray chunk(const QString &name, qint32 total, qint32 offset, const QByteArray &bytes)
{
    return i16(0x902) + utf16(name) + i32(total) + i32(offset) + u16(quint16(bytes.size())) + bytes;
}

QByteArray unavailable(const QString &name)
{
    return i16(0x903) + utf16(name);
}

// Gives the size the image reader finds in the bytes, or an invalid QSize if it knows no such
// format. The buffer has to be open before the reader is made on it, and has to outlive it.
QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// A contact's picture of exactly `size` bytes that decodes (a PNG grown by a comment).
QByteArray contactPicture(qsizetype size)
{
    return TestImages::padPng(TestImages::png(Qt::darkGreen, 40), size);
}

} // namespace

// The image cache between contacts over real loopback connections with scripted
// contacts: my pictures added and served in chunks, a contact's asked for, collected,
// resumed and kept only when they are pictures, and hostile names and chunks.
class tst_KNetworkCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void adding_data();
    void adding();
    void consecutiveIdsSavedAndRefusalsKeepThem();
    void servedInChunksOnePerEmptiedQueue();
    void askedForNamesNotMineOrNotHere();
    void askingAContactByteExact();
    void offlineOwnerAskedWhenConnected();
    void cutTransferResumesAtCollectedLength();
    void olderContactsAreNeverAsked();
    void hostileNames_data();
    void hostileNames();
    void hostileChunks_data();
    void hostileChunks();
    void memoryKeptWithinBudget();
    void missingNamesAreNotRemembered();
    void picturesServedToWhomTheyWereSent();

private:
    // Looked up through mFix on each call, so after a test replaces mFix this gives the new
    // sign-in's cache. Don't hold the pointer across such a change.
    KNetworkCache *cache() const { return mFix->network()->cache(); }
    // Null when the id is unknown or belongs to a user who is not an accepted contact, which is
    // why connect() tests the pointer before using it.
    KUserAccepted *contact(qint32 id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    // Hides QObject::connect() inside this class; a signal connection written here needs the
    // QObject:: prefix.
    bool connect(ScriptedPeer &peer, qint32 id, int version);
    // Every file under the data folder, relative to it.
    QStringList filesOnDisk() const;
    // The messages of the image cache the peer got, frame padding dropped for the
    // fixed-size ones the test states.
    static QList<QByteArray> cacheMessages(const ScriptedPeer &peer);
    // Names a contact's picture as made on installation 9, so it can't be confused with one of
    // mine, which carry installation 3. For Bob's third picture it gives
    // /ressources/stil_9_5_3.png.
    QString contactName(qint32 owner, int n) const
    {
        return QStringLiteral("/ressources/stil_9_%1_%2.png").arg(owner).arg(n);
    }

    // Declared in the order in which they are built, so that destruction, which runs backwards,
    // drops the peers first and the folder last, even if cleanup() did not run.
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<ScriptedPeer> mOld;
};

void tst_KNetworkCache::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KNetworkCache::init()
{
    mData = std::make_unique<QTemporaryDir>();
    QVERIFY(mData->isValid());
    // Settings outlive the data folder, so the saved counter is removed before the network is
    // built. Otherwise the first picture of a test would not get number 1, and the fixed names
    // such as stil_3_1_1.png would fail depending on which tests ran before.
    QSettings().remove(QStringLiteral("1/NetworkCache_NextRessourceId"));
    mServices = std::make_unique<TestMainServices>();
    mServices->dataDir = mData->path();
    mServices->install = kInstall;
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    // A plain pointer to a network that mFix owns. A test that replaces mFix has to set it again,
    // as the sign-in tests do.
    mServices->net = mFix->network();
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<ScriptedPeer>();
    mOld = std::make_unique<ScriptedPeer>();
    // Has to come after mHandOver and mFix exist: connect() adds the contact to the network and
    // dials the hand-over's port.
    QVERIFY(connect(*mBob, kBob, kV3));
    QVERIFY(connect(*mOld, kOld, kOlder));
    // Carol is a contact who is not connected.
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(kCarol, QStringLiteral("Carol"), "3.01.006")));
    QVERIFY(cache());
    QCOMPARE(cache()->folder(), QDir::toNativeSeparators(mData->path()) + "/1/ressources");
}

void tst_KNetworkCache::cleanup()
{
    // Connections go before the hand-over, and the hand-over before the network it was made for.
    // mServices holds a pointer to that network, so it goes after mFix.
    mBob.reset();
    mOld.reset();
    mHandOver.reset();
    mFix.reset();
    mServices.reset();
    // No event loop runs between tests, so objects given to deleteLater() would linger. They are
    // deleted here, before the temporary folder is removed from under them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mData.reset();
}

// Makes the contact known, dials from his address and sends his hello. It succeeds only when a
// packet of code 258 has come back and the contact counts as connected, so callers can send
// straight away. Calling it again for the same id, after his earlier connection was cut, serves as
// a reconnect.
bool tst_KNetworkCache::connect(ScriptedPeer &peer, qint32 id, int version)
{
    const QString name = id == kBob ? QStringLiteral("Bob")
        : id == kCarol              ? QStringLiteral("Carol")
        : id == kDan                ? QStringLiteral("Dan")
                                    : QStringLiteral("a");
    // Any version other than kV3 is described as "2.1A", which suits kOlder alone. A further
    // version needs its own text here, or the XML and the hello would disagree.
    const QString versionText = version == kV3 ? QStringLiteral("3.01.006") : QStringLiteral("2.1A");
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(id, name, versionText)));
    if (!peer.dial(mHandOver->port(), QStringLiteral("alice-key"), 5000, QStringLiteral("127.0.0.%1").arg(id - 1)))
        return false;
    TPeerProfile profile;
    profile.id = id;
    profile.clientVersion = version;
    peer.send(ScriptedPeer::helloV3(profile));
    return !peer.waitFor(258).isEmpty() && TestWait::spin([&] { return contact(id) && contact(id)->isConnected(); });
}

QStringList tst_KNetworkCache::filesOnDisk() const
{
    // Takes in hidden and system files as well, so a stray file of any kind shows up. The list is
    // sorted because QDirIterator promises no order, and callers compare two of these lists
    // directly.
    QStringList files;
    QDirIterator it(mData->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(mData->path()).relativeFilePath(it.next());
    files.sort();
    return files;
}

QList<QByteArray> tst_KNetworkCache::cacheMessages(const ScriptedPeer &peer)
{
    // Goes through everything received since the last clearReceived(), so the counts the tests
    // wait for add up until the peer is cleared. Packets are returned whole and in the order they
    // came, which is why expected bytes are passed through padded().
    QList<QByteArray> messages;
    for (const QByteArray &p : peer.received()) {
        const qint16 code = ScriptedPeer::codeOf(p);
        if (code >= 0x901 && code <= 0x903)
            messages << p;
    }
    return messages;
}

void tst_KNetworkCache::adding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("keptAsCame");
    // Stills are shrunk so that the longer side is 256: 1000x500 becomes 256x128, and 200x640 in
    // the next row becomes 80x256. The 100x100 still is below that and keeps its size.
    QTest::newRow("1000x500 JPEG, scaled to 256 wide")
        << TestImages::encode(TestImages::noise(QSize(1000, 500)), "JPEG") << "stil"
        << "png" << QSize(256, 128) << false;
    QTest::newRow("200x640 PNG, scaled to 256 high")
        << TestImages::encode(TestImages::noise(QSize(200, 640)), "PNG") << "stil"
        << "png" << QSize(80, 256) << false;
    QTest::newRow("one-frame GIF, a still") << TestImages::stillGif(QSize(100, 100)) << "stil"
                                            << "png" << QSize(100, 100) << false;
    // More than one frame makes it an animation, which is stored byte for byte under the kind
    // "anim". Scaling or re-encoding it would break the comparison with the bytes given.
    QTest::newRow("three-frame GIF, as it came") << TestImages::animatedGif(QSize(30, 20), 3, 4000) << "anim"
                                                 << "gif" << QSize(30, 20) << true;
}

void tst_KNetworkCache::adding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QFETCH(QSize, size);
    QFETCH(bool, keptAsCame);
    QVERIFY(!bytes.isEmpty());
    QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
    QSize given;
    const QString name = cache()->addRessource(bytes, &given);
    // Both numbers behind the kind are fixed by init(): installation 3, user 1, and counter 1
    // because the saved one was removed.
    QCOMPARE(name, QStringLiteral("/ressources/%1_3_1_1.%2").arg(kind, suffix));
    QCOMPARE(given, size);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toString(), name);
    const QByteArray stored = cache()->ressource(name);
    QCOMPARE(pictureSize(stored), size);
    if (keptAsCame)
        QCOMPARE(stored, bytes);
    else
        QVERIFY(stored.startsWith("\x89PNG"));
    // mid(12) cuts off "/ressources/", which has 12 characters, leaving the plain file name inside
    // the cache's folder. The file has to hold the same bytes as the cache returns.
    QFile file(cache()->folder() + "/" + name.mid(12));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    QCOMPARE(KNetworkCache::ressourceOwner(name, mFix->network()), static_cast<KUser *>(mFix->network()->me()));
    QCOMPARE(KNetworkCache::isAnimation(name), kind == "anim");
}

void tst_KNetworkCache::consecutiveIdsSavedAndRefusalsKeepThem()
{
    const QByteArray png = TestImages::png(Qt::red, 10);
    QCOMPARE(cache()->addRessource(png), QStringLiteral("/ressources/stil_3_1_1.png"));
    QCOMPARE(cache()->addRessourceFromImage(QImage(TestImages::noise(QSize(5, 5)))),
             QStringLiteral("/ressources/stil_3_1_2.png"));
    // What is saved is the next free number, not the last one used: pictures 1 and 2 were taken,
    // so 3 is stored.
    QCOMPARE(mFix->network()->settings()->value("NetworkCache_NextRessourceId").toInt(), 3);

    // Refused: nothing stored, the id unchanged.
    const QStringList before = filesOnDisk();
    QVERIFY(cache()->addRessource("not a picture at all").isEmpty());
    QVERIFY(cache()->addRessourceFromFile(mData->filePath("missing.png")).isEmpty());
    // A still above 8,192 pixels a side; an animation above 1 MiB.
    QVERIFY(cache()->addRessource(TestImages::stillGif(QSize(8193, 1))).isEmpty());
    const QByteArray big = TestImages::animatedGif(QSize(4, 4), 2, KNetworkCache::MaxRessourceBytes + 1);
    // Makes sure the test image was really built. An empty array would be refused as well, and the
    // size limit would go untested.
    QVERIFY(!big.isEmpty());
    QVERIFY(cache()->addRessource(big).isEmpty());
    QCOMPARE(cache()->nextId(), 3);
    QCOMPARE(filesOnDisk(), before);
    // At the limits, taken.
    QVERIFY(!cache()->addRessource(TestImages::stillGif(QSize(8192, 64))).isEmpty());
    QVERIFY(
        !cache()->addRessource(TestImages::animatedGif(QSize(4, 4), 2, KNetworkCache::MaxRessourceBytes)).isEmpty());

    // The next sign-in goes on from the saved id.
    mHandOver.reset();
    mBob.reset();
    mOld.reset();
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices->net = mFix->network();
    // The two pictures taken at the limits used numbers 3 and 4; the four refusals before them
    // used none.
    QCOMPARE(cache()->nextId(), 5);
    QCOMPARE(cache()->addRessource(png), QStringLiteral("/ressources/stil_3_1_5.png"));
    // And what was added before is read from its file.
    QCOMPARE(cache()->ressource(QStringLiteral("/ressources/stil_3_1_1.png")).size() > 0, true);
}

void tst_KNetworkCache::servedInChunksOnePerEmptiedQueue()
{
    const QByteArray gif = TestImages::animatedGif(QSize(16, 16), 2, 5000);
    QCOMPARE(gif.size(), 5000);
    const QString name = cache()->addRessource(gif);
    QCOMPARE(name, QStringLiteral("/ressources/anim_3_1_1.gif"));
    const QByteArray small = TestImages::png(Qt::blue, 8);
    const QString second = cache()->addRessource(small);
    // Read back from the cache rather than taken from `small`, because a still need not be stored
    // with the bytes it was given.
    const QByteArray secondBytes = cache()->ressource(second);

    mBob->clearReceived();
    // Two names asked at once: sent one after the other.
    mBob->send(request(name, 0));
    mBob->send(request(second, 0));
    // The first picture needs three chunks, since 5000 = 2048 + 2048 + 904, and the second fits
    // into one. The fourth packet therefore also shows that the second name waited until the first
    // was finished.
    QVERIFY(TestWait::spin([&] { return cacheMessages(*mBob).size() == 4; }));
    QCOMPARE(cacheMessages(*mBob),
             (QList<QByteArray>{padded(chunk(name, 5000, 0, gif.mid(0, 2048))),
                                padded(chunk(name, 5000, 2048, gif.mid(2048, 2048))),
                                padded(chunk(name, 5000, 4096, gif.mid(4096))),
                                padded(chunk(second, qint32(secondBytes.size()), 0, secondBytes))}));
    QCOMPARE(gif.mid(4096).size(), 904);
    QVERIFY(cache()->queue(kBob)->sendList.isEmpty());

    // Asked from an offset: the rest.
    mBob->clearReceived();
    // Offset 4096 leaves 904 of the 5000 bytes, so a single chunk answers it. The total in it is
    // still 5000, not the length of the rest.
    mBob->send(request(name, 4096));
    QVERIFY(TestWait::spin([&] { return cacheMessages(*mBob).size() == 1; }));
    QCOMPARE(cacheMessages(*mBob).first(), padded(chunk(name, 5000, 4096, gif.mid(4096))));
}

void tst_KNetworkCache::askedForNamesNotMineOrNotHere()
{
    const QString mine = cache()->addRessource(TestImages::png(Qt::red, 10));
    QCOMPARE(mine, QStringLiteral("/ressources/stil_3_1_1.png"));
    const QStringList names = {
        QStringLiteral("/ressources/stil_4_1_1.png"),  // my id, another installation
        QStringLiteral("/ressources/stil_3_1_9.png"),  // mine, not here
        contactName(kBob, 1),                          // Bob's own
        QStringLiteral("/ressources/stil_3_99_1.png"), // nobody's
    };
    for (const QString &name : names) {
        // Cleared on each round, so the comparison below sees one answer to one name. Each of
        // these gets the same 0x903, whatever the reason the picture can't be given.
        mBob->clearReceived();
        mBob->send(request(name, 0));
        QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
        QCOMPARE(cacheMessages(*mBob), QList<QByteArray>{padded(unavailable(name))});
    }
}

void tst_KNetworkCache::askingAContactByteExact()
{
    const QString name = QStringLiteral("/ressources/stil_3_5_1.png");
    QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
    mBob->clearReceived();
    // A lookup never waits: it returns empty, sends the request in the background, and
    // ressourceModified tells later that the name has an answer.
    QVERIFY(cache()->ressource(name).isEmpty());
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    // Written out by hand instead of calling request(), so the helper is checked as well. After
    // the code 0x0901, low byte first, comes 0x34 = 52, the length of the name in bytes (26
    // characters of two bytes each), then the name and a four-byte offset of 0.
    const QByteArray vector = QByteArray::fromHex(
        "01 09 34 00 00 00 2F 00 72 00 65 00 73 00 73 00 6F 00 75 00 72 00 63 00 65 00 73 00 2F 00 73 00 74 00 69 00 6C "
        "00 5F 00 33 00 5F 00 35 00 5F 00 31 00 2E 00 70 00 6E 00 67 00 00 00 00 00");
    QCOMPARE(cacheMessages(*mBob), QList<QByteArray>{padded(vector)});
    // Looked up again while it comes: not asked twice.
    QVERIFY(cache()->ressource(name).isEmpty());

    const QByteArray picture = contactPicture(3000);
    mBob->send(chunk(name, 3000, 0, picture.left(2048)));
    mBob->send(chunk(name, 3000, 2048, picture.mid(2048)));
    // The picture comes as 2048 + 952 bytes, and the signal is expected once, when the bytes are
    // complete, not once per chunk.
    QVERIFY(TestWait::spin([&] { return modified.count() == 1; }));
    QCOMPARE(modified.at(0).at(0).toString(), name);
    QCOMPARE(cache()->ressource(name), picture);
    QFile file(cache()->folder() + "/stil_3_5_1.png");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), picture);
    // Still one packet: neither the second lookup nor the finished picture made the cache ask
    // again.
    QCOMPARE(cacheMessages(*mBob).size(), 1);

    // A name Bob has not got: blank, an empty file.
    const QString gone = contactName(kBob, 2);
    QVERIFY(cache()->ressource(gone).isEmpty());
    QVERIFY(TestWait::spin([&] { return cacheMessages(*mBob).size() == 2; }));
    mBob->send(unavailable(gone));
    QVERIFY(TestWait::spin([&] { return modified.count() == 2; }));
    // A refusal counts as an answer. The name is kept without bytes and taken off the requested
    // list, and listeners are told, so they can stop waiting.
    QVERIFY(cache()->isInMemory(gone));
    QVERIFY(cache()->queue(kBob)->requested.isEmpty());
    QCOMPARE(QFileInfo(cache()->folder() + "/stil_9_5_2.png").size(), 0);
}

void tst_KNetworkCache::offlineOwnerAskedWhenConnected()
{
    const QString name = contactName(kCarol, 4);
    QVERIFY(cache()->ressource(name).isEmpty());
    // The owner's queue exists although he is offline, and holds the name until he connects.
    // `requested` maps each name to the bytes collected so far, none in this case.
    QCOMPARE(cache()->queue(kCarol)->requested.keys(), QStringList{name});
    ScriptedPeer carol;
    QVERIFY(connect(carol, kCarol, kV3));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(carol).isEmpty(); }));
    QCOMPARE(cacheMessages(carol), QList<QByteArray>{padded(request(name, 0))});
}

void tst_KNetworkCache::cutTransferResumesAtCollectedLength()
{
    const QString name = contactName(kBob, 7);
    const QByteArray picture = contactPicture(5000);
    QVERIFY(cache()->ressource(name).isEmpty());
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    mBob->send(chunk(name, 5000, 0, picture.left(2048)));
    // The cut has to come after the chunk was taken in; aborting earlier could lose it, and the
    // later request would then start at 0 instead of 2048.
    QVERIFY(TestWait::spin([&] { return cache()->queue(kBob)->requested.value(name).size() == 2048; }));
    mBob->abort();
    QVERIFY(TestWait::spin([&] { return !contact(kBob)->isConnected(); }));

    auto again = std::make_unique<ScriptedPeer>();
    QVERIFY(connect(*again, kBob, kV3));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*again).isEmpty(); }));
    // The bytes collected before the cut survive it, so the new connection is asked from 2048 on.
    // The remaining 2952 bytes come as 2048 + 904.
    QCOMPARE(cacheMessages(*again), QList<QByteArray>{padded(request(name, 2048))});
    QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
    again->send(chunk(name, 5000, 2048, picture.mid(2048, 2048)));
    again->send(chunk(name, 5000, 4096, picture.mid(4096)));
    QVERIFY(TestWait::spin([&] { return modified.count() == 1; }));
    QCOMPARE(cache()->ressource(name), picture);

    // Sending stops at a cut too: what Bob asked of me is not sent to the next connection.
    const QString mine = cache()->addRessource(TestImages::animatedGif(QSize(16, 16), 2, 200000));
    again->clearReceived();
    again->send(request(mine, 0));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*again).isEmpty(); }));
    again->abort();
    QVERIFY(TestWait::spin([&] { return !contact(kBob)->isConnected(); }));
    QVERIFY(cache()->queue(kBob)->sendList.isEmpty());
    QVERIFY(cache()->queue(kBob)->sendOffsets.isEmpty());
    mBob = std::move(again);
}

void tst_KNetworkCache::olderContactsAreNeverAsked()
{
    const QString name = contactName(kOld, 1);
    mOld->clearReceived();
    QVERIFY(cache()->ressource(name).isEmpty());
    // Bob's request after it, on its own connection, shows the loop turned.
    mBob->clearReceived();
    QVERIFY(cache()->ressource(contactName(kBob, 1)).isEmpty());
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    // Bob's request only shows that the loop ran. The extra 50 ms give a packet to the older
    // contact time to arrive on its separate connection before the list is found empty.
    QTest::qWait(50);
    QCOMPARE(cacheMessages(*mOld), QList<QByteArray>{});
}

void tst_KNetworkCache::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("slash") << QStringLiteral("/");
    QTest::newRow("folder itself") << QStringLiteral("/ressources/");
    // Carries the right prefix and ends like a proper name, so checking only the start or the end
    // would let it through. From <data>/1/ressources, two steps up lead to the data folder itself,
    // which filesOnDisk() covers; the next row leads there as well.
    QTest::newRow("climbing out") << QStringLiteral("/ressources/../../stil_3_5_1.png");
    QTest::newRow("climbing after a name") << QStringLiteral("/ressources/stil_3_5_1.png/../../../x.png");
    QTest::newRow("backslashes") << QStringLiteral("/ressources/..\\..\\stil_3_5_1.png");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("absolute under the prefix") << QStringLiteral("/ressources/stil_3_5_1.png/etc/x");
    // The name travels with its length, so the NUL and the "x" behind it reach the other side.
    // Code that stopped at the NUL would take this for a valid name.
    QTest::newRow("NUL in the name") << QStringLiteral("/ressources/stil_3_5_1.png") + QChar(0) + "x";
    QTest::newRow("upper-case format") << QStringLiteral("/ressources/stil_3_5_1.PNG");
    QTest::newRow("no kind") << QStringLiteral("/ressources/x_3_5_1.png");
}

void tst_KNetworkCache::hostileNames()
{
    QFETCH(QString, name);
    QVERIFY(!KNetworkCache::isValidName(name));
    QVERIFY(cache()->filePath(name).isEmpty());
    const QStringList before = filesOnDisk();
    mBob->clearReceived();
    QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
    // Looked up: nothing read, nothing asked.
    QVERIFY(cache()->ressource(name).isEmpty());
    // Bob's queue may not exist yet, as none of his pictures was asked for. No queue and an empty
    // one both mean that the lookup left no request behind.
    QVERIFY(!cache()->queue(kBob) || cache()->queue(kBob)->requested.isEmpty());
    // Asked by Bob: answered as missing.
    mBob->send(request(name, 0));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    QCOMPARE(cacheMessages(*mBob), QList<QByteArray>{padded(unavailable(name))});
    // Chunks and refusals of it from Bob: nothing taken.
    mBob->send(chunk(name, 10, 0, TestImages::png(Qt::red, 2).left(10)));
    mBob->send(unavailable(name));
    // Packets on one connection are handled in order, so the answer to this request shows that the
    // chunk and the refusal before it were dealt with. It is the second answer, after the one to
    // the bad name.
    mBob->send(request(contactName(kCarol, 1), 0));
    QVERIFY(TestWait::spin([&] { return cacheMessages(*mBob).size() == 2; }));
    QCOMPARE(modified.count(), 0);
    QCOMPARE(filesOnDisk(), before);
}

void tst_KNetworkCache::hostileChunks_data()
{
    QTest::addColumn<QString>("what");
    // True where the owner spoils a transfer that was asked for: it ends and the name stays
    // without a picture. False where the packet is ignored and the request stays open, so the
    // right chunks can still complete it.
    QTest::addColumn<bool>("blank");
    QTest::newRow("unasked name") << "unasked" << false;
    QTest::newRow("from another contact than the owner") << "wrong sender" << false;
    QTest::newRow("offset out of step") << "offset" << false;
    QTest::newRow("total over 1 MiB") << "total" << true;
    QTest::newRow("total changing") << "changing" << true;
    QTest::newRow("more bytes than the total") << "overflow" << true;
    QTest::newRow("bytes that are no picture") << "no picture" << true;
    QTest::newRow("a picture above 4,096 pixels a side") << "too wide" << true;
    QTest::newRow("a refusal from another contact") << "wrong refusal" << false;
}

void tst_KNetworkCache::hostileChunks()
{
    QFETCH(QString, what);
    QFETCH(bool, blank);
    const QString name = contactName(kBob, 3);
    const QByteArray picture = contactPicture(3000);
    QVERIFY(cache()->ressource(name).isEmpty());
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    ScriptedPeer carol;
    QVERIFY(connect(carol, kCarol, kV3));
    // Carol has a queue too: asked for one of hers.
    QVERIFY(cache()->ressource(contactName(kCarol, 8)).isEmpty());
    QVERIFY(TestWait::spin([&] { return !cacheMessages(carol).isEmpty(); }));
    const QStringList before = filesOnDisk();
    QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);

    if (what == "unasked") {
        mBob->send(chunk(contactName(kBob, 4), 3000, 0, picture.left(2048)));
        mBob->send(chunk(contactName(kBob, 4), 3000, 2048, picture.mid(2048)));
    } else if (what == "wrong sender") {
        carol.send(chunk(name, 3000, 0, picture.left(2048)));
        carol.send(chunk(name, 3000, 2048, picture.mid(2048)));
    } else if (what == "offset") {
        // Nothing has been collected yet, so the only offset that fits is 0. Both 2048 and 100 are
        // passed over, and the request stays as it was.
        mBob->send(chunk(name, 3000, 2048, picture.mid(2048)));
        mBob->send(chunk(name, 3000, 100, picture.mid(100, 900)));
    } else if (what == "total") {
        mBob->send(chunk(name, KNetworkCache::MaxRessourceBytes + 1, 0, picture.left(2048)));
    } else if (what == "changing") {
        mBob->send(chunk(name, 3000, 0, picture.left(2048)));
        // 2048 + 452 makes exactly 2500, so this chunk agrees with its own total. Only the
        // difference from the 3000 stated first gives it away.
        mBob->send(chunk(name, 2500, 2048, picture.mid(2048, 452)));
    } else if (what == "overflow") {
        mBob->send(chunk(name, 3000, 0, picture.left(2048)));
        // The rest of the picture is 952 bytes; with "xx" the sum becomes 3002, two more than the
        // total.
        mBob->send(chunk(name, 3000, 2048, picture.mid(2048) + "xx"));
    } else if (what == "no picture") {
        // Offsets and lengths are all correct and add up to 3000, so this fails only when the
        // collected bytes are tried as a picture.
        mBob->send(chunk(name, 3000, 0, QByteArray(2048, 'x')));
        mBob->send(chunk(name, 3000, 2048, QByteArray(952, 'x')));
    } else if (what == "too wide") {
        // A real picture, one pixel past the limit of 4,096, whose total equals its length. The
        // size in pixels is the only thing wrong with it.
        const QByteArray wide = TestImages::encode(TestImages::noise(QSize(4097, 1)), "PNG");
        mBob->send(chunk(name, qint32(wide.size()), 0, wide));
    } else if (what == "wrong refusal") {
        carol.send(unavailable(name));
    }
    if (blank) {
        QVERIFY(TestWait::spin([&] { return modified.count() == 1; }));
        QVERIFY(cache()->isInMemory(name));
        QVERIFY(cache()->ressource(name).isEmpty());
        QVERIFY(!cache()->queue(kBob)->requested.contains(name));
        QCOMPARE(QFileInfo(cache()->folder() + "/stil_9_5_3.png").size(), 0);
        return;
    }
    // Bob's answer to a name of nobody's after the case shows it was read.
    mBob->clearReceived();
    // Both contacts are asked, because the cases send on either connection and an answer on one
    // says nothing about the other.
    carol.clearReceived();
    mBob->send(request(QStringLiteral("/ressources/stil_3_99_1.png"), 0));
    carol.send(request(QStringLiteral("/ressources/stil_3_99_1.png"), 0));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty() && !cacheMessages(carol).isEmpty(); }));
    QCOMPARE(modified.count(), 0);
    QCOMPARE(filesOnDisk(), before);
    QVERIFY(cache()->queue(kBob)->requested.contains(name));
    // The right chunks still complete it.
    const qint32 have = qint32(cache()->queue(kBob)->requested.value(name).size());
    // None of the ignored packets may leave bytes behind. A partial rest would shift the expected
    // offset, and the correct chunk at 0 would no longer fit.
    QCOMPARE(have, 0);
    mBob->send(chunk(name, 3000, 0, picture.left(2048)));
    mBob->send(chunk(name, 3000, 2048, picture.mid(2048)));
    QVERIFY(TestWait::spin([&] { return modified.count() == 1; }));
    QCOMPARE(cache()->ressource(name), picture);
}

void tst_KNetworkCache::memoryKeptWithinBudget()
{
    // Two more than the budget can hold at the largest allowed size, so pictures have to be
    // dropped along the way.
    const int count = int(KNetworkCache::MemoryBudget / KNetworkCache::MaxRessourceBytes) + 2;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The frame count alternates between 2 and 3, so neighbouring files differ while each
        // stays an animation of exactly the maximum size.
        const QByteArray gif = TestImages::animatedGif(QSize(4, 4), 2 + i % 2, KNetworkCache::MaxRessourceBytes);
        names << cache()->addRessource(gif);
        QVERIFY(!names.last().isEmpty());
    }
    QVERIFY(cache()->memoryBytes() <= KNetworkCache::MemoryBudget);
    QVERIFY(!cache()->isInMemory(names.first()));
    QVERIFY(cache()->isInMemory(names.last()));
    // Dropped, then read again from its file when asked.
    QCOMPARE(cache()->ressource(names.first()).size(), KNetworkCache::MaxRessourceBytes);
    QVERIFY(cache()->isInMemory(names.first()));
    QVERIFY(cache()->memoryBytes() <= KNetworkCache::MemoryBudget);
}

void tst_KNetworkCache::missingNamesAreNotRemembered()
{
    const QString mine = cache()->addRessource(TestImages::png(Qt::red, 10));
    QCOMPARE(mine, QStringLiteral("/ressources/stil_3_1_1.png"));
    const int before = cache()->namesRemembered();
    // Bob asks for thousands of names of mine that are not here: each is answered as
    // missing, and none is kept.
    mBob->clearReceived();
    const int asked = 3000;
    for (int batch = 0; batch < asked; batch += 500) {
        // Names run from number 2, as number 1 is the picture just added, up to 3001. Waiting
        // after each 500 keeps the queues short, and the peer isn't cleared in between, so the
        // expected count grows by 500 each time.
        for (int n = batch; n < batch + 500; ++n)
            mBob->send(request(QStringLiteral("/ressources/stil_3_1_%1.png").arg(n + 2), 0));
        QVERIFY(TestWait::spin([&] { return cacheMessages(*mBob).size() == batch + 500; }));
    }
    QCOMPARE(cacheMessages(*mBob).last(),
             padded(unavailable(QStringLiteral("/ressources/stil_3_1_%1.png").arg(asked + 1))));
    QCOMPARE(cache()->namesRemembered(), before);

    // Names looked up here (a text naming pictures of nobody known) are held up to the cap.
    for (int n = 1; n <= KNetworkCache::MaxNamesRemembered + 100; ++n)
        QVERIFY(cache()->ressource(QStringLiteral("/ressources/stil_3_99_%1.png").arg(n)).isEmpty());
    QCOMPARE(cache()->namesRemembered(), KNetworkCache::MaxNamesRemembered);
    QVERIFY(!cache()->isInMemory(QStringLiteral("/ressources/stil_3_99_1.png")));
    QVERIFY(cache()->isInMemory(
        QStringLiteral("/ressources/stil_3_99_%1.png").arg(KNetworkCache::MaxNamesRemembered + 100)));
    // Names with bytes outlive the ones without.
    QVERIFY(cache()->isInMemory(mine));
    // And my picture is still served.
    mBob->clearReceived();
    mBob->send(request(mine, 0));
    QVERIFY(TestWait::spin([&] { return !cacheMessages(*mBob).isEmpty(); }));
    QCOMPARE(ScriptedPeer::codeOf(cacheMessages(*mBob).first()), qint16(0x902));
}

void tst_KNetworkCache::picturesServedToWhomTheyWereSent()
{
    // Dan is a second connected contact beside Bob.
    ScriptedPeer dan;
    QVERIFY(connect(dan, kDan, kV3));
    const QString toBob = cache()->addRessource(TestImages::png(Qt::red, 10));
    const QString toGroup = cache()->addRessource(TestImages::png(Qt::green, 10));
    const QString neverSent = cache()->addRessource(TestImages::png(Qt::blue, 10));
    KNetwork *network = mFix->network();
    // The img tag in the text is what ties a picture to the people the message goes to. Adding a
    // picture alone records nobody.
    auto send = [&](const QList<KUser *> &to, const QString &name, qint16 code) {
        network->chat()->sendMessage(
            KChatMessage::createOutgoing(network, to, QStringLiteral("<img src=\"%1\"> look").arg(name)), code);
    };
    // A private message to Bob; a group message to Bob and Carol, who is offline and gets
    // it through the server.
    send({contact(kBob)}, toBob, ChatPrivateText);
    send({contact(kBob), contact(kCarol)}, toGroup, ChatPublicText);
    QVERIFY(!mBob->waitFor(ChatPublicText).isEmpty());

    // What each contact gets when he asks: a chunk or "no picture".
    auto answer = [&](ScriptedPeer &peer, const QString &name) {
        peer.clearReceived();
        peer.send(request(name, 0));
        if (!TestWait::spin([&] { return !cacheMessages(peer).isEmpty(); }))
            return qint16(0);
        return ScriptedPeer::codeOf(cacheMessages(peer).first());
    };
    QCOMPARE(answer(*mBob, toBob), qint16(0x902));
    QCOMPARE(answer(*mBob, toGroup), qint16(0x902));
    QCOMPARE(answer(dan, toBob), qint16(0x903));
    // Dan gets the same packet as for a picture that isn't there, so the answer doesn't tell him
    // that it exists.
    QCOMPARE(cacheMessages(dan).first(), padded(unavailable(toBob)));
    QCOMPARE(answer(dan, toGroup), qint16(0x903));
    // A picture never sent in a chat (a blog's, a shared item's) goes to any contact.
    QCOMPARE(answer(dan, neverSent), qint16(0x902));
    QVERIFY(QFile::exists(cache()->audiencePath()));

    // The audiences hold after a new sign-in, as the picture files do.
    mHandOver.reset();
    mBob.reset();
    mOld.reset();
    // `dan` lives on the stack and would outlast the network replaced below, so his connection is
    // cut by hand.
    dan.abort();
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices->net = mFix->network();
    // The port belongs to the new network, and connect() reads it, so this has to come before the
    // contacts dial in again.
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<ScriptedPeer>();
    mOld = std::make_unique<ScriptedPeer>();
    QVERIFY(connect(*mBob, kBob, kV3));
    ScriptedPeer again;
    QVERIFY(connect(again, kDan, kV3));
    // The new network has sent no messages, so these answers can only follow from what was saved
    // at the first sign-in.
    QCOMPARE(answer(*mBob, toGroup), qint16(0x902));
    QCOMPARE(answer(again, toBob), qint16(0x903));
    QCOMPARE(answer(again, toGroup), qint16(0x903));
    QCOMPARE(answer(again, neverSent), qint16(0x902));
}

// Runs on a QCoreApplication without a display, which QImage and QImageReader don't need. The moc
// include below is required because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(tst_KNetworkCache)
#include "tst_knetworkcache.moc"
