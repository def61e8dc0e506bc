#include "blog/kblogaccepted.h"
#include "blog/kblogme.h"
#include "blog/kblogmessages.h"
#include "core/kclock.h"
#include "core/kitemroles.h"
#include "mainwindow/knetworkviewmodel.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

namespace {

constexpr int kV3 = (3 << 16) + (1 << 8) + 6;
constexpr int kOlder = 0x21A;

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
const QString kGroups = QStringLiteral("<group><id>5</id><name>Five</name></group>"
                                       "<group><id>7</id><name>Seven</name></group>");

// Bob (in 5 and 7) calls from 127.0.0.1, Carol (in no group) from 127.0.0.2, both of this
// version; Dan (in no group) runs an older one and calls from 127.0.0.3.
QString contactXml(qint32 id, const QString &name, int lastOctet, const QList<int> &groups)
{
    const QString version = id == 4 ? QStringLiteral("2.1A") : QStringLiteral("3.01.006");
    QString groupXml;
    for (int g : groups)
        groupXml += QStringLiteral("<group>%1</group>").arg(g);
    return QStringLiteral(
               "<accepteduser><id>%1</id><name>%2</name><version>%3</version>%4<address><publicip>198.51.100."
               "%5</publicip><privateip>127.0.0.%5</privateip><port>5000</port><key>k%1</key></address>"
               "</accepteduser>")
        .arg(id)
        .arg(name, version, groupXml)
        .arg(lastOctet);
}

QByteArray hello(qint32 id, qint32 version)
{
    TPeerProfile p;
    p.id = id;
    p.clientVersion = version;
    return ScriptedPeer::helloV3(p);
}

QByteArray number(qint16 code, qint32 value)
{
    return i16(code) + i32(value);
}

QByteArray ids(qint16 code, const QList<qint32> &list)
{
    QByteArray body = i16(code) + i32(qint32(list.size()));
    for (qint32 id : list)
        body += i32(id);
    return body;
}

// A date-time as a client of this version writes one of its local dates.
QByteArray localDate(const QDateTime &d)
{
    return u32(quint32(d.date().toJulianDay())) + u32(quint32(d.time().msecsSinceStartOfDay())) + QByteArray(1, '\xff');
}

// ... and as one writes for a client older than version 3: 100 ns units since 1601.
QByteArray fileTime(const QDateTime &d)
{
    return u64((quint64(d.toSecsSinceEpoch()) + 11644473600ULL) * 10000000ULL);
}

const QDateTime kWhen(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::LocalTime);

} // namespace

// Blogs between contacts over real loopback connections: my copy of a contact's blog, and
// my blog as each contact may see it, against scripted contacts in and out of my groups.
class tst_KBlogExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectingAsksForASummary();
    void readingAContactsBlog();
    void noPostsShownTranslated();
    void visibleAndHiddenTickets();
    void newsOfAChangeKeepsTheHeldVersion_data();
    void newsOfAChangeKeepsTheHeldVersion();
    void malformedMessagesChangeNothing_data();
    void malformedMessagesChangeNothing();
    void copyIsBounded();
    void onlyAnswersAreTaken();
    void copyIsBoundedInBytes();
    void commentsCappedPerContact_data();
    void commentsCappedPerContact();
    void fileStaysReadable();
    void commentBurstWritesFewTimes();
    void theNetworkTreeShowsTheAlert();
    void summariesTellOnlyWhatEachMaySee();
    void changesServedByVisibility();
    void olderPeerForms();
    void ticketsRequestedOnlyWhenVisible();
    void commentsPutByContacts_data();
    void commentsPutByContacts();
    void groupMembershipNotices();
    void ticketGroupChangeNotices();
    void deletionsReachWhoSawThem();
    void largeAnswerIsPaced();

private:
    void signIn();
    KUserAccepted *contact(qint32 id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    KBlogMe *myBlog() const { return qobject_cast<KBlogMe *>(mFix->network()->users()->me()->blog()); }
    KBlogAccepted *copyOf(qint32 id) const { return qobject_cast<KBlogAccepted *>(contact(id)->blog()); }
    // The contact dials me and greets me; true once connected (and, for this version,
    // once my summary request reached him).
    bool connect(ScriptedPeer &peer, qint32 id, int version);
    bool connectAll();
    // Every blog message the peer got from now until my answer to a version request sent
    // after body (none when body is empty).
    QList<QByteArray> exchange(ScriptedPeer &peer, const QByteArray &body);
    // My blog's file is written and every peer has taken what I sent it so far.
    void settle();
    // My copy of his blog asks him for his changes: what he sends until his version is
    // an answer.
    bool ask(ScriptedPeer &peer, qint32 id);
    void add(const TBlogTicket &ticket);
    void addMyComment(qint32 ticketId, const QString &text);
    // My three tickets: 1 for all ("Hello", with my comment 2), 3 for group 5 ("Family"),
    // 4 for groups 5 and 7 ("Band"). Version 4.
    void addMyTickets();
    // A contact's BlogPutComment on one of my tickets.
    static QByteArray putComment(qint32 ticket, const QString &text);
    // The comments of that author on my blog.
    int commentsOf(qint32 author) const;

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<ScriptedPeer> mCarol;
    std::unique_ptr<ScriptedPeer> mDan;
    int mMinutes = 0;
};

void tst_KBlogExchange::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KBlogExchange::init()
{
    QSettings().clear();
    mData = std::make_unique<QTemporaryDir>();
    QVERIFY(mData->isValid());
    mServices = std::make_unique<TestMainServices>();
    mServices->dataDir = mData->path();
    mMinutes = 0;
    KClock::set([this] { return kWhen.addSecs(60 * mMinutes); });
    signIn();
}

void tst_KBlogExchange::cleanup()
{
    mBob.reset();
    mCarol.reset();
    mDan.reset();
    mHandOver.reset();
    mFix.reset();
    mServices.reset();
    mData.reset();
    KClock::set({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_KBlogExchange::signIn()
{
    mBob.reset();
    mCarol.reset();
    mDan.reset();
    mHandOver.reset();
    mServices->net = nullptr;
    mFix.reset();
    mFix = std::make_unique<UsersFixture>(kMe, kGroups);
    mServices->net = mFix->network();
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(2, QStringLiteral("Bob"), 1, {5, 7})));
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(3, QStringLiteral("Carol"), 2, {})));
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(4, QStringLiteral("Dan"), 3, {})));
}

bool tst_KBlogExchange::connect(ScriptedPeer &peer, qint32 id, int version)
{
    if (!peer.dial(mHandOver->port(), QStringLiteral("alice-key"), 5000, QStringLiteral("127.0.0.%1").arg(id - 1)))
        return false;
    peer.send(hello(id, version));
    if (peer.waitFor(258).isEmpty() || !contact(id) || !contact(id)->isConnected())
        return false;
    return version < 0x300 || !peer.waitFor(BlogSummaryRequest).isEmpty();
}

bool tst_KBlogExchange::connectAll()
{
    mBob = std::make_unique<ScriptedPeer>();
    mCarol = std::make_unique<ScriptedPeer>();
    mDan = std::make_unique<ScriptedPeer>();
    return connect(*mBob, 2, kV3) && connect(*mCarol, 3, kV3) && connect(*mDan, 4, kOlder);
}

QList<QByteArray> tst_KBlogExchange::exchange(ScriptedPeer &peer, const QByteArray &body)
{
    const qsizetype from = peer.received().size();
    const int answers = peer.countOf(1794);
    if (!body.isEmpty())
        peer.send(body);
    peer.send(i16(1793) + i32(0) + i32(0));
    if (!TestWait::spin([&] { return peer.countOf(1794) > answers; }))
        return {QByteArray("no answer")};
    QList<QByteArray> got;
    for (qsizetype i = from; i < peer.received().size(); ++i) {
        const QByteArray &p = peer.received().at(i);
        if (ScriptedPeer::codeOf(p) == 1794)
            break;
        if (KBlogMessages::isBlogCode(ScriptedPeer::codeOf(p)))
            got.append(p);
    }
    return got;
}

void tst_KBlogExchange::settle()
{
    myBlog()->flushFile();
    for (ScriptedPeer *peer : {mBob.get(), mCarol.get(), mDan.get()}) {
        if (peer && peer->isConnected())
            exchange(*peer, QByteArray());
    }
}

bool tst_KBlogExchange::ask(ScriptedPeer &peer, qint32 id)
{
    const int asked = peer.countOf(BlogChangesRequest);
    copyOf(id)->refresh();
    return TestWait::spin([&] { return peer.countOf(BlogChangesRequest) > asked; });
}

void tst_KBlogExchange::add(const TBlogTicket &ticket)
{
    ++mMinutes;
    myBlog()->setPendingOperation(AddTicket);
    myBlog()->executePendingOperation(ticket);
    settle();
}

void tst_KBlogExchange::addMyComment(qint32 ticketId, const QString &text)
{
    ++mMinutes;
    TBlogComment c;
    c.ticketId = ticketId;
    c.text = text;
    c.authorId = 1;
    c.authorName = QStringLiteral("Alice");
    myBlog()->setPendingOperation(AddComment);
    myBlog()->executePendingOperation(c);
    settle();
}

void tst_KBlogExchange::addMyTickets()
{
    TBlogTicket t;
    t.title = QStringLiteral("Hello");
    t.text = QStringLiteral("Hi all");
    t.forall = true;
    add(t);
    addMyComment(1, QStringLiteral("First!"));
    t.title = QStringLiteral("Family");
    t.text = QStringLiteral("Only family");
    t.forall = false;
    t.groups = {5};
    add(t);
    t.title = QStringLiteral("Band");
    t.text = QStringLiteral("Rehearsal");
    t.groups = {5, 7};
    add(t);
    QCOMPARE(myBlog()->blogVersion(), 4);
}

void tst_KBlogExchange::connectingAsksForASummary()
{
    // Bob was seen at version 7; Carol never.
    QSettings().setValue(QStringLiteral("1/blog/version_2"), 7);
    QVERIFY(connectAll());
    QCOMPARE(mBob->waitFor(BlogSummaryRequest), padded(QByteArray::fromHex("0b0807000000")));
    QCOMPARE(mCarol->waitFor(BlogSummaryRequest), padded(QByteArray::fromHex("0b0800000000")));
    // An older client is never asked.
    QCOMPARE(mDan->countOf(BlogSummaryRequest), 0);
}

void tst_KBlogExchange::readingAContactsBlog()
{
    QVERIFY(connectAll());
    KBlogAccepted *copy = copyOf(2);
    QSignalSpy alerts(copy, &KUserBlog::hasNewContentChanged);
    QSignalSpy rows(contact(2), &KObject::modified);
    const QDateTime posted(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);
    QVERIFY(exchange(*mBob,
                     i16(BlogSummary) + i32(1) + utcDate(posted.date().toJulianDay(), 14706000)
                         + utf16(QStringLiteral("Trip")))
                .isEmpty());
    QVERIFY(copy->hasNewContent());
    QCOMPARE(alerts.count(), 1);
    QVERIFY(rows.count() >= 1);
    QCOMPARE(copy->lastPostTitle(), QStringLiteral("Trip"));
    QCOMPARE(copy->lastModification(), posted);

    // The first refresh asks for everything: version 0.
    const qsizetype from = mBob->received().size();
    copy->refresh();
    QVERIFY(TestWait::spin([&] { return mBob->received().size() > from; }));
    QCOMPARE(mBob->received().at(from), padded(QByteArray::fromHex("010800000000")));

    const QByteArray ticket = i16(BlogTicket) + i32(0) + i32(3) + i32(5) + utcDate(2461100, 0)
        + utf16(QStringLiteral("Trip")) + utf16(QStringLiteral("<p>Sea</p>"));
    const QByteArray comment = i16(BlogComment) + i32(0) + i32(4) + i32(3) + i32(6) + i32(1)
        + utf16(QStringLiteral("Alice")) + utcDate(2461101, 0) + utf16(QStringLiteral("Nice"));
    // A deleted ticket 5, and a deleted comment 6 of it at version 9.
    const QByteArray deletedTicket = QByteArray::fromHex("04080100000005000000");
    const QByteArray deletedComment = QByteArray::fromHex("050801000000060000000500000009000000");
    for (const QByteArray &body : {ticket, comment, deletedTicket, deletedComment})
        mBob->send(body);
    QVERIFY(exchange(*mBob, QByteArray::fromHex("030809000000")).isEmpty());
    QCOMPARE(copy->blogVersion(), 9);
    QVERIFY(!copy->hasNewContent());
    QCOMPARE(QSettings().value(QStringLiteral("1/blog/version_2")).toInt(), 9);
    QCOMPARE(copy->tickets().size(), 2);
    const TBlogTicket *trip = copy->findTicket(3);
    QVERIFY(trip && !trip->deleted && trip->forall);
    QCOMPARE(trip->text, QStringLiteral("<p>Sea</p>"));
    QCOMPARE(trip->comments.size(), 1);
    QCOMPARE(trip->comments.first().authorName, QStringLiteral("Alice"));
    const TBlogTicket *gone = copy->findTicket(5);
    QVERIFY(gone && gone->deleted);
    QCOMPARE(gone->comments.size(), 1);
    QVERIFY(gone->comments.first().deleted);
    QCOMPARE(gone->comments.first().version, 9);
    QCOMPARE(copy->lastPostTitle(), QStringLiteral("Trip"));

    // A comment for a ticket the copy lacks is dropped, even in an answer.
    QVERIFY(ask(*mBob, 2));
    QVERIFY(exchange(*mBob, i16(BlogComment) + QByteArray::fromHex("010000000800000063000000") + i32(10)).isEmpty());
    QVERIFY(!copy->findTicket(99));
    QVERIFY(exchange(*mBob, number(BlogVersion, 9)).isEmpty());

    // Commenting his ticket: my own id and name, whatever the record says.
    TBlogComment mine;
    mine.ticketId = 3;
    mine.text = QStringLiteral("Lovely");
    mine.authorId = 77;
    mine.authorName = QStringLiteral("Someone");
    copy->setPendingOperation(AddComment);
    copy->executePendingOperation(mine);
    const QByteArray put = mBob->waitFor(BlogPutComment);
    QCOMPARE(put,
             padded(i16(BlogPutComment) + i32(1) + utf16(QStringLiteral("Alice")) + localDate(KClock::now()) + i32(3)
                    + utf16(QStringLiteral("Lovely"))));
    // The copy waits for the contact's own answer.
    QCOMPARE(copy->findTicket(3)->comments.size(), 1);
}

void tst_KBlogExchange::noPostsShownTranslated()
{
    QTranslator french;
    QVERIFY(french.load(QStringLiteral(TL_BIN_DIR "/languages/tessaloom_fr.qm")));
    QCoreApplication::installTranslator(&french);
    QVERIFY(connectAll());
    // A summary of an empty blog, as a client of this version writes it to me.
    const QByteArray empty =
        QByteArray::fromHex("0c080000000000000000ffffffffff100000004e006f00200070006f00730074007300");
    QVERIFY(exchange(*mBob, empty).isEmpty());
    QCOMPARE(copyOf(2)->lastPostTitle(), QStringLiteral("Aucun billet"));
    QVERIFY(!copyOf(2)->lastModification().isValid());
    QVERIFY(!copyOf(2)->hasNewContent());
    QCoreApplication::removeTranslator(&french);
}

void tst_KBlogExchange::visibleAndHiddenTickets()
{
    QVERIFY(connectAll());
    KBlogAccepted *copy = copyOf(2);
    const auto ticket = [](qint32 id, const QString &title) -> QByteArray {
        return i16(BlogTicket) + i32(0) + i32(id) + i32(4) + utcDate(2461100, 0) + utf16(title) + utf16(QString());
    };
    QVERIFY(ask(*mBob, 2));
    mBob->send(ticket(1, QStringLiteral("One")));
    mBob->send(i16(BlogComment) + i32(0) + i32(2) + i32(1) + i32(4) + i32(2) + utf16(QStringLiteral("Bob"))
               + utcDate(2461100, 5) + utf16(QStringLiteral("c")));
    QVERIFY(exchange(*mBob, number(BlogVersion, 6)).isEmpty());
    QCOMPARE(copy->blogVersion(), 6);

    // Shown to me: I ask for the ones I lack, in his order.
    QCOMPARE(exchange(*mBob, ids(BlogTicketsVisible, {2, 1, 3})),
             QList<QByteArray>{padded(QByteArray::fromHex("0808020000000200000003000000"))});
    // His answer ends with version 0, which leaves mine.
    mBob->send(ticket(2, QStringLiteral("Two")));
    mBob->send(ticket(3, QStringLiteral("Three")));
    QVERIFY(exchange(*mBob, number(BlogVersion, 0)).isEmpty());
    QCOMPARE(copy->blogVersion(), 6);
    QCOMPARE(copy->tickets().size(), 3);
    // Nothing lacking, nothing asked.
    QVERIFY(exchange(*mBob, ids(BlogTicketsVisible, {1, 2})).isEmpty());

    // Hidden from me: marked deleted with their comments, and the version held stays his.
    QVERIFY(exchange(*mBob, ids(BlogTicketsHidden, {1, 42})).isEmpty());
    QVERIFY(copy->findTicket(1)->deleted);
    QVERIFY(copy->findTicket(1)->comments.first().deleted);
    QCOMPARE(copy->blogVersion(), 6);
    // Hidden, then shown again: asked for again.
    QCOMPARE(exchange(*mBob, ids(BlogTicketsVisible, {1})), QList<QByteArray>{padded(ids(BlogTicketsRequest, {1}))});
}

void tst_KBlogExchange::newsOfAChangeKeepsTheHeldVersion_data()
{
    QTest::addColumn<QByteArray>("news");
    QTest::newRow("blog modified") << QByteArray::fromHex("0608");
    // A contact's blog version (275): news too, never a version to hold.
    QTest::newRow("contact blog version") << number(275, 9);
}

void tst_KBlogExchange::newsOfAChangeKeepsTheHeldVersion()
{
    QFETCH(QByteArray, news);
    QVERIFY(connectAll());
    KBlogAccepted *copy = copyOf(2);
    QVERIFY(ask(*mBob, 2));
    QVERIFY(exchange(*mBob,
                     i16(BlogTicket) + i32(0) + i32(1) + i32(2) + utcDate(2461100, 0) + utf16(QStringLiteral("One"))
                         + utf16(QString()))
                .isEmpty());
    QVERIFY(exchange(*mBob, number(BlogVersion, 2)).isEmpty());
    QSignalSpy changed(copy, &KUserBlog::blogVersionChanged);
    // He asks me for a summary since what I hold.
    QCOMPARE(exchange(*mBob, news), QList<QByteArray>{padded(number(BlogSummaryRequest, 2))});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(copy->blogVersion(), 2);
    // The next refresh still asks for everything after 2.
    const qsizetype from = mBob->received().size();
    copy->refresh();
    QVERIFY(TestWait::spin([&] { return mBob->received().size() > from; }));
    QCOMPARE(mBob->received().at(from), padded(number(BlogChangesRequest, 2)));
}

void tst_KBlogExchange::malformedMessagesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    // Frames pad a message with up to 7 zero bytes: each is short past that.
    QTest::newRow("ticket without its date") << i16(BlogTicket) + i32(0) + i32(3) + i32(5);
    QTest::newRow("comment without its author") << i16(BlogComment) + i32(0) + i32(4) + i32(1) + i32(6);
    QTest::newRow("summary without its title") << i16(BlogSummary) + i32(1) + utcDate(2461100, 0) + i32(40);
    QTest::newRow("shown, count past the end") << ids(BlogTicketsVisible, {9}).replace(2, 4, i32(1000));
    QTest::newRow("shown, negative count") << ids(BlogTicketsVisible, {9}).replace(2, 4, i32(-1));
    QTest::newRow("hidden, huge count") << ids(BlogTicketsHidden, {1}).replace(2, 4, i32(0x7fffffff));
    QTest::newRow("request, huge count") << ids(BlogTicketsRequest, {1}).replace(2, 4, i32(0x40000001));
    QTest::newRow("comment put, cut") << i16(BlogPutComment) + i32(2) + i32(400) + QByteArray("ab");
    QTest::newRow("unused 2048") << number(2048, 1);
    QTest::newRow("unused 2057") << number(2057, 1);
    QTest::newRow("unused 2303") << number(2303, 1);
}

void tst_KBlogExchange::malformedMessagesChangeNothing()
{
    QFETCH(QByteArray, body);
    QVERIFY(connectAll());
    addMyTickets();
    KBlogAccepted *copy = copyOf(2);
    QVERIFY(ask(*mBob, 2));
    QVERIFY(exchange(*mBob,
                     i16(BlogTicket) + i32(0) + i32(1) + i32(2) + utcDate(2461100, 0) + utf16(QStringLiteral("One"))
                         + utf16(QString()))
                .isEmpty());
    QVERIFY(exchange(*mBob, number(BlogVersion, 2)).isEmpty());
    const QString title = copy->lastPostTitle();
    // In an answer, so that only the reader can refuse it.
    QVERIFY(ask(*mBob, 2));
    QVERIFY(exchange(*mBob, body).isEmpty());
    QCOMPARE(copy->tickets().size(), 1);
    QCOMPARE(copy->findTicket(1)->title, QStringLiteral("One"));
    QVERIFY(copy->findTicket(1)->comments.isEmpty());
    QCOMPARE(copy->blogVersion(), 2);
    QCOMPARE(copy->lastPostTitle(), title);
    QVERIFY(!copy->hasNewContent());
    QCOMPARE(myBlog()->blogVersion(), 4);
    QVERIFY(contact(2)->isConnected());
}

void tst_KBlogExchange::copyIsBounded()
{
    QVERIFY(connectAll());
    KUserAccepted *bob = contact(2);
    KBlogAccepted *copy = copyOf(2);
    // Straight into the copy: the connection's own pacing is not what is tested here.
    const auto deliver = [&](const QByteArray &body) {
        KCnxMsgIn in(body);
        in.setPeer(bob);
        qint16 code = 0;
        in >> code;
        copy->dispatchMessage(code, &in);
    };
    QVERIFY(ask(*mBob, 2));
    for (qint32 id = 1; id <= KUserBlog::MaxTickets + 5; ++id)
        deliver(i16(BlogTicket) + i32(0) + i32(id) + i32(1) + utcDate(2461100, 0) + utf16(QString())
                + utf16(QString()));
    QCOMPARE(copy->tickets().size(), KUserBlog::MaxTickets);
    const QByteArray tail = i32(2) + utf16(QStringLiteral("Bob")) + utcDate(2461100, 0) + utf16(QString());
    for (qint32 id = 1; id <= KUserBlog::MaxComments + 5; ++id)
        deliver(i16(BlogComment) + i32(0) + i32(100000 + id) + i32(1 + id % 100) + i32(1) + tail);
    int comments = 0;
    for (const TBlogTicket &t : copy->tickets())
        comments += int(t.comments.size());
    QCOMPARE(comments, KUserBlog::MaxComments);
    // What the copy holds can still change.
    deliver(i16(BlogComment) + i32(1) + i32(100001) + i32(2) + i32(3));
    QVERIFY(copy->findTicket(2)->comments.first().deleted);
}

QByteArray tst_KBlogExchange::putComment(qint32 ticket, const QString &text)
{
    return i16(BlogPutComment) + i32(2) + utf16(QStringLiteral("Bob")) + utcDate(2461100, 0) + i32(ticket)
        + utf16(text);
}

int tst_KBlogExchange::commentsOf(qint32 author) const
{
    int count = 0;
    for (const TBlogTicket &t : myBlog()->tickets()) {
        for (const TBlogComment &c : t.comments)
            count += !c.deleted && c.authorId == author ? 1 : 0;
    }
    return count;
}

void tst_KBlogExchange::onlyAnswersAreTaken()
{
    QVERIFY(connectAll());
    KBlogAccepted *copy = copyOf(2);
    const auto ticket = [](qint32 id, const QString &title) -> QByteArray {
        return i16(BlogTicket) + i32(0) + i32(id) + i32(4) + utcDate(2461100, 0) + utf16(title) + utf16(QString());
    };
    // The long text encoded once: the encoder goes character by character.
    const QByteArray longText = utf16(QString(32000, u'x'));
    const auto comment = [&](qint32 id, qint32 ticketId) -> QByteArray {
        return i16(BlogComment) + i32(0) + i32(id) + i32(ticketId) + i32(4) + i32(2) + utf16(QStringLiteral("Bob"))
            + utcDate(2461100, 5) + longText;
    };
    // Nothing asked: dropped.
    QVERIFY(exchange(*mBob, ticket(1, QStringLiteral("One"))).isEmpty());
    QVERIFY(copy->tickets().isEmpty());
    // Asked: taken until his version closes the answer.
    QVERIFY(ask(*mBob, 2));
    mBob->send(ticket(1, QStringLiteral("One")));
    mBob->send(comment(2, 1));
    QVERIFY(exchange(*mBob, number(BlogVersion, 4)).isEmpty());
    QCOMPARE(copy->tickets().size(), 1);
    QCOMPARE(copy->findTicket(1)->comments.size(), 1);
    // Closed: a flood of comments, a new ticket and a changed one are all dropped.
    for (qint32 id = 10; id < 200; ++id)
        mBob->send(comment(id, 1));
    mBob->send(ticket(3, QStringLiteral("Three")));
    mBob->send(ticket(1, QStringLiteral("Changed")));
    QVERIFY(exchange(*mBob, QByteArray()).isEmpty());
    QCOMPARE(copy->findTicket(1)->comments.size(), 1);
    QCOMPARE(copy->findTicket(1)->title, QStringLiteral("One"));
    QVERIFY(!copy->findTicket(3));
    // Tickets asked for by id: those, their comments, nothing else.
    QCOMPARE(exchange(*mBob, ids(BlogTicketsVisible, {5})), QList<QByteArray>{padded(ids(BlogTicketsRequest, {5}))});
    mBob->send(ticket(5, QStringLiteral("Five")));
    mBob->send(comment(6, 5));
    mBob->send(ticket(7, QStringLiteral("Seven")));
    mBob->send(comment(8, 1));
    QVERIFY(exchange(*mBob, number(BlogVersion, 0)).isEmpty());
    QVERIFY(copy->findTicket(5));
    QCOMPARE(copy->findTicket(5)->comments.size(), 1);
    QVERIFY(!copy->findTicket(7));
    QCOMPARE(copy->findTicket(1)->comments.size(), 1);
    // A contact that never answers: the requests remembered stay few.
    for (int i = 0; i < KBlogAccepted::MaxAsked + 5; ++i)
        copy->refresh();
    QCOMPARE(copy->askedCount(), KBlogAccepted::MaxAsked);
    // A request dies with the connection that carried it.
    mBob->abort();
    QTRY_VERIFY(!contact(2)->isConnected());
    QCOMPARE(copy->askedCount(), 0);
    mBob = std::make_unique<ScriptedPeer>();
    QVERIFY(connect(*mBob, 2, kV3));
    QVERIFY(exchange(*mBob, ticket(9, QStringLiteral("Nine"))).isEmpty());
    QVERIFY(!copy->findTicket(9));
}

void tst_KBlogExchange::copyIsBoundedInBytes()
{
    QVERIFY(connectAll());
    KUserAccepted *bob = contact(2);
    KBlogAccepted *copy = copyOf(2);
    // Straight into the copy, as in copyIsBounded.
    const auto deliver = [&](const QByteArray &body) {
        KCnxMsgIn in(body);
        in.setPeer(bob);
        qint16 code = 0;
        in >> code;
        copy->dispatchMessage(code, &in);
    };
    const auto comment = [](qint32 id, const QByteArray &text) -> QByteArray {
        return i16(BlogComment) + i32(0) + i32(id) + i32(1) + i32(1) + i32(2) + utf16(QStringLiteral("Bob"))
            + utcDate(2461100, 0) + text;
    };
    QVERIFY(ask(*mBob, 2));
    deliver(i16(BlogTicket) + i32(0) + i32(1) + i32(1) + utcDate(2461100, 0) + utf16(QString()) + utf16(QString()));
    // 96,000 bytes in UTF-8 each, and 3 of the name.
    // Encoded once: the encoder goes character by character.
    const QByteArray euros = utf16(QString(32000, QChar(0x20AC)));
    const qint64 each = 96000 + 3;
    const int fit = int(KUserBlog::MaxCopyBytes / each);
    for (qint32 id = 0; id < fit + 20; ++id)
        deliver(comment(100 + id, euros));
    QCOMPARE(copy->findTicket(1)->comments.size(), fit);
    // A held comment may shrink, and then a new one fits; one may not grow past the bound.
    deliver(comment(100, utf16(QStringLiteral("short"))));
    QCOMPARE(copy->findTicket(1)->comments.first().text, QStringLiteral("short"));
    deliver(comment(99, euros));
    QCOMPARE(copy->findTicket(1)->comments.size(), fit + 1);
    deliver(comment(100, euros));
    QCOMPARE(copy->findTicket(1)->comments.first().text, QStringLiteral("short"));
    // A ticket with a text finds no room either.
    deliver(i16(BlogTicket) + i32(0) + i32(2) + i32(1) + utcDate(2461100, 0) + utf16(QString())
            + utf16(QString(3000, QChar(0x20AC))));
    QVERIFY(!copy->findTicket(2));
}

void tst_KBlogExchange::commentsCappedPerContact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("puts");
    // 160,000 bytes each in the file once escaped.
    QTest::newRow("bytes") << QString(32000, u'&') << 40;
    QTest::newRow("count") << QStringLiteral("hi") << KBlogMe::MaxCommentsPerContact + 3;
}

void tst_KBlogExchange::commentsCappedPerContact()
{
    QFETCH(QString, text);
    QFETCH(int, puts);
    QVERIFY(connectAll());
    addMyTickets();
    for (int i = 0; i < puts; ++i)
        mBob->send(putComment(1, text));
    TestWait::spin([&] { return commentsOf(2) >= puts - 20; }, TestWait::ceiling());
    exchange(*mBob, QByteArray());
    const int stored = commentsOf(2);
    QVERIFY2(stored < puts && stored >= puts - 20, qPrintable(QString::number(stored)));
    QVERIFY(stored <= KBlogMe::MaxCommentsPerContact);
    QVERIFY(qint64(stored) * KUserBlog::escapedBytes(text) <= KBlogMe::MaxCommentBytesPerContact);
    // Nothing more of his is taken; one deleted frees a place.
    exchange(*mBob, putComment(1, text));
    QCOMPARE(commentsOf(2), stored);
    qint32 his = 0;
    for (const TBlogComment &c : myBlog()->findTicket(1)->comments)
        his = c.authorId == 2 ? c.id : his;
    myBlog()->deleteComment(his);
    exchange(*mBob, putComment(1, text));
    QCOMPARE(commentsOf(2), stored);
    // Carol's share is her own.
    exchange(*mCarol,
             i16(BlogPutComment) + i32(3) + utf16(QStringLiteral("Carol")) + utcDate(2461100, 0) + i32(1)
                 + utf16(QStringLiteral("Hello")));
    QCOMPARE(commentsOf(3), 1);
    // All of it reads back at the next start.
    const int all = int(myBlog()->findTicket(1)->comments.size());
    settle();
    signIn();
    QCOMPARE(commentsOf(2), stored);
    QCOMPARE(int(myBlog()->findTicket(1)->comments.size()), all);
}

void tst_KBlogExchange::fileStaysReadable()
{
    QVERIFY(connectAll());
    // My own ticket fills the file to 300,000 bytes short of what the reader takes.
    TBlogTicket big;
    big.title = QStringLiteral("Big");
    big.text = QString(int(KUserBlog::MaxFileBytes - 300000), u'x');
    big.forall = true;
    add(big);
    QVERIFY(QFileInfo(myBlog()->blogFilePath()).size() <= KUserBlog::MaxFileBytes - 299000);
    // Bob's first comment of 160,000 bytes fits, his second would pass the limit.
    const QString amps(32000, u'&');
    exchange(*mBob, putComment(1, amps));
    exchange(*mBob, putComment(1, amps));
    QCOMPARE(commentsOf(2), 1);
    // A short one still fits; a ticket of mine that would pass the limit is dropped.
    exchange(*mBob, putComment(1, QStringLiteral("short")));
    QCOMPARE(commentsOf(2), 2);
    const qint32 version = myBlog()->blogVersion();
    TBlogTicket more;
    more.title = QStringLiteral("More");
    more.text = QString(200000, u'y');
    more.forall = true;
    add(more);
    QCOMPARE(myBlog()->blogVersion(), version);
    QCOMPARE(myBlog()->tickets().size(), 1);
    settle();
    QVERIFY(QFileInfo(myBlog()->blogFilePath()).size() <= KUserBlog::MaxFileBytes);
    // The next start reads it whole.
    signIn();
    QCOMPARE(myBlog()->blogVersion(), version);
    QCOMPARE(myBlog()->tickets().size(), 1);
    QCOMPARE(myBlog()->findTicket(1)->text.size(), big.text.size());
    QCOMPARE(commentsOf(2), 2);
}

void tst_KBlogExchange::commentBurstWritesFewTimes()
{
    QVERIFY(connectAll());
    addMyTickets();
    KUserAccepted *bob = contact(2);
    KBlogAccepted *copy = copyOf(2);
    const int writes = myBlog()->fileWrites();
    const int toldBob = mBob->countOf(BlogModified);
    const int toldCarol = mCarol->countOf(BlogModified);
    const qint32 version = myBlog()->blogVersion();
    // His comments all handled before the window thread turns again, as when many come in
    // one read of his connection.
    const int puts = 200;
    for (int i = 0; i < puts; ++i) {
        KCnxMsgIn in(putComment(1, QStringLiteral("burst %1").arg(i)));
        in.setPeer(bob);
        qint16 code = 0;
        in >> code;
        copy->dispatchMessage(code, &in);
    }
    QCOMPARE(myBlog()->blogVersion(), version + puts);
    // Nothing is written on the window thread, nor told before it is written.
    QCOMPARE(myBlog()->fileWrites(), writes);
    QCOMPARE(mCarol->countOf(BlogModified), toldCarol);
    // Then one write holds them all, and each change is told once it is on disk.
    QVERIFY(TestWait::spin([&] { return mCarol->countOf(BlogModified) == toldCarol + puts; }, TestWait::ceiling()));
    QVERIFY(TestWait::spin([&] { return mBob->countOf(BlogModified) == toldBob + puts; }, TestWait::ceiling()));
    QCOMPARE(myBlog()->fileWrites(), writes + 1);
    QFile file(myBlog()->blogFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(QStringLiteral("<version>%1</version>").arg(version + puts).toUtf8()));
}

void tst_KBlogExchange::theNetworkTreeShowsTheAlert()
{
    KNetworkViewModel model(mFix->network());
    QVERIFY(connectAll());
    const auto alertOf = [&] {
        const QModelIndexList rows = model.indexesForObject(contact(2), false);
        return rows.isEmpty() ? QImage() : model.data(rows.first(), AlertIconRole).value<QIcon>().pixmap(16).toImage();
    };
    const QImage blog = QIcon(QStringLiteral(":/icons/alert-blog.png")).pixmap(16).toImage();
    QVERIFY(!blog.isNull());
    QVERIFY(alertOf().isNull());
    QVERIFY(exchange(*mBob, i16(BlogSummary) + i32(1) + utcDate(2461100, 0) + utf16(QStringLiteral("New"))).isEmpty());
    QCOMPARE(alertOf(), blog);
    // Only while he is connected.
    mBob->abort();
    QTRY_VERIFY(!contact(2)->isConnected());
    QVERIFY(alertOf().isNull());
}

void tst_KBlogExchange::summariesTellOnlyWhatEachMaySee()
{
    QVERIFY(connectAll());
    const QByteArray nothing =
        QByteArray::fromHex("0c080000000000000000ffffffffff100000004e006f00200070006f00730074007300");
    // An empty blog, as the spoken vector has it.
    QCOMPARE(exchange(*mCarol, number(BlogSummaryRequest, 0)), QList<QByteArray>{padded(nothing)});

    TBlogTicket family;
    family.title = QStringLiteral("Family");
    family.groups = {5};
    add(family);
    // Carol sees nothing of it: the same answer as for an empty blog.
    QCOMPARE(exchange(*mCarol, number(BlogSummaryRequest, 0)), QList<QByteArray>{padded(nothing)});
    // Bob does: new since 0, not since 1.
    const QDateTime posted = myBlog()->tickets().first().creationDate;
    QCOMPARE(
        exchange(*mBob, number(BlogSummaryRequest, 0)),
        QList<QByteArray>{padded(i16(BlogSummary) + i32(1) + localDate(posted) + utf16(QStringLiteral("Family")))});
    QCOMPARE(
        exchange(*mBob, number(BlogSummaryRequest, 1)),
        QList<QByteArray>{padded(i16(BlogSummary) + i32(0) + localDate(posted) + utf16(QStringLiteral("Family")))});

    TBlogTicket open;
    open.title = QStringLiteral("Open");
    open.forall = true;
    add(open);
    TBlogTicket later;
    later.title = QStringLiteral("Later");
    later.groups = {7};
    add(later);
    // Carol: the ticket for all, not the newer one she may not see.
    const QDateTime openDate = myBlog()->findTicket(2)->creationDate;
    QCOMPARE(
        exchange(*mCarol, number(BlogSummaryRequest, 1)),
        QList<QByteArray>{padded(i16(BlogSummary) + i32(1) + localDate(openDate) + utf16(QStringLiteral("Open")))});
}

void tst_KBlogExchange::changesServedByVisibility()
{
    QVERIFY(connectAll());
    addMyTickets();
    const auto idsOf = [](const QList<QByteArray> &got) {
        QList<QPair<qint16, qint32>> out;
        for (const QByteArray &p : got) {
            const qint16 code = ScriptedPeer::codeOf(p);
            out.append({code, qFromLittleEndian<qint32>(p.constData() + (code == BlogVersion ? 2 : 6))});
        }
        return out;
    };
    using L = QList<QPair<qint16, qint32>>;
    // Carol: the ticket for all with its comment, then my version.
    QCOMPARE(idsOf(exchange(*mCarol, number(BlogChangesRequest, 0))),
             (L{{BlogTicket, 1}, {BlogComment, 2}, {BlogVersion, 4}}));
    // Bob: all three, newest first.
    QCOMPARE(idsOf(exchange(*mBob, number(BlogChangesRequest, 0))),
             (L{{BlogTicket, 4}, {BlogTicket, 3}, {BlogTicket, 1}, {BlogComment, 2}, {BlogVersion, 4}}));
    // Since version 2: what changed after it.
    QCOMPARE(idsOf(exchange(*mBob, number(BlogChangesRequest, 2))),
             (L{{BlogTicket, 4}, {BlogTicket, 3}, {BlogVersion, 4}}));
    // A comment alone changed: it goes without its ticket.
    addMyComment(1, QStringLiteral("Again"));
    QCOMPARE(idsOf(exchange(*mCarol, number(BlogChangesRequest, 4))), (L{{BlogComment, 5}, {BlogVersion, 5}}));

    // One of each, byte for byte, to a client of this version.
    const TBlogTicket *hello = myBlog()->findTicket(1);
    const TBlogComment &again = hello->comments.first();
    QCOMPARE(exchange(*mCarol, number(BlogChangesRequest, 4)).first(),
             padded(i16(BlogComment) + i32(0) + i32(5) + i32(1) + i32(5) + i32(1) + utf16(QStringLiteral("Alice"))
                    + localDate(again.creationDate) + utf16(QStringLiteral("Again"))));
    QCOMPARE(exchange(*mCarol, number(BlogChangesRequest, 0)).first(),
             padded(i16(BlogTicket) + i32(0) + i32(1) + i32(1) + localDate(hello->creationDate)
                    + utf16(QStringLiteral("Hello")) + utf16(QStringLiteral("Hi all"))));
}

void tst_KBlogExchange::olderPeerForms()
{
    QVERIFY(connectAll());
    addMyTickets();
    const TBlogTicket *hello = myBlog()->findTicket(1);
    const TBlogComment &first = hello->comments.first();
    // Dan runs an older client: Latin-1 strings, dates as file times.
    const QList<QByteArray> got = exchange(*mDan, number(BlogChangesRequest, 0));
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0),
             padded(i16(BlogTicket) + i32(0) + i32(1) + i32(1) + fileTime(hello->creationDate)
                    + latin(QStringLiteral("Hello")) + latin(QStringLiteral("Hi all"))));
    QCOMPARE(got.at(1),
             padded(i16(BlogComment) + i32(0) + i32(2) + i32(1) + i32(2) + i32(1) + latin(QStringLiteral("Alice"))
                    + fileTime(first.creationDate) + latin(QStringLiteral("First!"))));
    QCOMPARE(got.at(2), padded(number(BlogVersion, 4)));
    // The newest date he may see is my comment's.
    QCOMPARE(exchange(*mDan, number(BlogSummaryRequest, 0)),
             QList<QByteArray>{
                 padded(i16(BlogSummary) + i32(1) + fileTime(first.creationDate) + latin(QStringLiteral("Hello")))});
    // He is never told of changes; Bob of each.
    QCOMPARE(mDan->countOf(BlogModified), 0);
    QCOMPARE(mBob->countOf(BlogModified), 4);
}

void tst_KBlogExchange::ticketsRequestedOnlyWhenVisible()
{
    QVERIFY(connectAll());
    addMyTickets();
    // None of them hers: only the closing version 0.
    QCOMPARE(exchange(*mCarol, ids(BlogTicketsRequest, {3, 4})),
             QList<QByteArray>{padded(QByteArray::fromHex("030800000000"))});
    // No id, no answer.
    QVERIFY(exchange(*mBob, ids(BlogTicketsRequest, {})).isEmpty());
    // His: each whole with its comments, then version 0; unknown ids passed over.
    const QList<QByteArray> got = exchange(*mBob, ids(BlogTicketsRequest, {1, 99, 3}));
    QList<qint16> codes;
    for (const QByteArray &p : got)
        codes << ScriptedPeer::codeOf(p);
    QCOMPARE(codes, (QList<qint16>{BlogTicket, BlogComment, BlogTicket, BlogVersion}));
    QCOMPARE(got.last(), padded(number(BlogVersion, 0)));
}

void tst_KBlogExchange::commentsPutByContacts_data()
{
    QTest::addColumn<qint32>("from");
    QTest::addColumn<qint32>("ticket");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("author");
    // Bob claims to be Mallory (99): the comment is his all the same.
    QTest::newRow("forged author") << 2 << 3 << true << "Bob";
    QTest::newRow("ticket for all") << 3 << 1 << true << "Carol";
    QTest::newRow("ticket she may not see") << 3 << 3 << false << "";
    QTest::newRow("deleted ticket") << 2 << 4 << false << "";
    QTest::newRow("no such ticket") << 2 << 77 << false << "";
    QTest::newRow("a comment's id") << 2 << 2 << false << "";
}

void tst_KBlogExchange::commentsPutByContacts()
{
    QFETCH(qint32, from);
    QFETCH(qint32, ticket);
    QFETCH(bool, stored);
    QFETCH(QString, author);
    QVERIFY(connectAll());
    addMyTickets();
    myBlog()->deleteTicket(4, true);
    settle();
    const qint32 version = myBlog()->blogVersion();
    ScriptedPeer &peer = from == 2 ? *mBob : *mCarol;
    const int toldBob = mBob->countOf(BlogModified);
    const int toldPeer = peer.countOf(BlogModified);
    const QByteArray put = i16(BlogPutComment) + i32(99) + utf16(QStringLiteral("Mallory")) + utcDate(2400000, 0)
        + i32(ticket) + utf16(QStringLiteral("Me again"));
    const QList<QByteArray> got = exchange(peer, put);
    QCOMPARE(myBlog()->blogVersion(), stored ? version + 1 : version);
    const TBlogTicket *target = myBlog()->findTicket(ticket);
    const TBlogComment *comment = nullptr;
    if (target) {
        for (const TBlogComment &c : target->comments) {
            if (c.text == QLatin1String("Me again"))
                comment = &c;
        }
    }
    QCOMPARE(comment != nullptr, stored);
    if (!stored)
        return;
    QCOMPARE(comment->authorId, from);
    QCOMPARE(comment->authorName, author);
    QCOMPARE(comment->id, 5);
    // The date is mine, not the one sent.
    QCOMPARE(comment->creationDate, KClock::now());
    Q_UNUSED(got);
    // Told once it is in the file.
    QVERIFY(TestWait::spin([&] { return peer.countOf(BlogModified) > toldPeer; }));
    QVERIFY(TestWait::spin([&] { return mBob->countOf(BlogModified) > toldBob; }));
    // And it is in the file.
    QFile file(myBlog()->blogFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(QByteArray("<authorname>" + author.toUtf8() + "</authorname>")));
}

void tst_KBlogExchange::groupMembershipNotices()
{
    QVERIFY(connectAll());
    addMyTickets();
    // Carol joins group 5: both tickets that name it are shown to her.
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(3, QStringLiteral("Carol"), 2, {5})));
    QCOMPARE(exchange(*mCarol, QByteArray()), QList<QByteArray>{padded(ids(BlogTicketsVisible, {4, 3}))});
    // Asked for, she now gets them.
    const QList<QByteArray> got = exchange(*mCarol, ids(BlogTicketsRequest, {4, 3}));
    QCOMPARE(got.size(), 3);
    QCOMPARE(ScriptedPeer::codeOf(got.at(0)), qint16(BlogTicket));
    QCOMPARE(ScriptedPeer::codeOf(got.at(1)), qint16(BlogTicket));

    // Bob leaves group 5 but stays in 7: hidden only what 5 alone showed him.
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(2, QStringLiteral("Bob"), 1, {7})));
    QCOMPARE(exchange(*mBob, QByteArray()), QList<QByteArray>{padded(ids(BlogTicketsHidden, {3}))});
    // Group 7 goes: what it showed Bob is hidden, and no ticket names it any more.
    mFix->network()->groups()->removeGroup(mFix->network()->groups()->groupById(7));
    QCOMPARE(exchange(*mBob, QByteArray()), QList<QByteArray>{padded(ids(BlogTicketsHidden, {4}))});
    QCOMPARE(myBlog()->findTicket(4)->groups, QList<qint32>{5});
    // Dan, outside every group, heard nothing.
    QVERIFY(exchange(*mDan, QByteArray()).isEmpty());
}

void tst_KBlogExchange::ticketGroupChangeNotices()
{
    mFix->network()->updateObjectFromXml(mFix->element(contactXml(3, QStringLiteral("Carol"), 2, {5})));
    QVERIFY(connectAll());
    addMyTickets();
    // Band (5, 7) becomes 7 only: Carol (5) loses it; Bob (5 and 7) still sees it.
    TBlogTicket band = *myBlog()->findTicket(4);
    band.groups = {7};
    const qsizetype bobFrom = mBob->received().size();
    myBlog()->setPendingOperation(ModifyTicket);
    myBlog()->executePendingOperation(band);
    myBlog()->flushFile();
    QCOMPARE(exchange(*mCarol, QByteArray()),
             (QList<QByteArray>{padded(ids(BlogTicketsHidden, {4})), padded(QByteArray::fromHex("0608"))}));
    exchange(*mBob, QByteArray());
    QList<QByteArray> bob;
    for (qsizetype i = bobFrom; i < mBob->received().size(); ++i) {
        if (KBlogMessages::isBlogCode(ScriptedPeer::codeOf(mBob->received().at(i))))
            bob.append(mBob->received().at(i));
    }
    QCOMPARE(bob, QList<QByteArray>{padded(QByteArray::fromHex("0608"))});
    // Family (5) opens to 7 as well: Bob is shown it through 7; a change of "for all" tells nobody.
    TBlogTicket family = *myBlog()->findTicket(3);
    family.groups = {5, 7};
    myBlog()->executePendingOperation(family);
    myBlog()->flushFile();
    QCOMPARE(exchange(*mBob, QByteArray()).first(), padded(ids(BlogTicketsVisible, {3})));
    family.forall = true;
    myBlog()->executePendingOperation(family);
    myBlog()->flushFile();
    QCOMPARE(exchange(*mDan, QByteArray()), QList<QByteArray>{});
}

void tst_KBlogExchange::deletionsReachWhoSawThem()
{
    QVERIFY(connectAll());
    addMyTickets();
    TBlogComment c;
    c.ticketId = 3;
    c.text = QStringLiteral("x");
    ++mMinutes;
    myBlog()->addComment(c);
    QCOMPARE(myBlog()->blogVersion(), 5);
    myBlog()->deleteTicket(3, true);
    settle();
    // Comment 5 took version 6, the ticket 7.
    QCOMPARE(exchange(*mBob, number(BlogChangesRequest, 5)),
             (QList<QByteArray>{padded(QByteArray::fromHex("04080100000003000000")),
                                padded(QByteArray::fromHex("050801000000050000000300000006000000")),
                                padded(number(BlogVersion, 7))}));
    // A deletion tells nothing but an id: it reaches anyone who asks.
    QCOMPARE(exchange(*mCarol, number(BlogChangesRequest, 5)).size(), 3);
    // After a new sign-in the file has kept no groups of the deleted ticket: still told.
    signIn();
    QVERIFY(connectAll());
    QCOMPARE(myBlog()->blogVersion(), 7);
    QCOMPARE(exchange(*mBob, number(BlogChangesRequest, 5)).first(),
             padded(QByteArray::fromHex("04080100000003000000")));
}

void tst_KBlogExchange::largeAnswerIsPaced()
{
    // More tickets than a connection holds at once.
    QByteArray file = "<blog><version>3000</version>";
    for (int id = 1; id <= 3000; ++id)
        file += QStringLiteral("<blogticket><id>%1</id><version>%1</version><deleted>0</deleted>"
                               "<creationdate>2026-01-01T00:00:00</creationdate><title>T%1</title><text/>"
                               "<forall>1</forall></blogticket>")
                    .arg(id)
                    .toUtf8();
    file += "</blog>";
    QDir().mkpath(mData->path() + QStringLiteral("/blogs"));
    QFile out(mData->path() + QStringLiteral("/blogs/Blog_1.xml"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    signIn();
    QVERIFY(connectAll());
    QCOMPARE(myBlog()->tickets().size(), 3000);
    mBob->send(number(BlogChangesRequest, 0));
    QVERIFY2(TestWait::spin([&] { return mBob->countOf(BlogVersion) == 1 || !contact(2)->isConnected(); },
                            TestWait::ceiling()),
             "no answer");
    QVERIFY(contact(2)->isConnected());
    QCOMPARE(mBob->countOf(BlogTicket), 3000);
    QCOMPARE(myBlog()->waitingFor(contact(2)), 0);
}

QTEST_MAIN(tst_KBlogExchange)
#include "tst_kblogexchange.moc"
