/*
 * Exercises the on-disk chat history through append, read, trim and isValid of KChatHistory, on a
 * fresh temporary file for each test run. The fill helpers write messages whose text is a running
 * number from 1, and numbersRead turns what comes back into those numbers, so a lost, repeated or
 * reordered record shows as a wrong list. Behind a 16-byte header each record is followed by its
 * own length in eight bytes, which is what lets a reader walk back from the end. One users fixture
 * serves all tests and must hold the sender and the recipient before a message is made.
 */
#include "chat/kchathistory.h"
#include "chat/kchatmessage.h"
#include "network/knetwork.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
// The two literals join before fromHex sees them, so the split in the middle of a byte does no
// harm. They give 32 hex digits, the 16 bytes that the size checks below add or subtract.
const QByteArray kHeader = QByteArray::fromHex("636800000"
                                               "00A0031002E0030002E0031");
} // namespace

// History files: the header, appends, backwards reads, the trim at close, and files
// damaged by other programs or by a kill.
class TestKChatHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void headerAndFirstRecord();
    void lastTwentyAndOlder_data();
    void lastTwentyAndOlder();
    void refusedRecordsCount();
    void trimKeepsTheNewestMegabyte();
    void appendsKeepTheFileBounded();
    void damaged_data();
    void damaged();
    void tornTailIsCutAtTheNextAppend();
    void timings();

private:
    // A message from seven to five with a text of this many characters.
    KChatMessage *message(int number, int size = 10) const;
    // Appends messages 1 to count through KChatHistory::append, so trimming at append applies
    // here.
    void fill(int count, int size = 10);
    // The same records written behind a header at once, as a file grown before appends
    // trimmed it.
    void fillWithoutTrim(int count, int size);
    // Returns the numbers in the order read gave them. A limit of 0 reads everything, and older
    // may be null when the caller doesn't need it.
    QList<int> numbersRead(int limit, bool *older) const;

    // Created once and kept for the whole run, since messages and reads use its network.
    std::unique_ptr<UsersFixture> mFix;
    // Owns the directory that mPath points into; replacing it deletes the previous test's files.
    std::unique_ptr<QTemporaryDir> mDir;
    QString mPath;
};

void TestKChatHistory::initTestCase()
{
    // Keeps standard paths away from the user's real data and settings while the tests run.
    QStandardPaths::setTestModeEnabled(true);
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    // message() looks up users 5 and 7 by id, so both must be in the user list before the first
    // test.
    mFix->network()->updateObjectFromXml(
        mFix->element(QStringLiteral("<accepteduser><id>5</id><name>five</name></accepteduser>")));
    mFix->network()->updateObjectFromXml(
        mFix->element(QStringLiteral("<accepteduser><id>7</id><name>seven</name></accepteduser>")));
}

void TestKChatHistory::init()
{
    // QtTest calls init before each test function and each data row, so every row starts with no
    // history file.
    mDir = std::make_unique<QTemporaryDir>();
    mPath = mDir->filePath(QStringLiteral("chathistory_public.dat"));
}

// The caller owns the returned message. The text carries the number that identifies the record,
// while the HTML is only padding that sets the record's size.
KChatMessage *TestKChatHistory::message(int number, int size) const
{
    KUserList *users = mFix->network()->users();
    auto *m = KChatMessage::createFromUser(users->userById(7), QString());
    m->setRecipients({users->userById(5)});
    m->setText(QString::number(number));
    m->setHtml(QString(size, QLatin1Char('h')));
    return m;
}

void TestKChatHistory::fill(int count, int size)
{
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<KChatMessage> m(message(i, size));
        // A failing QVERIFY returns from this helper alone; the calling test goes on and fails at
        // its own checks.
        QVERIFY(KChatHistory::append(mPath, *m));
    }
}

void TestKChatHistory::fillWithoutTrim(int count, int size)
{
    QFile file(mPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kHeader);
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<KChatMessage> m(message(i, size));
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        KChatMessage::writeMessageRecord(out, *m);
        // The size is taken before the eight length bytes are added to the same array, so the
        // stored length covers the record without them.
        out << quint64(record.size());
        file.write(record);
    }
}

QList<int> TestKChatHistory::numbersRead(int limit, bool *older) const
{
    QList<int> numbers;
    const QList<KChatMessage *> read = KChatHistory::read(mPath, limit, older, {}, mFix->network());
    for (KChatMessage *m : read) {
        numbers << m->text().toInt();
        delete m;
    }
    return numbers;
}

void TestKChatHistory::headerAndFirstRecord()
{
    fill(1, 3);
    QFile file(mPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.left(16).toHex(), kHeader.toHex());
    // The record's length follows it, and the walk back finds it.
    quint64 length = 0;
    QDataStream tail(bytes.right(8));
    tail >> length;
    // With a single record, what remains after the 16 header bytes and the 8 length bytes is the
    // record itself.
    QCOMPARE(qint64(length), bytes.size() - 16 - 8);
    QVERIFY(KChatHistory::isValid(mPath));
}

void TestKChatHistory::lastTwentyAndOlder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("older");
    // Of 25 records the newest 20 are 6 to 25, so 1 to 5 remain and older is true. In the next row
    // the limit takes in all 20, and nothing older is left.
    QTest::newRow("25 records") << 25 << 20 << 6 << true;
    QTest::newRow("20 records") << 20 << 20 << 1 << false;
    QTest::newRow("all of 25") << 25 << 0 << 1 << false;
    QTest::newRow("one") << 1 << 20 << 1 << false;
}

void TestKChatHistory::lastTwentyAndOlder()
{
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(int, first);
    QFETCH(bool, older);
    fill(count);
    // Starts as the opposite of the expected value, so a read that leaves the flag untouched
    // fails.
    bool more = !older;
    const QList<int> numbers = numbersRead(limit, &more);
    QList<int> expected;
    for (int i = first; i <= count; ++i)
        expected << i;
    QCOMPARE(numbers, expected);
    QCOMPARE(more, older);
}

void TestKChatHistory::refusedRecordsCount()
{
    fill(25);
    bool older = false;
    // Odd numbers refused: the twenty newest records give ten messages.
    const QList<KChatMessage *> read = KChatHistory::read(
        mPath, 20, &older, [](const KChatMessage &m) { return m.text().toInt() % 2 == 0; }, mFix->network());
    // The limit counts records before the filter: 6 to 25 are examined and the even ones, 6 to 24,
    // pass. A read that went on until it had twenty messages would reach back to 2 and give 12.
    QCOMPARE(read.size(), 10);
    QCOMPARE(read.first()->text(), QStringLiteral("6"));
    QVERIFY(older);
    qDeleteAll(read);
}

void TestKChatHistory::trimKeepsTheNewestMegabyte()
{
    // Records of about 1 KiB each: 1.5 MiB.
    fillWithoutTrim(1500, 500);
    const qint64 before = QFileInfo(mPath).size();
    QVERIFY(before > KChatHistory::SizeLimit * 3 / 2);
    KChatHistory::trim(mPath);
    const qint64 after = QFileInfo(mPath).size();
    QVERIFY(after <= KChatHistory::SizeLimit + 16);
    // A record is smaller than 1100 bytes, so this lower bound shows that trim drops no more whole
    // records than it has to.
    QVERIFY(after > KChatHistory::SizeLimit + 16 - 1100);
    bool older = true;
    const QList<int> numbers = numbersRead(0, &older);
    QVERIFY(!numbers.isEmpty());
    QCOMPARE(numbers.last(), 1500);
    // Holds only when the numbers run without gaps, so the cut took records from the old end
    // alone.
    QCOMPARE(numbers.size(), numbers.last() - numbers.first() + 1);
    QVERIFY(!older);

    // A file of exactly 1 MiB is left alone.
    QFile file(mPath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // This may cut or pad the last record, which doesn't matter: the check below is about size and
    // unchanged bytes, not about readable records.
    QVERIFY(file.resize(KChatHistory::SizeLimit));
    file.close();
    const QByteArray exact = [&] {
        QFile f(mPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    KChatHistory::trim(mPath);
    QCOMPARE(QFileInfo(mPath).size(), KChatHistory::SizeLimit);
    QFile f(mPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), exact);
}

void TestKChatHistory::appendsKeepTheFileBounded()
{
    // 3 MiB of records of about 1 KiB, appended one by one as a contact's texts are.
    const int count = 3000;
    qint64 largest = 0;
    int trims = 0;
    qint64 previous = 0;
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<KChatMessage> m(message(i, 500));
        QVERIFY(KChatHistory::append(mPath, *m));
        const qint64 size = QFileInfo(mPath).size();
        largest = qMax(largest, size);
        // A file that shrank across an append was trimmed by it.
        if (size < previous)
            ++trims;
        previous = size;
    }
    QVERIFY2(largest <= KChatHistory::SizeLimit + KChatHistory::TrimMargin, QByteArray::number(largest).constData());
    // Trimmed now and then, not at every append.
    QVERIFY(trims >= 2);
    // Printing the count on failure tells a margin that is too small from one trim per append.
    QVERIFY2(trims <= 10, QByteArray::number(trims).constData());
    // The newest records are kept, whole and in order.
    const QList<int> numbers = numbersRead(0, nullptr);
    QVERIFY(numbers.size() > 900);
    QCOMPARE(numbers.last(), count);
    QCOMPARE(numbers.size(), numbers.last() - numbers.first() + 1);
}

void TestKChatHistory::damaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QList<int>>("readable");
    QTest::addColumn<bool>("keptAside");
    // The columns are the kind of damage, the numbers still readable, and whether the next append
    // moves the file to a .old name instead of adding to it.
    QTest::newRow("bad magic") << "magic" << QList<int>() << true;
    QTest::newRow("newer version") << "version" << QList<int>() << true;
    QTest::newRow("torn tail") << "torn" << QList<int>{1, 2, 3} << false;
    QTest::newRow("length pointing at itself") << "self" << QList<int>{1, 2, 3} << false;
    QTest::newRow("string of 2^31 bytes") << "huge" << QList<int>{1, 2, 3} << false;
    QTest::newRow("header only") << "header" << QList<int>() << false;
}

void TestKChatHistory::damaged()
{
    QFETCH(QString, damage);
    QFETCH(QList<int>, readable);
    QFETCH(bool, keptAside);
    fill(3);
    QFile file(mPath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (damage == QLatin1String("magic")) {
        bytes[0] = 'x';
    } else if (damage == QLatin1String("version")) {
        // Byte 15 ends the header and holds the last digit of the version, so this turns 1 into 2
        // and leaves the rest intact.
        bytes[15] = '2';
    } else if (damage == QLatin1String("torn")) {
        std::unique_ptr<KChatMessage> m(message(4));
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        KChatMessage::writeMessageRecord(out, *m);
        // Half a record with no length after it, as when writing stops midway.
        bytes += record.left(record.size() / 2);
    } else if (damage == QLatin1String("self")) {
        QByteArray junk(20, '\0');
        // The last eight bytes read as a length of 8, which covers only zeros from the junk, so no
        // real message lies there and the reader has to find record 3 further back.
        bytes += junk + QByteArray::fromHex("0000000000000008");
    } else if (damage == QLatin1String("huge")) {
        // A fourth record whose sender name claims 2^31 bytes, with a length that fits.
        const QByteArray record = QByteArray::fromHex("000000000000258C0600A8888802"
                                                      "00000007"
                                                      "80000000")
            + QByteArray(10, 'x');
        QByteArray length(8, '\0');
        // The record is 14 + 4 + 4 + 10 = 32 bytes, so the lowest byte of the big-endian length is
        // enough. The outer length is right and only the string inside lies about its size.
        length[7] = char(record.size());
        bytes += record + length;
    } else if (damage == QLatin1String("header")) {
        bytes = bytes.left(16);
    }
    // Emptying the file first matters for the header row, where the new content is shorter than
    // the old.
    file.resize(0);
    file.write(bytes);
    // Closing flushes the buffered bytes; KChatHistory opens the path by itself and would
    // otherwise miss them.
    file.close();

    bool older = true;
    QCOMPARE(numbersRead(20, &older), readable);
    QCOMPARE(KChatHistory::isValid(mPath), !keptAside);
    // The next append keeps what could be read, or keeps the other file aside.
    std::unique_ptr<KChatMessage> next(message(9));
    QVERIFY(KChatHistory::append(mPath, *next));
    QCOMPARE(QFile::exists(mPath + QStringLiteral(".old")), keptAside);
    QList<int> after = readable;
    after << 9;
    // For a file kept aside readable is empty, so the new file must hold 9 alone; otherwise 9
    // follows 1, 2, 3 directly, with the damage gone from between them.
    QCOMPARE(numbersRead(0, nullptr), after);
    KChatHistory::trim(mPath, 10);
}

void TestKChatHistory::tornTailIsCutAtTheNextAppend()
{
    fill(2);
    QFile file(mPath);
    QVERIFY(file.open(QIODevice::Append));
    // Seven bytes are one fewer than a length field, so the tail can't even hold a whole length.
    file.write(QByteArray(7, '\x11'));
    file.close();
    std::unique_ptr<KChatMessage> m(message(3));
    // Were the torn bytes left in place, the walk back from record 3 would land in them and not
    // reach 1 and 2.
    QVERIFY(KChatHistory::append(mPath, *m));
    QCOMPARE(numbersRead(0, nullptr), (QList<int>{1, 2, 3}));
}

void TestKChatHistory::timings()
{
    // A history with the toolkit's HTML (about 1.2 KB a record), and the reads the chat
    // page makes: the last twenty, and everything of a trimmed file.
    const int records = qEnvironmentVariableIntValue("TL_CHAT_HISTORY_RECORDS") > 0
        ? qEnvironmentVariableIntValue("TL_CHAT_HISTORY_RECORDS")
        : 5000;
    {
        // The inner scope closes the file before the first timed read.
        QFile file(mPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHeader);
        std::unique_ptr<KChatMessage> m(message(0, 560));
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        KChatMessage::writeMessageRecord(out, *m);
        QByteArray length;
        QDataStream l(&length, QIODevice::WriteOnly);
        l << quint64(record.size());
        // One record is built and repeated, which keeps the setup quick for large counts. Records
        // are written in whole thousands, so 5000 gives five chunks.
        const QByteArray one = record + length;
        QByteArray chunk;
        for (int i = 0; i < 1000; ++i)
            chunk += one;
        for (int i = 0; i < records / 1000; ++i)
            file.write(chunk);
    }
    QElapsedTimer timer;
    timer.start();
    bool older = false;
    // The time includes deleting the messages, unlike the full read further down.
    qDeleteAll(KChatHistory::read(mPath, 20, &older, {}, mFix->network()));
    const qint64 lastTwentyUs = timer.nsecsElapsed() / 1000;
    QVERIFY(older);
    timer.restart();
    // Has to come before the full read, which is meant to measure a file already cut to the limit.
    KChatHistory::trim(mPath);
    const qint64 trimMs = timer.elapsed();
    timer.restart();
    const QList<KChatMessage *> all = KChatHistory::read(mPath, 0, nullptr, {}, mFix->network());
    const qint64 allMs = timer.elapsed();
    qInfo("history of %d records: last 20 in %lld us, trim in %lld ms, all %lld records of 1 MiB in %lld ms", records,
          lastTwentyUs, trimMs, qlonglong(all.size()), allMs);
    // At about 1.2 KB a record, 1 MiB holds somewhat more than 800. The times are reported and not
    // checked, so a slow machine doesn't fail the test.
    QVERIFY(all.size() > 800);
    qDeleteAll(all);
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_MAIN(TestKChatHistory)
#include "tst_kchathistory.moc"
