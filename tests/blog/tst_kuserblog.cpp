/*
 * Drives the signed-in user's blog through its pending operations and checks the result in memory,
 * in the signals it sends and in the XML file it keeps. init() gives each test an empty data
 * folder and a clock under its control, and signIn() then builds a new network whose blog reads
 * the file. A second signIn() inside a test therefore shows what reached the disk. The add()
 * helpers advance the clock a minute per call, which makes dates predictable, and fileBytes()
 * flushes delayed writes before it reads. A test that starts from a prepared file has to call
 * writeFile() before signIn().
 */
#include "blog/kblogme.h"
#include "blog/kuserblog.h"
#include "core/kclock.h"
#include "network/knetwork.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id 1 returns in the name of the blog's file, Blog_1.xml.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
const QString kGroups = QStringLiteral("<group><id>5</id><name>Five</name></group>"
                                       "<group><id>7</id><name>Seven</name></group>");

// 2026-03-01 10:20:30 local time, and a few minutes after it.
QDateTime at(int minutes)
{
    // at(1) is 10:21:30, the creation date expected for the first addition. Local time is used
    // because the dates in the file carry no zone.
    return QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::LocalTime).addSecs(60 * minutes);
}

TBlogTicket ticketOf(const QString &title, bool forall = true, const QList<qint32> &groups = {})
{
    // Id, version and date are left unset, since the blog assigns them when the ticket is added.
    TBlogTicket t;
    t.title = title;
    t.text = QStringLiteral("<p>%1</p>").arg(title);
    t.forall = forall;
    t.groups = groups;
    return t;
}

TBlogComment commentOf(qint32 ticketId, const QString &text, qint32 author = 2, const QString &name = "Bob")
{
    TBlogComment c;
    c.ticketId = ticketId;
    c.text = text;
    c.authorId = author;
    c.authorName = name;
    return c;
}

} // namespace

// My blog in memory and in its file: ids and versions from one counter each, the
// operations, the file's layout, and files that cannot be read.
class tst_KUserBlog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstTicketThenComment();
    void deletingATicketWithComments();
    void escapingRoundTrips_data();
    void escapingRoundTrips();
    void highestIdSetsTheCounter();
    void modifyKeepsDateAndComments();
    void commentOperations();
    void pendingOperationPicksTheForm_data();
    void pendingOperationPicksTheForm();
    void fileBytesAsLaidDown();
    void readingFillsGaps();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void charactersXmlCannotHoldAreLeftOut();
    void visibilityPredicates();
    void emptyBlogSaysNoPosts();
    void writesGatherAndNothingIsLost();

private:
    // Signs in afresh: my blog reads its file now.
    void signIn();
    // Needs a signIn() first, as it goes through mFix. The pointer belongs to that sign-in, so
    // fetch it again after the next one and never keep it across.
    KBlogMe *blog() const { return qobject_cast<KBlogMe *>(mFix->network()->users()->me()->blog()); }
    QString filePath() const { return mData->path() + QStringLiteral("/blogs/Blog_1.xml"); }
    QByteArray fileBytes() const;
    void writeFile(const QByteArray &bytes) const;
    void add(const TBlogTicket &ticket);
    void add(const TBlogComment &comment);

    // Declared in the order they are built, so that if members are destroyed without cleanup() the
    // fixture still goes before the services and the folder.
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<UsersFixture> mFix;
    // Minutes the test clock has moved since init().
    int mMinutes = 0;
};

void tst_KUserBlog::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KUserBlog::init()
{
    // A new folder for each test keeps one test's blog file from being read by the next.
    mData = std::make_unique<QTemporaryDir>();
    QVERIFY(mData->isValid());
    mServices = std::make_unique<TestMainServices>();
    mServices->dataDir = mData->path();
    mMinutes = 0;
    // The function reads mMinutes each time it is called, so raising the counter is all it takes
    // to move the time.
    KClock::set([this] { return at(mMinutes); });
}

void tst_KUserBlog::cleanup()
{
    // The clock's function holds a pointer to this test object, so it is taken out once the test
    // ends. The fixture goes next, while the folder still exists, because a blog with a change
    // waiting writes its file on the way out.
    KClock::set({});
    mFix.reset();
    mServices.reset();
    mData.reset();
}

void tst_KUserBlog::signIn()
{
    // Cleared first, so that the services do not point to a network that is being destroyed.
    mServices->net = nullptr;
    // Assigning the new fixture directly would build it before the old one is destroyed. The new
    // blog would then read the file before the old blog's last changes were in it.
    mFix.reset();
    mFix = std::make_unique<UsersFixture>(kMe, kGroups);
    mServices->net = mFix->network();
}

QByteArray tst_KUserBlog::fileBytes() const
{
    // Before any sign-in there is no blog to flush. With one, changes still waiting for the write
    // delay must be on disk before the file is read.
    if (mFix)
        blog()->flushFile();
    QFile file(filePath());
    // A file that is missing or cannot be opened reads as an empty array, so a test that cares
    // about the difference has to check for existence itself.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_KUserBlog::writeFile(const QByteArray &bytes) const
{
    // The folder is normally missing at this point, since each test starts in an empty one.
    QDir().mkpath(mData->path() + QStringLiteral("/blogs"));
    QFile file(filePath());
    // A failed check returns from this helper only. The test is marked as failed but its remaining
    // lines still run.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Each addition a minute after the one before.
void tst_KUserBlog::add(const TBlogTicket &ticket)
{
    // The clock moves before the operation runs, so the first addition is dated at(1), not at(0).
    ++mMinutes;
    // The operation has to fit the type passed next. A ticket given while AddComment is pending
    // would be ignored.
    blog()->setPendingOperation(AddTicket);
    blog()->executePendingOperation(ticket);
}

void tst_KUserBlog::add(const TBlogComment &comment)
{
    ++mMinutes;
    blog()->setPendingOperation(AddComment);
    blog()->executePendingOperation(comment);
}

void tst_KUserBlog::firstTicketThenComment()
{
    signIn();
    // Signing in reads but does not create the file; the first change does.
    QVERIFY(!QFile::exists(filePath()));
    QCOMPARE(blog()->blogVersion(), 0);
    // Set up after signIn(), because the blog it listens to is a new object each time.
    QSignalSpy changes(blog(), &KUserBlog::blogModification);
    add(ticketOf(QStringLiteral("First")));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(blog()->tickets().size(), 1);
    const TBlogTicket first = blog()->tickets().first();
    QCOMPARE(first.id, 1);
    QCOMPARE(first.version, 1);
    QCOMPARE(first.creationDate, at(1));
    QCOMPARE(blog()->lastPostTitle(), QStringLiteral("First"));
    QCOMPARE(blog()->lastModification(), at(1));
    QDomDocument doc;
    QVERIFY(doc.setContent(fileBytes()));
    // The file's top-level version is that of the blog, which here equals the version of its
    // latest change.
    QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("version")).text(), QStringLiteral("1"));

    // One counter for tickets and comments.
    add(commentOf(1, QStringLiteral("Nice")));
    const TBlogComment comment = blog()->tickets().first().comments.first();
    QCOMPARE(comment.id, 2);
    QCOMPARE(comment.version, 2);
    QCOMPARE(blog()->blogVersion(), 2);
    QCOMPARE(blog()->lastId(), 2);

    // A comment on a ticket I do not have is dropped, the counters having moved.
    add(commentOf(9, QStringLiteral("Lost")));
    QCOMPARE(blog()->blogVersion(), 3);
    QCOMPARE(blog()->lastId(), 3);
    QCOMPARE(blog()->tickets().first().comments.size(), 1);

    // The next sign-in reads it all back, newest first.
    add(ticketOf(QStringLiteral("Second")));
    signIn();
    // Four additions were made, the dropped comment among them, so both counters stand at 4
    // although three items are stored.
    QCOMPARE(blog()->blogVersion(), 4);
    QCOMPARE(blog()->lastId(), 4);
    QCOMPARE(blog()->tickets().size(), 2);
    QCOMPARE(blog()->tickets().first().title, QStringLiteral("Second"));
    QCOMPARE(blog()->lastPostTitle(), QStringLiteral("Second"));
    QCOMPARE(blog()->tickets().last().comments.first().authorName, QStringLiteral("Bob"));
}

void tst_KUserBlog::deletingATicketWithComments()
{
    signIn();
    // The ticket takes version 1 and the three comments below take 2 to 4.
    add(ticketOf(QStringLiteral("Doomed")));
    for (const char *text : {"a", "b", "c"})
        add(commentOf(1, QString::fromLatin1(text)));
    QCOMPARE(blog()->blogVersion(), 4);
    QSignalSpy changes(blog(), &KUserBlog::blogModification);
    blog()->setPendingOperation(DeleteTicket);
    // An id selects the deleting form of executePendingOperation().
    blog()->executePendingOperation(1);
    // One signal for each of the three comments and one for the ticket.
    QCOMPARE(changes.count(), 4);
    const TBlogTicket ticket = blog()->tickets().first();
    QList<qint32> versions;
    for (const TBlogComment &c : ticket.comments) {
        QVERIFY(c.deleted);
        QCOMPARE(c.authorId, 0);
        QVERIFY(c.text.isEmpty() && c.authorName.isEmpty());
        versions.append(c.version);
    }
    // The order in which the comments are deleted is left open, so the versions are sorted before
    // they are compared. What matters is that 5, 6 and 7 are used once each and the ticket takes
    // 8, after its comments.
    std::sort(versions.begin(), versions.end());
    QCOMPARE(versions, (QList<qint32>{5, 6, 7}));
    QVERIFY(ticket.deleted);
    QCOMPARE(ticket.version, 8);
    QVERIFY(ticket.title.isEmpty() && ticket.text.isEmpty());

    // In the file: id, version, deleted and the comments, nothing more.
    QDomDocument doc;
    QVERIFY(doc.setContent(fileBytes()));
    const QDomElement written = doc.documentElement().firstChildElement(QStringLiteral("blogticket"));
    QStringList tags;
    for (QDomElement e = written.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName();
    // This fixes the order as well: the ticket's own elements come before its comments. Date,
    // title, text and visibility are gone, yet the ticket stays in the file so that its deletion
    // keeps a version.
    QCOMPARE(tags, (QStringList{"id", "version", "deleted", "blogcomment", "blogcomment", "blogcomment"}));
    signIn();
    QVERIFY(blog()->tickets().first().deleted);
    QVERIFY(blog()->tickets().first().title.isEmpty());
    QCOMPARE(blog()->tickets().first().comments.size(), 3);

    // Deleting what is not there does nothing.
    QSignalSpy none(blog(), &KUserBlog::blogModification);
    blog()->deleteTicket(42, true);
    blog()->deleteComment(42);
    QCOMPARE(none.count(), 0);
    // Unlike a comment added to an unknown ticket, a deletion that finds nothing takes no version.
    QCOMPARE(blog()->blogVersion(), 8);
}

void tst_KUserBlog::escapingRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    // The "&amp;" is part of the text and must come back as those five characters, not as a single
    // ampersand.
    QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry &amp; co");
    QTest::newRow("markup") << QStringLiteral("<b>bold</b> a < b > c");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" and 'single'");
    // "]]>" ends a CDATA section, so a text containing it would break a file that relied on such
    // sections without further care.
    QTest::newRow("closing section") << QStringLiteral("]]> <![CDATA[x]]>");
    QTest::newRow("beyond Latin-1") << QStringLiteral("Émile's café — 日本 🎉");
    QTest::newRow("lines") << QStringLiteral("one\ntwo\tthree");
}

void tst_KUserBlog::escapingRoundTrips()
{
    QFETCH(QString, text);
    signIn();
    TBlogTicket t = ticketOf(text);
    // ticketOf() puts the text in a paragraph, so it is replaced by the bare value to allow an
    // exact comparison.
    t.text = text;
    add(t);
    add(commentOf(1, text, 2, text));
    // From here on the values come from the file and no longer from memory.
    signIn();
    QCOMPARE(blog()->tickets().size(), 1);
    const TBlogTicket read = blog()->tickets().first();
    QCOMPARE(read.title, text);
    QCOMPARE(read.text, text);
    QCOMPARE(read.comments.first().text, text);
    QCOMPARE(read.comments.first().authorName, text);
}

void tst_KUserBlog::highestIdSetsTheCounter()
{
    writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<blog><version>44</version>"
              "<blogticket><id>3</id><version>2</version><deleted>0</deleted>"
              "<creationdate>2026-01-02T03:04:05</creationdate><title>Old</title><text/><forall>1</forall>"
              "<blogcomment><id>40</id><version>44</version><deleted>0</deleted><authorid>2</authorid>"
              "<authorname>Bob</authorname><creationdate>2026-01-03T03:04:05</creationdate><text>Hi</text>"
              "</blogcomment></blogticket></blog>");
    signIn();
    QCOMPARE(blog()->blogVersion(), 44);
    // The highest id belongs to a comment, 40, while the ticket has 3. Looking at tickets alone
    // would lead to ids being given out twice.
    QCOMPARE(blog()->lastId(), 40);
    // The comment is a day younger than the ticket, so its date is the one reported.
    QCOMPARE(blog()->lastModification(), QDateTime(QDate(2026, 1, 3), QTime(3, 4, 5), Qt::LocalTime));
    add(ticketOf(QStringLiteral("New")));
    // Ids and versions go on separately: 40 leads to 41 and 44 to 45.
    QCOMPARE(blog()->tickets().first().id, 41);
    QCOMPARE(blog()->tickets().first().version, 45);
}

void tst_KUserBlog::modifyKeepsDateAndComments()
{
    signIn();
    add(ticketOf(QStringLiteral("Draft"), false, {5}));
    add(commentOf(1, QStringLiteral("first!")));
    const QDateTime created = blog()->tickets().first().creationDate;
    QSignalSpy changes(blog(), &KUserBlog::blogModification);
    TBlogTicket edit = blog()->tickets().first();
    edit.title = QStringLiteral("Final");
    edit.groups = {7};
    // An edit arrives without its comments here, and the stored ones must survive it.
    edit.comments.clear();
    blog()->setPendingOperation(ModifyTicket);
    blog()->executePendingOperation(edit);
    QCOMPARE(changes.count(), 1);
    const TBlogTicket after = blog()->tickets().first();
    QCOMPARE(after.title, QStringLiteral("Final"));
    QCOMPARE(after.groups, QList<qint32>{7});
    // The clock has moved on to minute 2 with the comment, so a date taken afresh during the edit
    // would differ from the ticket's minute 1.
    QCOMPARE(after.creationDate, created);
    // The ticket took version 1 and the comment 2, so the edit is 3.
    QCOMPARE(after.version, 3);
    QCOMPARE(after.comments.size(), 1);
    QCOMPARE(after.comments.first().text, QStringLiteral("first!"));
    // A modification is not a new post.
    QCOMPARE(blog()->lastPostTitle(), QStringLiteral("Draft"));

    // A ticket that is not there: a version is taken, nothing else changes.
    edit.id = 99;
    // ModifyTicket is still pending from the edit above, so it is not set again.
    blog()->executePendingOperation(edit);
    QCOMPARE(blog()->blogVersion(), 4);
    QCOMPARE(blog()->tickets().size(), 1);
    // The signal is sent for the version taken, although no ticket changed.
    QCOMPARE(changes.count(), 2);
}

void tst_KUserBlog::commentOperations()
{
    signIn();
    add(ticketOf(QStringLiteral("T")));
    add(commentOf(1, QStringLiteral("older")));
    add(commentOf(1, QStringLiteral("newer")));
    // Newest first.
    QCOMPARE(blog()->tickets().first().comments.first().text, QStringLiteral("newer"));
    // The newest comment is first, so last() is the older one.
    TBlogComment edit = blog()->tickets().first().comments.last();
    const QDateTime created = edit.creationDate;
    edit.text = QStringLiteral("older, edited");
    blog()->setPendingOperation(ModifyComment);
    blog()->executePendingOperation(edit);
    const TBlogComment *stored = nullptr;
    for (const TBlogComment &c : blog()->tickets().first().comments) {
        if (c.id == edit.id)
            stored = &c;
    }
    QVERIFY(stored);
    QCOMPARE(stored->text, QStringLiteral("older, edited"));
    QCOMPARE(stored->creationDate, created);
    // The three additions used versions 1 to 3, so the edit gets 4 and the deletion below 5.
    QCOMPARE(stored->version, 4);
    blog()->setPendingOperation(DeleteComment);
    blog()->executePendingOperation(edit.id);
    // Signing in again makes the remaining checks see what the file holds. A deleted comment comes
    // back with its id and version but without a date.
    signIn();
    int deleted = 0;
    for (const TBlogComment &c : blog()->tickets().first().comments) {
        if (c.deleted) {
            ++deleted;
            QCOMPARE(c.id, edit.id);
            QCOMPARE(c.version, 5);
            QVERIFY(!c.creationDate.isValid());
        }
    }
    QCOMPARE(deleted, 1);
}

void tst_KUserBlog::pendingOperationPicksTheForm_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("versionAfter");
    QTest::addColumn<int>("tickets");
    // A blog of one ticket (id 1) with one comment (id 2), version 2.
    QTest::newRow("add ticket with a ticket") << int(AddTicket) << "ticket" << 3 << 2;
    // When the value does not fit the operation nothing happens: the version stays at 2 and no
    // ticket is added.
    QTest::newRow("add ticket with a comment") << int(AddTicket) << "comment" << 2 << 1;
    QTest::newRow("add ticket with an id") << int(AddTicket) << "id" << 2 << 1;
    QTest::newRow("add comment with a comment") << int(AddComment) << "comment" << 3 << 1;
    QTest::newRow("add comment with a ticket") << int(AddComment) << "ticket" << 2 << 1;
    // The deletion takes two versions, 3 for the comment and 4 for the ticket. The count stays at
    // 1 because the deleted ticket is kept as a marker.
    QTest::newRow("delete ticket with an id") << int(DeleteTicket) << "id" << 4 << 1;
    QTest::newRow("delete comment with an id") << int(DeleteComment) << "id" << 3 << 1;
    QTest::newRow("delete ticket with a ticket") << int(DeleteTicket) << "ticket" << 2 << 1;
    QTest::newRow("none") << int(NoBlogOperation) << "ticket" << 2 << 1;
    // 7 is none of the operations and has to be passed over like NoBlogOperation.
    QTest::newRow("unknown") << 7 << "id" << 2 << 1;
}

void tst_KUserBlog::pendingOperationPicksTheForm()
{
    QFETCH(int, operation);
    QFETCH(QString, form);
    QFETCH(int, versionAfter);
    QFETCH(int, tickets);
    signIn();
    add(ticketOf(QStringLiteral("T")));
    add(commentOf(1, QStringLiteral("c")));
    blog()->setPendingOperation(EBlogOperation(operation));
    // In this blog the comment has id 2 and the ticket id 1, so the id has to match the kind of
    // thing being deleted.
    const qint32 id = operation == DeleteComment ? 2 : 1;
    // The argument's type picks the overload: ticket, comment or id. Each overload is tried with
    // operations it does not serve.
    if (form == QLatin1String("ticket"))
        blog()->executePendingOperation(ticketOf(QStringLiteral("U")));
    else if (form == QLatin1String("comment"))
        blog()->executePendingOperation(commentOf(1, QStringLiteral("d")));
    else
        blog()->executePendingOperation(id);
    QCOMPARE(blog()->blogVersion(), versionAfter);
    QCOMPARE(blog()->tickets().size(), tickets);
    // The operation stays set after it ran.
    QCOMPARE(int(blog()->pendingOperation()), operation);
}

// The file as the blog lays it down: written here from the layout, not by the code.
void tst_KUserBlog::fileBytesAsLaidDown()
{
    signIn();
    // Two groups and markup characters in the title, so that repeated elements and escaping both
    // appear in the expected bytes.
    TBlogTicket hidden = ticketOf(QStringLiteral("Family & <friends>"), false, {5, 7});
    hidden.text = QStringLiteral("Say \"hi\"");
    add(hidden);
    add(commentOf(1, QStringLiteral("a<b"), 2, QStringLiteral("Bob & co")));
    add(ticketOf(QStringLiteral("Gone")));
    // Ticket 3 is deleted with version 4, the last one taken, and this is also the version at the
    // top of the file.
    blog()->deleteTicket(3, true);
    // The deleted ticket still comes first, as the newer one. The dates are minutes 1 and 2 of the
    // test clock, and double quotes are escaped in element text too.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<blog>\n"
                                "  <version>4</version>\n"
                                "  <blogticket>\n"
                                "    <id>3</id>\n"
                                "    <version>4</version>\n"
                                "    <deleted>1</deleted>\n"
                                "  </blogticket>\n"
                                "  <blogticket>\n"
                                "    <id>1</id>\n"
                                "    <version>1</version>\n"
                                "    <deleted>0</deleted>\n"
                                "    <creationdate>2026-03-01T10:21:30</creationdate>\n"
                                "    <title>Family &amp; &lt;friends&gt;</title>\n"
                                "    <text>Say &quot;hi&quot;</text>\n"
                                "    <forall>0</forall>\n"
                                "    <group>5</group>\n"
                                "    <group>7</group>\n"
                                "    <blogcomment>\n"
                                "      <id>2</id>\n"
                                "      <version>2</version>\n"
                                "      <deleted>0</deleted>\n"
                                "      <authorid>2</authorid>\n"
                                "      <authorname>Bob &amp; co</authorname>\n"
                                "      <creationdate>2026-03-01T10:22:30</creationdate>\n"
                                "      <text>a&lt;b</text>\n"
                                "    </blogcomment>\n"
                                "  </blogticket>\n"
                                "</blog>\n";
    // Line by line, so that a difference shows where it is.
    QCOMPARE(QString::fromUtf8(fileBytes()).split(u'\n'), QString::fromUtf8(expected).split(u'\n'));
    // The comparison above works on decoded text. This one also catches differences in the bytes
    // that decoding might hide.
    QCOMPARE(fileBytes(), expected);
    // Only I may read it, in a folder only I may enter.
    const QFileDevice::Permissions rights(0x7077);
    // The mask covers owner, group and others. It leaves out Qt's separate bits for the current
    // user, which can be set beside the owner's and would spoil the comparison.
    QCOMPARE(QFile::permissions(filePath()) & rights, QFile::ReadOwner | QFile::WriteOwner);
    // A folder needs the execute right to be entered, so the owner has it here and not on the
    // file.
    QCOMPARE(QFile::permissions(mData->path() + QStringLiteral("/blogs")) & rights,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_KUserBlog::readingFillsGaps()
{
    // Missing elements read as 0 or empty, a version that is no number as 0, a comment
    // marked not found goes, unknown elements are passed over, and the newest ticket
    // comes first whatever the order in the file.
    writeFile("<blog><version>x</version>"
              "<blogticket><id>4</id><deleted>0</deleted><title>Older</title><forall>1</forall>"
              "<creationdate>2026-01-01T00:00:00</creationdate><unknown>1</unknown>"
              "<blogcomment><id>5</id><deleted>0</deleted><text>stays</text></blogcomment>"
              "<blogcomment><id>6</id><deleted>0</deleted><text>goes</text></blogcomment>"
              "<blogcommentnotfound><id>6</id></blogcommentnotfound><group>5</group></blogticket>"
              "<blogticket><id>9</id><version>3</version><title>Newer</title>"
              "<creationdate>2026-02-01T00:00:00</creationdate></blogticket></blog>");
    signIn();
    // The version is not made up from the parts: the newer ticket has 3, but the unreadable number
    // still counts as 0.
    QCOMPARE(blog()->blogVersion(), 0);
    QCOMPARE(blog()->tickets().size(), 2);
    const TBlogTicket newer = blog()->tickets().at(0);
    const TBlogTicket older = blog()->tickets().at(1);
    QCOMPARE(newer.id, 9);
    // Without a forall element a ticket is not for all, so a gap in the file hides a ticket and
    // does not publish it.
    QVERIFY(!newer.forall);
    QVERIFY(!newer.deleted);
    QCOMPARE(older.version, 0);
    // The group stands after the comments in this file, so reading must not depend on the order of
    // elements.
    QCOMPARE(older.groups, QList<qint32>{5});
    // Comment 6 is taken out by the not-found marker with the same id, which leaves comment 5.
    QCOMPARE(older.comments.size(), 1);
    QCOMPARE(older.comments.first().text, QStringLiteral("stays"));
    // The comment's element has no ticket id; it comes from the ticket around it.
    QCOMPARE(older.comments.first().ticketId, 4);
    QCOMPARE(blog()->lastPostTitle(), QStringLiteral("Newer"));
    QCOMPARE(blog()->lastId(), 9);
}

void tst_KUserBlog::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not XML") << QByteArray("this is no blog");
    QTest::newRow("cut short") << QByteArray("<blog><version>3</version><blogticket><id>1</id>");
    // Well-formed XML, but the root element is not a blog, so being able to parse a file is not
    // enough to accept it.
    QTest::newRow("other root") << QByteArray("<sharedfolder><version>3</version></sharedfolder>");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the data begins with a null byte, at which a plain C string
    // would end: three bytes and the six of "<blog>" make 9.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<blog>", 9);
}

void tst_KUserBlog::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, bytes);
    writeFile(bytes);
    signIn();
    // A file that cannot be read leaves an empty blog at version 0, and signing in goes on.
    QCOMPARE(blog()->blogVersion(), 0);
    QVERIFY(blog()->tickets().isEmpty());
    // Nothing is touched until the blog changes.
    QCOMPARE(fileBytes(), bytes);
    // The first change would overwrite the old content, so this is when it is put aside under the
    // added suffix.
    add(ticketOf(QStringLiteral("Fresh")));
    blog()->flushFile();
    QFile kept(filePath() + QStringLiteral(".unreadable"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QDomDocument doc;
    // The regular file is now a new, readable one, beside the kept bytes.
    QVERIFY(doc.setContent(fileBytes()));
    // Kept once: later writes leave it be.
    add(ticketOf(QStringLiteral("Again")));
    kept.seek(0);
    QCOMPARE(kept.readAll(), bytes);
}

void tst_KUserBlog::charactersXmlCannotHoldAreLeftOut()
{
    signIn();
    add(ticketOf(QStringLiteral("T")));
    // A contact's comment with control characters and a lone surrogate.
    add(commentOf(1, QStringLiteral("bell\x07 nul") + QChar(0) + QChar(0xD800) + QStringLiteral("end")));
    signIn();
    // A file spoiled by those characters would be unreadable and give version 0, so the 2 shows
    // that it was parsed.
    QCOMPARE(blog()->blogVersion(), 2);
    // Just the three characters themselves are missing. The space after the bell stays, and "nul"
    // and "end" close up.
    QCOMPARE(blog()->tickets().first().comments.first().text, QStringLiteral("bell nulend"));
}

void tst_KUserBlog::visibilityPredicates()
{
    signIn();
    // Bob is in groups 5 and 7, Carol in 5 alone, and Dan, below, in none.
    const QString bob = QStringLiteral("<accepteduser><id>2</id><name>Bob</name><group>5</group><group>7</group>"
                                       "</accepteduser>");
    const QString carol = QStringLiteral("<accepteduser><id>3</id><name>Carol</name><group>5</group></accepteduser>");
    const QString dan = QStringLiteral("<accepteduser><id>4</id><name>Dan</name></accepteduser>");
    // The contacts have to be in the network before userById() can find them.
    for (const QString &xml : {bob, carol, dan})
        mFix->network()->updateObjectFromXml(mFix->element(xml));
    KUserList *users = mFix->network()->users();
    KGroup *five = mFix->network()->groups()->groupById(5);
    const TBlogTicket forAll = ticketOf(QStringLiteral("all"));
    const TBlogTicket both = ticketOf(QStringLiteral("5 and 7"), false, {5, 7});
    const TBlogTicket seven = ticketOf(QStringLiteral("7"), false, {7});
    // Dan is in no group, and a ticket for all reaches him anyway.
    QVERIFY(KUserBlog::isVisibleTo(forAll, users->userById(4)));
    // One group in common is enough; Carol is not in 7.
    QVERIFY(KUserBlog::isVisibleTo(both, users->userById(3)));
    QVERIFY(!KUserBlog::isVisibleTo(seven, users->userById(3)));
    QVERIFY(!KUserBlog::isVisibleTo(both, users->userById(4)));
    // Bob sees "5 and 7" through 7 too; Carol only through 5.
    QVERIFY(!KUserBlog::isVisibleOnlyThrough(both, five, users->userById(2)));
    QVERIFY(KUserBlog::isVisibleOnlyThrough(both, five, users->userById(3)));
    // Carol cannot see this ticket at all, so it is not visible through group 5 either.
    QVERIFY(!KUserBlog::isVisibleOnlyThrough(seven, five, users->userById(3)));

    add(ticketOf(QStringLiteral("all")));
    TBlogTicket hidden = ticketOf(QStringLiteral("7 only"), false, {7});
    add(hidden);
    // The comment goes to ticket 2, the one hidden from Carol, and takes version 3.
    add(commentOf(2, QStringLiteral("on 7")));
    // Version 3: Carol sees only ticket 1 (version 1); Bob sees the comment of version 3.
    QVERIFY(blog()->hasNewContentFor(0, users->userById(3)));
    // The number is the version the contact already has. Versions 2 and 3 are newer than 1, but
    // both lie in a ticket Carol cannot see, so nothing is new for her.
    QVERIFY(!blog()->hasNewContentFor(1, users->userById(3)));
    QVERIFY(blog()->hasNewContentFor(2, users->userById(2)));
    // A contact who already has version 3 is up to date; content has to be newer than the number,
    // not equal to it.
    QVERIFY(!blog()->hasNewContentFor(3, users->userById(2)));
}

void tst_KUserBlog::emptyBlogSaysNoPosts()
{
    signIn();
    QCOMPARE(blog()->lastPostTitle(), KUserBlog::noPostsText());
    QVERIFY(!blog()->lastModification().isValid());
    // A ticket without a title says the same.
    add(ticketOf(QString()));
    // The blog does have a post here, so the phrase stands for the missing title and not for a
    // missing ticket.
    QCOMPARE(blog()->lastPostTitle(), KUserBlog::noPostsText());
}

void tst_KUserBlog::writesGatherAndNothingIsLost()
{
    signIn();
    // Set after signIn(), as the delay belongs to the blog object that was just made. Fifty
    // milliseconds keep the test short.
    blog()->setWriteDelay(50);
    add(ticketOf(QStringLiteral("T")));
    // The loop never returns to the event loop, so a delayed write has no chance to run between
    // the additions.
    for (int i = 0; i < 300; ++i)
        add(commentOf(1, QStringLiteral("c%1").arg(i)));
    // Nothing written while the window thread is busy, then once for all of them.
    QCOMPARE(blog()->fileWrites(), 0);
    // Lets events run until the write has happened or the time limit is reached.
    QVERIFY(TestWait::spin([&] { return blog()->fileWrites() == 1; }, TestWait::ceiling()));
    // Twice the write delay, so that a second write would have come by now.
    QTest::qWait(100);
    QCOMPARE(blog()->fileWrites(), 1);
    QDomDocument doc;
    QVERIFY(doc.setContent(fileBytes()));
    // One ticket and 300 comments give version 301, so the single write holds the last change and
    // not the first.
    QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("version")).text(), QStringLiteral("301"));
    // A change just before signing out is in the file at the next start.
    add(commentOf(1, QStringLiteral("last")));
    // No flush is asked for here: destroying the old fixture has to bring the waiting comment to
    // the disk.
    signIn();
    QCOMPARE(blog()->blogVersion(), 302);
    // 300 from the loop and the one added just before signing in again.
    QCOMPARE(blog()->tickets().first().comments.size(), 301);
    // So is one just before quitting: the flush quitting runs writes at once.
    add(commentOf(1, QStringLiteral("at quit")));
    blog()->flushFile();
    // Read directly and not through fileBytes(), which would flush once more and hide a flush that
    // had not written yet.
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("at quit"));
}

QTEST_MAIN(tst_KUserBlog)
#include "tst_kuserblog.moc"
