#include "core/kitemroles.h"
#include "core/kthumbnail.h"
#include "media/kthumbnails.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgout.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testimages.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace WireBytes;

namespace {

constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
constexpr int kOlder = 0x21A;

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob (2) and Carol (3) run this version; "a" (4) an older one. Each calls from its own
// loopback address.
QString contactXml(qint32 id, const QString &name, const QString &version)
{
    return QStringLiteral("<accepteduser><id>%1</id><name>%2</name><version>%3</version><address><publicip>"
                          "198.51.100.%1</publicip><privateip>127.0.0.%4</privateip><port>5000</port><key>k%1</key>"
                          "</address></accepteduser>")
        .arg(id)
        .arg(name, version)
        .arg(id - 1);
}

QImage plain(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray bytes16(const QByteArray &data)
{
    return u16(quint16(data.size())) + data;
}

QByteArray dateOf(const QDateTime &d)
{
    const QDateTime utc = d.toUTC();
    return utcDate(quint32(utc.date().toJulianDay()), quint32(utc.time().msecsSinceStartOfDay()));
}

// A file record of a contact of this version, with the thumbnail flag set and, when the
// date is valid, a thumbnail date.
QByteArray pictureRecord(const QString &name, qint32 id, const QDateTime &thumbnailDate = QDateTime())
{
    const QByteArray tail = thumbnailDate.isValid() ? i32(1) + dateOf(thumbnailDate) : i32(0);
    return i32(id) + i32(3) + utf16(name) + i64(10) + utcDate(2458851, 0) + i32(0) + utcDate(2458851, 11045000) + u32(1)
        + tail + i32(0);
}

// An item of a key that another item already showed.
class SameKeyItem : public KItem
{
public:
    explicit SameKeyItem(const QString &key)
        : KItem(0)
        , mKey(key)
    {
        setHasThumbnail(true);
    }
    QIcon icon() const override { return {}; }
    QString filePath() const override { return mKey; }
    KThumbnail *createThumbnail() override
    {
        ++made;
        return nullptr;
    }
    void emit_modified() override { }
    int made = 0;

private:
    QString mKey;
};

// Holds every thread of the shares' pool, so that a creation stays queued until released.
// The tasks share the semaphores rather than point at the hold: a pool thread woken late
// (the pool runs at the lowest priority) must not find the next hold's semaphores where
// this one's were, and stay held by it.
class PoolHold
{
public:
    PoolHold()
        : mCount(KSharePool::instance()->maxThreadCount())
        , mState(QSharedPointer<State>::create())
    {
        for (int i = 0; i < mCount; ++i) {
            KSharePool::run([state = mState] {
                state->started.release();
                state->release.acquire();
            });
        }
        // The events go on meanwhile: work still on the pool may be waiting for this thread.
        TestWait::spin([this] { return mState->started.tryAcquire(mCount); }, TestWait::ceiling());
    }
    ~PoolHold() { release(); }
    void release()
    {
        if (mCount > 0)
            mState->release.release(std::exchange(mCount, 0));
    }

private:
    struct State
    {
        QSemaphore started;
        QSemaphore release;
    };
    int mCount;
    QSharedPointer<State> mState;
};

} // namespace

// Thumbnails between contacts over real loopback connections, against scripted contacts of
// both protocol forms: my pictures served behind the folders' gates, a contact's pictures
// asked for and taken only from him, and the registry's one-at-a-time creation.
class tst_KThumbnails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void servedInBothForms_data();
    void servedInBothForms();
    void refusedWithNone_data();
    void refusedWithNone();
    void noneVectorAndTooLarge();
    void twoRequestsDuringCreationOneAnswer();
    void contactGoneBeforeTheEndGetsNothing();
    void requestsToOwnersInBothForms();
    void contactsPictureTakenOnlyFromHim_data();
    void contactsPictureTakenOnlyFromHim();
    void newerPictureDateDropsTheCopy();
    void codesTaken();
    void myItemsPictures();
    void changedFileGetsANewThumbnail();
    void recordCarriesThePictureDate();
    void queueMakesOneAtATimeInOrder();
    void deletedDuringCreationNextIsMade();

private:
    KUserAccepted *contact(qint32 id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    KThumbnails *registry() const { return mFix->network()->thumbnails(); }
    KUserShare *myRoot() const { return mFix->network()->users()->me()->share(); }
    bool connect(ScriptedPeer &peer, qint32 id, int version);
    KSharedFolderMe *shareMine(const QString &name, const QString &more);
    QString writePicture(const QString &relative, const QByteArray &bytes);
    // The request as a contact of that version writes it.
    static QByteArray request(const QString &path, const QString &password, int version);
    // Every thumbnail message the peer got after body, up to my answer to a request for a
    // path that does not exist, sent after it on the same queue.
    QList<QByteArray> answersTo(ScriptedPeer &peer, int version, const QByteArray &body);
    KSharedItem *mine(const QString &relative) const;
    // Bob's folder F with the picture x.jpg, listed to me; the item.
    KSharedItem *listBobsPicture(const QDateTime &thumbnailDate = QDateTime());

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<QTemporaryDir> mTree;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<ScriptedPeer> mCarol;
    std::unique_ptr<ScriptedPeer> mOld;
    KSharedFolderMe *mPics = nullptr;
    QByteArray mWide;
};

void tst_KThumbnails::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KThumbnails::init()
{
    mData = std::make_unique<QTemporaryDir>();
    mTree = std::make_unique<QTemporaryDir>();
    QVERIFY(mData->isValid() && mTree->isValid());
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices = std::make_unique<TestMainServices>(mFix->network());
    mServices->dataDir = mData->path();
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<ScriptedPeer>();
    mCarol = std::make_unique<ScriptedPeer>();
    mOld = std::make_unique<ScriptedPeer>();
    QVERIFY(connect(*mBob, 2, kV3));
    QVERIFY(connect(*mCarol, 3, kV3));
    QVERIFY(connect(*mOld, 4, kOlder));

    mWide = TestImages::encode(plain(QSize(2000, 1000), Qt::darkCyan), "JPEG");
    QVERIFY(!writePicture(QStringLiteral("Pics/wide.jpg"), mWide).isEmpty());
    QVERIFY(!writePicture(QStringLiteral("Pics/notes.jpg"), QByteArray("not a picture")).isEmpty());
    QVERIFY(!writePicture(QStringLiteral("Pics/Sub/folder.jpg"),
                          TestImages::encode(plain(QSize(300, 300), Qt::red), "JPEG"))
                 .isEmpty());
    QVERIFY(QDir().mkpath(mTree->filePath(QStringLiteral("Pics/Bare"))));
    QVERIFY(!writePicture(QStringLiteral("Hidden/h.jpg"), mWide).isEmpty());
    QVERIFY(
        !writePicture(QStringLiteral("Locked/folder.jpg"), TestImages::encode(plain(QSize(100, 100), Qt::blue), "PNG"))
             .isEmpty());
    QVERIFY(!writePicture(QStringLiteral("Locked/l.png"), TestImages::encode(plain(QSize(60, 60), Qt::blue), "PNG"))
                 .isEmpty());
    const QString all = QStringLiteral("<access>1</access><forallgroups>1</forallgroups>");
    mPics = shareMine(QStringLiteral("Pics"), all);
    QVERIFY(mPics);
    QVERIFY(shareMine(QStringLiteral("Hidden"), QStringLiteral("<access>3</access>")));
    KSharedFolderMe *locked = shareMine(QStringLiteral("Locked"), all);
    QVERIFY(locked);
    locked->setPassword(QStringLiteral("pw"));
}

void tst_KThumbnails::cleanup()
{
    mBob.reset();
    mCarol.reset();
    mOld.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    mPics = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mTree.reset();
    mData.reset();
}

bool tst_KThumbnails::connect(ScriptedPeer &peer, qint32 id, int version)
{
    const QString name = id == 2 ? QStringLiteral("Bob") : id == 3 ? QStringLiteral("Carol") : QStringLiteral("a");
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

QString tst_KThumbnails::writePicture(const QString &relative, const QByteArray &bytes)
{
    const QString path = mTree->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

KSharedFolderMe *tst_KThumbnails::shareMine(const QString &name, const QString &more)
{
    const QString source = mTree->filePath(name);
    QDir().mkpath(source);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source>%3</sharedfolder>")
                       .arg(name, source.toHtmlEscaped(), more));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    if (!read.wait(TestWait::ceiling())) {
        delete folder;
        return nullptr;
    }
    myRoot()->addChild(folder);
    return folder;
}

QByteArray tst_KThumbnails::request(const QString &path, const QString &password, int version)
{
    if (version == kOlder)
        return i16(0x601) + latin(path) + latin(password);
    return i16(0x601) + utf16(path) + utf16(password);
}

QList<QByteArray> tst_KThumbnails::answersTo(ScriptedPeer &peer, int version, const QByteArray &body)
{
    const QString nowhere = QStringLiteral("\\\\Alice\\Nowhere at all");
    const QByteArray end = padded(i16(0x603) + (version == kOlder ? latin(nowhere) : utf16(nowhere)) + i32(1));
    peer.clearReceived();
    if (!body.isEmpty())
        peer.send(body);
    peer.send(request(nowhere, QString(), version));
    if (!TestWait::spin([&] { return peer.received().contains(end); }))
        return {QByteArray("no end")};
    QList<QByteArray> answers;
    for (const QByteArray &p : peer.received()) {
        const qint16 code = ScriptedPeer::codeOf(p);
        if (p != end && code >= 0x600 && code <= 0x6FF)
            answers.append(p);
    }
    return answers;
}

KSharedItem *tst_KThumbnails::mine(const QString &relative) const
{
    return KSharedItem::findByPath(QStringLiteral("\\\\Alice\\") + relative);
}

KSharedItem *tst_KThumbnails::listBobsPicture(const QDateTime &thumbnailDate)
{
    using namespace ShareRecords;
    KUserShare *root = contact(2)->share();
    QSignalSpy updated(root, &KSharedItem::childrenUpdated);
    mBob->send(listing(1, QStringLiteral("\\\\Bob"), {folderRecord(QStringLiteral("F"), 1, 3)}));
    mBob->send(listing(1, QStringLiteral("\\\\Bob"), {}));
    if (!TestWait::spin([&] { return root->childByName(QStringLiteral("F")); }))
        return nullptr;
    KSharedItem *folder = root->childByName(QStringLiteral("F"));
    mBob->send(listing(1, QStringLiteral("\\\\Bob\\F"), {pictureRecord(QStringLiteral("x.jpg"), 7, thumbnailDate)}));
    mBob->send(listing(1, QStringLiteral("\\\\Bob\\F"), {}));
    if (!TestWait::spin([&] { return folder->childByName(QStringLiteral("x.jpg")); }))
        return nullptr;
    return folder->childByName(QStringLiteral("x.jpg"));
}

void tst_KThumbnails::servedInBothForms_data()
{
    QTest::addColumn<int>("who");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    const QString wide = QStringLiteral("\\\\Alice\\Pics\\wide.jpg");
    QTest::newRow("picture, this version") << 2 << wide << QString() << QSize(2000, 1000) << QSize(81, 40);
    QTest::newRow("picture, older version") << 4 << wide << QString() << QSize(2000, 1000) << QSize(117, 58);
    QTest::newRow("directory's folder.jpg")
        << 3 << QStringLiteral("\\\\Alice\\Pics\\Sub") << QString() << QSize(300, 300) << QSize(81, 81);
    QTest::newRow("protected folder itself, its password")
        << 2 << QStringLiteral("\\\\Alice\\Locked") << QStringLiteral("pw") << QSize(100, 100) << QSize(81, 81);
    QTest::newRow("in a protected folder, its password")
        << 3 << QStringLiteral("\\\\Alice\\Locked\\l.png") << QStringLiteral("pw") << QSize(60, 60) << QSize(60, 60);
}

void tst_KThumbnails::servedInBothForms()
{
    QFETCH(int, who);
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    ScriptedPeer &peer = who == 2 ? *mBob : who == 3 ? *mCarol : *mOld;
    const int version = who == 4 ? kOlder : kV3;
    peer.clearReceived();
    peer.send(request(path, password, version));
    const QByteArray answer = peer.waitFor(0x602, TestWait::ceiling());
    QVERIFY(!answer.isEmpty());

    // The fields up to the picture, from the tables; the picture is the one made here.
    const QByteArray head = i16(0x602) + (version == kOlder ? latin(path) : utf16(path)) + i32(1) + i32(source.width())
        + i32(source.height());
    QVERIFY(answer.startsWith(head));
    const quint16 length = qFromLittleEndian<quint16>(answer.constData() + head.size());
    const QByteArray picture = answer.mid(head.size() + 2, length);
    QCOMPARE(QImage::fromData(picture).size(), shown);
    KThumbnail *made = registry()->thumbnail(path);
    QVERIFY(made && made->isCreated());
    if (version == kOlder) {
        QVERIFY(picture.startsWith("\xFF\xD8"));
        QCOMPARE(answer, padded(head + bytes16(picture)));
    } else {
        QVERIFY(picture.startsWith("\x89PNG"));
        const QString local = KSharedItem::localPathFromPath(path);
        const QString file = QFileInfo(local).isDir() ? local + QStringLiteral("/folder.jpg") : local;
        QCOMPARE(answer, padded(head + bytes16(picture) + bytes16("png") + dateOf(QFileInfo(file).lastModified())));
    }
    // Asked again once made: answered at once, the same.
    QCOMPARE(answersTo(peer, version, request(path, password, version)), QList<QByteArray>{answer});
}

void tst_KThumbnails::refusedWithNone_data()
{
    QTest::addColumn<int>("who");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::newRow("no access to the folder") << 2 << QStringLiteral("\\\\Alice\\Hidden\\h.jpg") << QString();
    QTest::newRow("hidden folder itself") << 3 << QStringLiteral("\\\\Alice\\Hidden") << QString();
    QTest::newRow("missing file") << 2 << QStringLiteral("\\\\Alice\\Pics\\gone.jpg") << QString();
    QTest::newRow("climbing out") << 2 << QStringLiteral("\\\\Alice\\Pics\\..\\Hidden\\h.jpg") << QString();
    QTest::newRow("protected folder itself, no password") << 2 << QStringLiteral("\\\\Alice\\Locked") << QString();
    QTest::newRow("protected folder itself, older client") << 4 << QStringLiteral("\\\\Alice\\Locked") << QString();
    QTest::newRow("in a protected folder, wrong password")
        << 3 << QStringLiteral("\\\\Alice\\Locked\\l.png") << QStringLiteral("PW");
    QTest::newRow("a folder without folder.jpg") << 2 << QStringLiteral("\\\\Alice\\Pics\\Bare") << QString();
    QTest::newRow("a file that is no picture") << 2 << QStringLiteral("\\\\Alice\\Pics\\notes.jpg") << QString();
    QTest::newRow("my root") << 2 << QStringLiteral("\\\\Alice") << QString();
    QTest::newRow("someone else's path") << 2 << QStringLiteral("\\\\Carol\\F\\x.jpg") << QString();
}

void tst_KThumbnails::refusedWithNone()
{
    QFETCH(int, who);
    QFETCH(QString, path);
    QFETCH(QString, password);
    ScriptedPeer &peer = who == 2 ? *mBob : who == 3 ? *mCarol : *mOld;
    const int version = who == 4 ? kOlder : kV3;
    const QByteArray none = padded(i16(0x603) + (version == kOlder ? latin(path) : utf16(path)) + i32(1));
    peer.clearReceived();
    peer.send(request(path, password, version));
    QCOMPARE(peer.waitFor(0x603, TestWait::ceiling()), none);
    QCOMPARE(answersTo(peer, version, QByteArray()), QList<QByteArray>{});
}

void tst_KThumbnails::noneVectorAndTooLarge()
{
    // The refusal to a contact of 3.01.006, byte for byte.
    mBob->clearReceived();
    mBob->send(request(QStringLiteral("\\\\a\\F\\x.jpg"), QString(), kV3));
    QCOMPARE(mBob->waitFor(0x603).toHex(' '),
             padded(QByteArray::fromHex("0306160000005c005c0061005c0046005c0078002e006a0070006700"
                                        "01000000"))
                 .toHex(' '));

    // A waiting contact hears None when the making fails.
    const QString path = QStringLiteral("\\\\Alice\\Pics\\notes.jpg");
    PoolHold hold;
    mBob->clearReceived();
    mBob->send(request(path, QString(), kV3));
    QVERIFY(TestWait::spin([&] { return registry()->thumbnail(path); }));
    KThumbnail *thumbnail = registry()->thumbnail(path);
    QVERIFY(thumbnail->isWaitingForCreation());
    QCOMPARE(registry()->requesters(thumbnail), QList<KUserAccepted *>{contact(2)});
    hold.release();
    QCOMPARE(mBob->waitFor(0x603, TestWait::ceiling()), padded(i16(0x603) + utf16(path) + i32(1)));
    QCOMPARE(thumbnail->state(), None);
}

void tst_KThumbnails::twoRequestsDuringCreationOneAnswer()
{
    const QString path = QStringLiteral("\\\\Alice\\Pics\\wide.jpg");
    PoolHold hold;
    mBob->clearReceived();
    mBob->send(request(path, QString(), kV3));
    mBob->send(request(path, QString(), kV3));
    mCarol->send(request(path, QString(), kV3));
    QVERIFY(TestWait::spin([&] {
        KThumbnail *t = registry()->thumbnail(path);
        return t && registry()->requesters(t).size() == 2;
    }));
    QCOMPARE(mBob->countOf(0x602) + mBob->countOf(0x603), 0);
    hold.release();
    QVERIFY(!mBob->waitFor(0x602, TestWait::ceiling()).isEmpty());
    QVERIFY(!mCarol->waitFor(0x602, TestWait::ceiling()).isEmpty());
    const QList<QByteArray> later = answersTo(*mBob, kV3, QByteArray());
    QCOMPARE(later, QList<QByteArray>{});
    QCOMPARE(registry()->requesters(registry()->thumbnail(path)), QList<KUserAccepted *>{});
}

void tst_KThumbnails::contactGoneBeforeTheEndGetsNothing()
{
    const QString path = QStringLiteral("\\\\Alice\\Pics\\wide.jpg");
    PoolHold hold;
    mBob->send(request(path, QString(), kV3));
    mCarol->send(request(path, QString(), kV3));
    QVERIFY(TestWait::spin([&] {
        KThumbnail *t = registry()->thumbnail(path);
        return t && registry()->requesters(t).size() == 2;
    }));
    KThumbnail *thumbnail = registry()->thumbnail(path);
    // Bob hangs up before the picture is made; Carol waits.
    mBob->abort();
    QVERIFY(TestWait::spin([&] { return !contact(2)->isConnected(); }));
    QSignalSpy made(thumbnail, &KThumbnail::thumbnailCreated);
    hold.release();
    QVERIFY(made.wait(TestWait::ceiling()));
    QVERIFY(thumbnail->isCreated());
    QCOMPARE(registry()->requesters(thumbnail), QList<KUserAccepted *>{});
    QVERIFY(!mCarol->waitFor(0x602).isEmpty());
    QCOMPARE(mBob->countOf(0x602) + mBob->countOf(0x603), 0);
    // "a" still asks and gets it.
    QVERIFY(!answersTo(*mOld, kOlder, request(path, QString(), kOlder)).isEmpty());
}

void tst_KThumbnails::requestsToOwnersInBothForms()
{
    // To the older contact, byte for byte: Latin-1 strings, the empty password written too.
    mOld->clearReceived();
    KThumbnail old(1, QStringLiteral("\\\\a\\F\\x.jpg"));
    mFix->network()->registerThumbnail(&old);
    QCOMPARE(old.state(), Requested);
    QCOMPARE(mOld->waitFor(0x601).toHex(' '),
             padded(QByteArray::fromHex("01060b005c5c615c465c782e6a70670000")).toHex(' '));

    // To Bob through his item: the path and the folder's password, once.
    KSharedItem *item = listBobsPicture();
    QVERIFY(item);
    static_cast<KSharedFolder *>(item->parentItem())->setPassword(QStringLiteral("secret"));
    mBob->clearReceived();
    KThumbnail *asked = item->thumbnail();
    QVERIFY(asked);
    QCOMPARE(asked->state(), Requested);
    const QString path = QStringLiteral("\\\\Bob\\F\\x.jpg");
    QCOMPARE(mBob->waitFor(0x601), padded(i16(0x601) + utf16(path) + utf16(QStringLiteral("secret"))));
    QCOMPARE(registry()->thumbnail(path), asked);

    // No size is shown before the picture comes.
    ChosenRowsModel model;
    model.items = {item};
    QCOMPARE(model.data(model.index(0, 0), DimensionsRole), QVariant());
    const QByteArray png = TestImages::encode(plain(QSize(81, 40), Qt::red), "PNG");
    QSignalSpy changed(asked, &KThumbnail::stateChanged);
    mBob->send(i16(0x602) + utf16(path) + i32(1) + i32(2000) + i32(1000) + bytes16(png) + bytes16("png")
               + utcDate(2460000, 1000));
    QVERIFY(changed.wait(TestWait::ceiling()));
    QVERIFY(asked->isCreated());
    QCOMPARE(asked->image().size(), QSize(81, 40));
    QCOMPARE(asked->sourceSize(), QSize(2000, 1000));
    QCOMPARE(asked->thumbnailData(), png);
    QCOMPARE(asked->pictureDate(), QDateTime(QDate::fromJulianDay(2460000), QTime(0, 0, 1), Qt::UTC));
    QCOMPARE(model.data(model.index(0, 0), DimensionsRole).toString(), QStringLiteral("2000 x 1000"));
    QVERIFY(!item->thumbnailPixmap().isNull());
    QCOMPARE(mBob->countOf(0x601), 1);
}

void tst_KThumbnails::contactsPictureTakenOnlyFromHim_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("state");
    const QString path = QStringLiteral("\\\\Bob\\F\\x.jpg");
    const QByteArray png = TestImages::encode(plain(QSize(40, 40), Qt::red), "PNG");
    const QByteArray data =
        i16(0x602) + utf16(path) + i32(1) + i32(40) + i32(40) + bytes16(png) + bytes16("png") + utcDate(2460000, 0);
    const QByteArray none = i16(0x603) + utf16(path) + i32(1);
    QTest::newRow("picture from the owner") << 2 << data << int(Created);
    QTest::newRow("none from the owner") << 2 << none << int(None);
    QTest::newRow("picture from another") << 3 << data << int(Requested);
    QTest::newRow("none from another") << 3 << none << int(Requested);
    QTest::newRow("picture of kind 2") << 2
                                       << i16(0x602) + utf16(path) + i32(2) + i32(40) + i32(40) + bytes16(png)
            + bytes16("png") + utcDate(2460000, 0)
                                       << int(Requested);
    QTest::newRow("cut short") << 2 << data.left(data.size() - 40) << int(Requested);
    QTest::newRow("not a picture") << 2
                                   << i16(0x602) + utf16(path) + i32(1) + i32(40) + i32(40) + bytes16("hello")
            + bytes16("png") + utcDate(2460000, 0)
                                   << int(None);
    const QByteArray big = TestImages::encode(plain(QSize(1100, 20), Qt::red), "PNG");
    QTest::newRow("picture wider than 1024")
        << 2
        << i16(0x602) + utf16(path) + i32(1) + i32(1100) + i32(20) + bytes16(big) + bytes16("png") + utcDate(2460000, 0)
        << int(None);
}

void tst_KThumbnails::contactsPictureTakenOnlyFromHim()
{
    QFETCH(int, from);
    QFETCH(QByteArray, message);
    QFETCH(int, state);
    KSharedItem *item = listBobsPicture();
    QVERIFY(item);
    KThumbnail *thumbnail = item->thumbnail();
    QVERIFY(thumbnail);
    QVERIFY(!mBob->waitFor(0x601).isEmpty());
    ScriptedPeer &peer = from == 2 ? *mBob : *mCarol;
    QVERIFY(answersTo(peer, kV3, message).size() == 0);
    QCOMPARE(int(thumbnail->state()), state);
    QCOMPARE(thumbnail->image().isNull(), state != Created);

    // Nobody writes over my own thumbnails, made or not.
    const QString mineWide = QStringLiteral("\\\\Alice\\Pics\\wide.jpg");
    KThumbnail *own = mine(QStringLiteral("Pics\\wide.jpg"))->thumbnail();
    QVERIFY(TestWait::spin([&] { return own->isCreated(); }, TestWait::ceiling()));
    const QByteArray before = own->thumbnailData();
    QByteArray onMine = message;
    onMine.replace(utf16(QStringLiteral("\\\\Bob\\F\\x.jpg")), utf16(mineWide));
    QCOMPARE(answersTo(peer, kV3, onMine).size(), 0);
    QVERIFY(own->isCreated());
    QCOMPARE(own->thumbnailData(), before);
}

void tst_KThumbnails::newerPictureDateDropsTheCopy()
{
    const QDateTime first(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    KSharedItem *item = listBobsPicture(first);
    QVERIFY(item);
    KThumbnail *thumbnail = item->thumbnail();
    const QString path = QStringLiteral("\\\\Bob\\F\\x.jpg");
    const QByteArray png = TestImages::encode(plain(QSize(40, 40), Qt::red), "PNG");
    mBob->send(i16(0x602) + utf16(path) + i32(1) + i32(40) + i32(40) + bytes16(png) + bytes16("png") + dateOf(first));
    QVERIFY(TestWait::spin([&] { return thumbnail->isCreated(); }));
    QPointer<KThumbnail> held(thumbnail);

    // The same date keeps it; a later one drops it, and the next look asks again.
    const auto relist = [&](const QDateTime &date) {
        return ShareContacts::deliver(
            *mBob,
            ShareRecords::listing(2, QStringLiteral("\\\\Bob\\F"), {pictureRecord(QStringLiteral("x.jpg"), 7, date)}));
    };
    QVERIFY(relist(first));
    QVERIFY(held);
    QCOMPARE(item->thumbnailObject(), thumbnail);
    QVERIFY(relist(first.addSecs(60)));
    QVERIFY(!held);
    QCOMPARE(item->thumbnailObject(), nullptr);
    QCOMPARE(registry()->thumbnail(path), nullptr);
    mBob->clearReceived();
    QVERIFY(item->thumbnail());
    QVERIFY(!mBob->waitFor(0x601).isEmpty());
}

void tst_KThumbnails::codesTaken()
{
    KThumbnails *r = registry();
    for (qint16 code : {qint16(0x5FF), qint16(0x700), qint16(0x301)})
        QVERIFY(!r->dispatchMessage(code, nullptr, nullptr));
    for (qint16 code : {qint16(0x600), qint16(0x604), qint16(0x6FF)})
        QVERIFY(r->dispatchMessage(code, nullptr, nullptr));
    // Unused codes of the range are taken and change nothing.
    QCOMPARE(answersTo(*mBob, kV3, i16(0x6AB) + utf16(QStringLiteral("x"))), QList<QByteArray>{});
}

void tst_KThumbnails::myItemsPictures()
{
    // The folder's folder.jpg, fitted into a tile; no folder.jpg, no thumbnail at all.
    KSharedItem *sub = mine(QStringLiteral("Pics\\Sub"));
    QVERIFY(sub && sub->hasThumbnail());
    KThumbnail *tile = sub->thumbnail();
    QCOMPARE(tile->mode(), 2);
    QCOMPARE(tile->localFile(), mTree->filePath(QStringLiteral("Pics/Sub")) + QStringLiteral("/folder.jpg"));
    QVERIFY(TestWait::spin([&] { return !tile->isWaitingForCreation(); }, TestWait::ceiling()));
    QVERIFY(tile->isCreated());
    QCOMPARE(tile->sourceSize(), QSize(300, 300));
    KSharedItem *bare = mine(QStringLiteral("Pics\\Bare"));
    QVERIFY(bare && !bare->hasThumbnail());
    QCOMPARE(bare->thumbnail(), nullptr);

    // A shared folder of mine with folder.jpg, and one without.
    KSharedItem *locked = mine(QStringLiteral("Locked"));
    QVERIFY(locked->hasThumbnail());
    QVERIFY(!mPics->hasThumbnail());

    // A chosen picture comes first.
    const QString chosen =
        writePicture(QStringLiteral("chosen.png"), TestImages::encode(plain(QSize(70, 70), Qt::green), "PNG"));
    KSharedItem *wide = mine(QStringLiteral("Pics\\wide.jpg"));
    wide->setCustomXml(QStringLiteral("<thumbnail>%1</thumbnail>").arg(chosen.toHtmlEscaped()));
    KThumbnail *custom = wide->thumbnail();
    QCOMPARE(custom->localFile(), chosen);
    QVERIFY(TestWait::spin([&] { return custom->isCreated(); }, TestWait::ceiling()));
    QCOMPARE(custom->sourceSize(), QSize(70, 70));
    QCOMPARE(custom->image().pixelColor(35, 35), QColor(Qt::green));

    // Another item of the same key shares it; whichever item goes first takes it along.
    {
        SameKeyItem twin(wide->filePath());
        QCOMPARE(twin.thumbnail(), custom);
        QCOMPARE(twin.made, 0);
    }
    QCOMPARE(wide->thumbnailObject(), nullptr);
    QCOMPARE(registry()->thumbnail(wide->filePath()), nullptr);
    QCOMPARE(wide->thumbnail()->localFile(), chosen);

    // Without the chosen picture, the file itself.
    wide->setCustomXml(QStringLiteral("<thumbnail></thumbnail>"));
    QCOMPARE(wide->thumbnailObject(), nullptr);
    QCOMPARE(registry()->thumbnail(wide->filePath()), nullptr);
    KThumbnail *own = wide->thumbnail();
    QCOMPARE(own->localFile(), mTree->filePath(QStringLiteral("Pics/wide.jpg")));
}

void tst_KThumbnails::changedFileGetsANewThumbnail()
{
    auto *file = qobject_cast<KSharedFile *>(mine(QStringLiteral("Pics\\wide.jpg")));
    QVERIFY(file);
    KThumbnail *first = file->thumbnail();
    QVERIFY(TestWait::spin([&] { return first->isCreated(); }, TestWait::ceiling()));
    QCOMPARE(first->sourceSize(), QSize(2000, 1000));
    const QByteArray square = TestImages::encode(plain(QSize(640, 640), Qt::yellow), "JPEG");
    QVERIFY(!writePicture(QStringLiteral("Pics/wide.jpg"), square).isEmpty());
    // As the folder's watcher reports it.
    QPointer<KThumbnail> old(first);
    file->setFileInfo(square.size(), file->lastModified().addSecs(5));
    QVERIFY(!old);
    // The folder's own rescan may report the change again meanwhile, and replace the new
    // thumbnail by another of the same picture: the file's current one is looked at.
    QVERIFY(TestWait::spin([&] { return file->thumbnail()->isCreated(); }));
    QCOMPARE(file->thumbnail()->sourceSize(), QSize(640, 640));
}

void tst_KThumbnails::recordCarriesThePictureDate()
{
    KSharedItem *wide = mine(QStringLiteral("Pics\\wide.jpg"));
    const QByteArray thumbnailPart = u32(1) + i32(0) + i32(0);
    KCnxMsgOut before(nullptr, kV3);
    wide->writeRecord(&before);
    QVERIFY(before.body().endsWith(thumbnailPart));
    KThumbnail *thumbnail = wide->thumbnail();
    QVERIFY(TestWait::spin([&] { return thumbnail->isCreated(); }, TestWait::ceiling()));
    KCnxMsgOut after(nullptr, kV3);
    wide->writeRecord(&after);
    const QDateTime modified = QFileInfo(mTree->filePath(QStringLiteral("Pics/wide.jpg"))).lastModified();
    const QByteArray dated = u32(1) + i32(1) + dateOf(modified) + i32(0);
    QVERIFY(after.body().endsWith(dated));
}

void tst_KThumbnails::queueMakesOneAtATimeInOrder()
{
    QList<KSharedItem *> items{mine(QStringLiteral("Pics\\wide.jpg")), mine(QStringLiteral("Pics\\Sub")),
                               mine(QStringLiteral("Locked\\l.png"))};
    QList<KThumbnail *> order;
    PoolHold hold;
    QList<KThumbnail *> thumbnails;
    for (KSharedItem *item : items) {
        KThumbnail *t = item->thumbnail();
        QVERIFY(t && t->isWaitingForCreation());
        QObject::connect(t, &KThumbnail::thumbnailCreated, this, [&order](KThumbnail *made) { order.append(made); });
        thumbnails.append(t);
    }
    QCOMPARE(registry()->creating(), thumbnails.first());
    QCOMPARE(registry()->queuedCount(), 2);
    hold.release();
    QVERIFY(TestWait::spin([&] { return order.size() == 3; }, TestWait::ceiling()));
    QCOMPARE(order, thumbnails);
    QCOMPARE(registry()->creating(), nullptr);
    QCOMPARE(registry()->queuedCount(), 0);
}

void tst_KThumbnails::deletedDuringCreationNextIsMade()
{
    KSharedItem *first = mine(QStringLiteral("Pics\\wide.jpg"));
    KSharedItem *second = mine(QStringLiteral("Pics\\Sub"));
    PoolHold hold;
    KThumbnail *running = first->thumbnail();
    KThumbnail *next = second->thumbnail();
    QCOMPARE(registry()->creating(), running);
    // Its item lets it go while the worker has it: the worker is cancelled, the queue goes on.
    first->setCustomXml(QStringLiteral("<rating>3</rating><thumbnail>%1</thumbnail>")
                            .arg(mTree->filePath(QStringLiteral("Locked/l.png")).toHtmlEscaped()));
    QCOMPARE(first->thumbnailObject(), nullptr);
    QCOMPARE(registry()->creating(), nullptr);
    hold.release();
    QVERIFY(TestWait::spin([&] { return next->isCreated(); }, TestWait::ceiling()));
    QCOMPARE(next->sourceSize(), QSize(300, 300));
    // And the one made again after it.
    KThumbnail *again = first->thumbnail();
    QVERIFY(TestWait::spin([&] { return again->isCreated(); }, TestWait::ceiling()));
    QCOMPARE(again->sourceSize(), QSize(60, 60));
}

QTEST_MAIN(tst_KThumbnails)
#include "tst_kthumbnails.moc"
