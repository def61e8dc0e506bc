/*
 * Checks how a shared folder's index is kept on disk: its bytes, its place, the way a scan
 * replaces it, and the removal of index folders. One hand-made index and its expected bytes are
 * shared by the writing, reading and batch tests, so a change to one needs the same change to the
 * other. The form is checked in memory first and then through files, the batch is fed as a scan
 * would feed it, and sweeping and removal are judged by what is left on the disk. Each test that
 * touches files makes its own temporary directory.
 */
#include "shares/ksharedfolderme.h"
#include "shares/ksharedindex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <utility>

namespace {
// The time spec is given outright, so the expected days and milliseconds do not depend on the time
// zone of the machine.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Five entries, given in no particular order: a character outside the basic plane, an
// accented one, one name as file and directory, and a capital that sorts before "a".
TSharedIndex sample()
{
    TSharedIndex index;
    // 03:04:05.006 is 11045006 ms into the day, 00a8888e in kGolden; a form that kept whole
    // seconds would lose the 6.
    index.insert({QStringLiteral("a"), false}, {false, utc(2020, 1, 2, 3, 4, 5, 6)});
    index.insert({QStringLiteral("B"), false}, {false, utc(2026, 12, 15)});
    // One character but two UTF-16 units, so its name length is written as 4: the length counts
    // bytes, not characters.
    index.insert({QString::fromUtf8("\xF0\x9D\x84\x9E"), false}, {false, utc(2026, 12, 15)});
    // The last millisecond of a day, 86399999 or 05265bff, is the greatest time of day there is.
    index.insert({QStringLiteral("a"), true}, {false, utc(1999, 12, 31, 23, 59, 59, 999)});
    index.insert({QString::fromUtf8("\xC3\xA9"), true}, {false, utc(2026, 12, 15)});
    return index;
}

// The same entries as the file holds them: count, then in descending key order name
// length, UTF-16 big-endian name, is-directory, seen, Julian day, milliseconds, spec 2.
const QByteArray kGolden = QByteArray::fromHex("00000005 "
                                               "00000004 d834dd1e 00 00 00258ece 00000000 02 "
                                               "00000002 00e9     01 00 00258ece 00000000 02 "
                                               "00000002 0061     01 00 00256858 05265bff 02 "
                                               "00000002 0061     00 00 002584e3 00a8888e 02 "
                                               "00000002 0042     00 00 00258ece 00000000 02");

// Makes the folders on the path too. QVERIFY leaves by a plain return when it fails, so the
// function has to return void. With no data given the file holds one byte, enough where only its
// presence counts.
void makeFile(const QString &path, const QByteArray &data = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}
} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name without the ending then runs once for each row.
class tst_KSharedIndex : public QObject
{
    Q_OBJECT
private slots:
    void writesTheOlderClientsForm();
    void readsItBack();
    void datesAreTheirDayAndTimeInUtc_data();
    void datesAreTheirDayAndTimeInUtc();
    void batchReplacesEachFileWhole();
    void batchNotCommittedReplacesNothing();
    void batchOfAFirstScanWritesEveryDirectory();
    void damagedFileCountsAsEmpty_data();
    void damagedFileCountsAsEmpty();
    void filePathIsNamedAfterItsFolder_data();
    void filePathIsNamedAfterItsFolder();
    void sweepKeepsOnlyWhatWasSeen();
    void removeIndexFolderStaysInsideTheIndex_data();
    void removeIndexFolderStaysInsideTheIndex();
    void removeIndexFolderFollowsNoLink();
};

void tst_KSharedIndex::writesTheOlderClientsForm()
{
    QCOMPARE(KSharedIndex::toBytes(sample()).toHex(), kGolden.toHex());

    // Written where the folder's index belongs, its folder made on the way.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/sharedfolders/dbs/Music/Rock";
    QVERIFY(KSharedIndex::write(folder, sample()));
    QFile file(folder + "/Rock.dat");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), kGolden.toHex());

    // A date in local time is kept as the same instant in UTC.
    TSharedIndex local;
    // Where the local zone is UTC this changes nothing; elsewhere the local day or time differs,
    // and a missing conversion would show.
    local.insert({QStringLiteral("x"), false}, {false, utc(2020, 1, 2, 3, 4, 5, 6).toLocalTime()});
    // Skips the count (4), the name length (4), the two bytes of "x" and the two flags, 12 bytes
    // in all. What is left is the date: 002584e3 is Julian day 2458851, 2020-01-02, then the
    // milliseconds and the spec byte.
    QCOMPARE(KSharedIndex::toBytes(local).mid(4 + 4 + 2 + 2).toHex(), QByteArray("002584e300a8888e02"));
}

void tst_KSharedIndex::readsItBack()
{
    TSharedIndex read;
    // The result says whether the bytes were whole; damagedFileCountsAsEmpty checks the other
    // answer.
    QVERIFY(KSharedIndex::fromBytes(kGolden, &read));
    const TSharedIndex expected = sample();
    QCOMPARE(read.keys().size(), expected.size());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVERIFY2(read.contains(it.key()), qPrintable(it.key().name));
        // QDateTime compares instants, so equal values do not prove the spec; the next check asks
        // for UTC on its own.
        QCOMPARE(read.value(it.key()).firstSeen, it.value().firstSeen);
        QCOMPARE(read.value(it.key()).firstSeen.timeSpec(), Qt::UTC);
        // The form has a byte for this mark, 00 in each golden entry, and it must come back clear,
        // ready for the next scan to set.
        QVERIFY(!read.value(it.key()).seen);
    }

    QTemporaryDir dir;
    const QString folder = dir.path() + "/sharedfolders/dbs/Music";
    makeFile(folder + "/Music.dat", kGolden);
    QCOMPARE(KSharedIndex::read(folder).size(), 5);
    // No file: nothing known yet.
    QVERIFY(KSharedIndex::read(dir.path() + "/sharedfolders/dbs/Other").isEmpty());
}

void tst_KSharedIndex::datesAreTheirDayAndTimeInUtc_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("epoch") << utc(1970, 1, 1);
    // This is -1 ms from the epoch. Plain integer division by the length of a day would give day 0
    // and a negative time, so the day has to be rounded down: 1969-12-31 with 86399999 ms.
    QTest::newRow("last millisecond before the epoch") << utc(1969, 12, 31, 23, 59, 59, 999);
    QTest::newRow("long before the epoch") << utc(1601, 1, 1, 12, 0, 0, 1);
    QTest::newRow("leap day") << utc(2024, 2, 29, 23, 59, 59, 999);
    // In a zone an hour or more west of UTC this reads 30 June, while the day to be written is 1
    // July.
    QTest::newRow("local time") << utc(2026, 7, 1, 0, 30).toLocalTime();
    // 01:00 at three hours ahead of UTC is 22:00 on 31 December 2025, so day 2461041 and 79200000
    // ms must be written, not the day and hour given here.
    QTest::newRow("offset from UTC") << QDateTime(QDate(2026, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, 3 * 3600);
}

// The day and the time of day written are those of the instant in UTC, as the older
// clients' stream gave them.
void tst_KSharedIndex::datesAreTheirDayAndTimeInUtc()
{
    QFETCH(QDateTime, date);
    TSharedIndex index;
    index.insert({QStringLiteral("x"), false}, {false, date});
    const QDateTime inUtc = date.toUTC();
    // Four bytes of Julian day, four of milliseconds and the spec byte, which is 2 whatever spec
    // the row's date has.
    QByteArray expected(9, Qt::Uninitialized);
    qToBigEndian(quint32(inUtc.date().toJulianDay()), expected.data());
    qToBigEndian(quint32(inUtc.time().msecsSinceStartOfDay()), expected.data() + 4);
    expected[8] = 2;
    QCOMPARE(KSharedIndex::toBytes(index).mid(4 + 4 + 2 + 2).toHex(), expected.toHex());
    TSharedIndex read;
    QVERIFY(KSharedIndex::fromBytes(KSharedIndex::toBytes(index), &read));
    // Equal as instants: what comes back is in UTC even where the row gave a local time or an
    // offset.
    QCOMPARE(read.first().firstSeen, date);
}

// add() only takes an index in; the final files change at commit(). A part is the final name with
// ".part" after it, and no part file may be left once the commit is done.
void tst_KSharedIndex::batchReplacesEachFileWhole()
{
    QTemporaryDir dir;
    const QString music = dir.path() + "/sharedfolders/dbs/Music";
    const QString rock = music + "/Rock";
    const QString jazz = music + "/Jazz";
    // An old file to replace, a part left by a scan that did not end, and a directory
    // named like Jazz's part (its index folder stands where the part would go).
    makeFile(music + "/Music.dat", "old");
    makeFile(rock + "/Rock.dat.part", "stale");
    // A directory cannot be opened as a file, so Jazz.dat has to be written without its usual
    // part, and the directory must stay as it is.
    QVERIFY(QDir().mkpath(jazz + "/Jazz.dat.part"));

    KSharedIndexBatch batch;
    TSharedIndex one;
    one.insert({QStringLiteral("x"), false}, {true, utc(2026, 1, 1)});
    batch.add(music, sample());
    batch.add(rock, one);
    batch.add(jazz, sample());
    // Nothing is written before the commit.
    QVERIFY(!QFile::exists(rock + "/Rock.dat"));
    QVERIFY(batch.commit());

    const QList<QPair<QString, QByteArray>> expected{{music + "/Music.dat", KSharedIndex::toBytes(sample())},
                                                     {rock + "/Rock.dat", KSharedIndex::toBytes(one)},
                                                     {jazz + "/Jazz.dat", KSharedIndex::toBytes(sample())}};
    for (const auto &[file, bytes] : expected) {
        QFile read(file);
        QVERIFY2(read.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(read.readAll().toHex(), bytes.toHex());
    }
    // Ties the expected bytes above to the fixed ones: toBytes would agree with itself even if the
    // form had changed.
    QCOMPARE(KSharedIndex::toBytes(sample()).toHex(), kGolden.toHex());
    QVERIFY(!QFile::exists(rock + "/Rock.dat.part"));
    QVERIFY(!QFile::exists(music + "/Music.dat.part"));
    QVERIFY(QFileInfo(jazz + "/Jazz.dat.part").isDir());

    // Committed, the batch is empty: a second commit writes nothing.
    QVERIFY(QFile::remove(rock + "/Rock.dat"));
    // An empty batch still commits with success. Rock.dat was removed just before, so a second
    // write would show by bringing it back.
    QVERIFY(batch.commit());
    QVERIFY(!QFile::exists(rock + "/Rock.dat"));
}

// A scan that ends without its commit leaves the old files as they were, and no part.
void tst_KSharedIndex::batchNotCommittedReplacesNothing()
{
    QTemporaryDir dir;
    const QString music = dir.path() + "/sharedfolders/dbs/Music";
    const QString rock = music + "/Rock";
    makeFile(music + "/Music.dat", "old");
    {
        // The scope ends the batch's life without a commit, so its destructor has to clear away
        // any part it has written.
        KSharedIndexBatch batch;
        batch.add(music, sample());
        batch.add(rock, sample());
        // Three bytes are still "old": adding has not touched the final file.
        QCOMPARE(QFile(music + "/Music.dat").size(), 3);
    }
    QFile old(music + "/Music.dat");
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QVERIFY(!QFile::exists(music + "/Music.dat.part"));
    QVERIFY(!QFile::exists(rock + "/Rock.dat.part"));
    QVERIFY(!QFile::exists(rock + "/Rock.dat"));
}

// A first scan hands the batch many directories, deepest first and faster than the disk
// takes them, each list as met: unsorted, a name read twice, entries marked seen. Every
// file comes out whole and in the older clients' form.
void tst_KSharedIndex::batchOfAFirstScanWritesEveryDirectory()
{
    QTemporaryDir dir;
    const QString music = dir.path() + "/sharedfolders/dbs/Music";
    // Turns sample() into what a scan might hand over. The five entries start from the third, and
    // the first of the new order is repeated at the end, making six. The file must still equal
    // kGolden, so the batch has to sort them, drop the repeat and clear the marks.
    auto met = [] {
        TSharedIndexList entries;
        const TSharedIndex index = sample();
        for (auto it = index.cbegin(); it != index.cend(); ++it)
            entries.emplace_back(it.key(), TSharedIndexEntry{true, it.value().firstSeen});
        std::rotate(entries.begin(), entries.begin() + 2, entries.end());
        entries.push_back(entries.front());
        return entries;
    };
    // Two files for each directory and one for Music make 6 * MaxWaiting + 1 files in one batch,
    // well past MaxWaiting whatever its value.
    const int directories = int(KSharedIndexBatch::MaxWaiting) * 3;
    QStringList folders;
    {
        KSharedIndexBatch batch;
        for (int d = 0; d < directories; ++d) {
            // The directory's own index folder is made with its child's, so its file is
            // written the way of a file beside others.
            const QString parent = music + "/d" + QString::number(d);
            folders << parent + "/s" << parent;
            batch.addNew(parent + "/s", met());
            // Odd directories go through addNew and even ones through add, so both ways in are
            // mixed in one batch and must give the same bytes.
            if (d % 2)
                batch.addNew(parent, met());
            else
                batch.add(parent, met());
        }
        batch.addNew(music, met());
        folders << music;
        QVERIFY(batch.commit());
    }
    // Read once the batch is gone, so anything its destructor still did to the files would show
    // here too.
    for (const QString &folder : std::as_const(folders)) {
        QFile read(KSharedIndex::filePath(folder));
        QVERIFY2(read.open(QIODevice::ReadOnly), qPrintable(read.fileName()));
        QCOMPARE(read.readAll().toHex(), kGolden.toHex());
        QVERIFY(!QFile::exists(read.fileName() + ".part"));
    }
}

void tst_KSharedIndex::damagedFileCountsAsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The 17 bytes of the file "a" in kGolden, sound in themselves; the rows below spoil them or
    // the count in front.
    const QByteArray entry = QByteArray::fromHex("00000002 0061 00 00 002584e3 00a8888e 02");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("count cut short") << QByteArray::fromHex("0000");
    QTest::newRow("fewer entries than counted") << QByteArray::fromHex("00000002") + entry;
    QTest::newRow("name cut short") << QByteArray::fromHex("00000001 00000004 0061");
    QTest::newRow("spec byte missing") << QByteArray::fromHex("00000001") + entry.chopped(1);
    // mid(6) drops the entry's own length and name, 4 + 2 bytes, and keeps its flags and date. The
    // length of 3 is then the only thing wrong, as UTF-16 takes two bytes a unit.
    QTest::newRow("odd name length") << QByteArray::fromHex("00000001 00000003 006100") + entry.mid(6);
    // The length must be held against the bytes left before room is made for the name: 7fffffff
    // asks for 2147483647 bytes and two are there.
    QTest::newRow("name longer than the file") << QByteArray::fromHex("00000001 7fffffff 0061");
    // 4294967295 entries are promised and one is there. Room must not be reserved by this count,
    // nor may it be read as -1 and pass for an empty index.
    QTest::newRow("huge count") << QByteArray::fromHex("ffffffff") + entry;
}

void tst_KSharedIndex::damagedFileCountsAsEmpty()
{
    QFETCH(QByteArray, bytes);
    TSharedIndex index;
    // Put in beforehand because a failed reading has to empty the index, not leave it as it was.
    index.insert({QStringLiteral("stale"), false}, {});
    QVERIFY(!KSharedIndex::fromBytes(bytes, &index));
    // Not one entry of a damaged file is trusted.
    QVERIFY(index.isEmpty());

    QTemporaryDir dir;
    // read() returns only an index, so a damaged file looks the same as no file at all.
    makeFile(dir.path() + "/dbs/F/F.dat", bytes);
    QVERIFY(KSharedIndex::read(dir.path() + "/dbs/F").isEmpty());
}

void tst_KSharedIndex::filePathIsNamedAfterItsFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("shared folder") << "/d/sharedfolders/dbs/Music"
                                   << "/d/sharedfolders/dbs/Music/Music.dat";
    QTest::newRow("subdirectory") << "/d/sharedfolders/dbs/Music/Rock"
                                  << "/d/sharedfolders/dbs/Music/Rock/Rock.dat";
    // The file is named after the last part of the path, which would be empty if the slash were
    // kept, giving ".dat".
    QTest::newRow("trailing separator") << "/d/sharedfolders/dbs/Music/"
                                        << "/d/sharedfolders/dbs/Music/Music.dat";
    // The extension is added to the whole name; cutting at the dot first would give My.dat.
    QTest::newRow("name with a dot") << "/d/sharedfolders/dbs/My.Docs"
                                     << "/d/sharedfolders/dbs/My.Docs/My.Docs.dat";
}

void tst_KSharedIndex::filePathIsNamedAfterItsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QCOMPARE(KSharedIndex::filePath(folder), file);
}

void tst_KSharedIndex::sweepKeepsOnlyWhatWasSeen()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/sharedfolders/dbs/Music";
    // Gone has another index folder below it, so its removal has to go down the tree.
    makeFile(folder + "/Gone/Gone.dat");
    makeFile(folder + "/Gone/Deeper/Deeper.dat");
    makeFile(folder + "/Kept/Kept.dat");
    // A file of the same name as a vanished directory keeps nothing of the directory's.
    makeFile(folder + "/Twin/Twin.dat");

    TSharedIndex index;
    const QDateTime when = utc(2021, 5, 6);
    index.insert({QStringLiteral("Gone"), true}, {false, when});
    index.insert({QStringLiteral("Kept"), true}, {true, when});
    index.insert({QStringLiteral("song.mp3"), false}, {true, when});
    index.insert({QStringLiteral("old.mp3"), false}, {false, when});
    // One name under two keys: the file was met by the scan, the directory was not.
    index.insert({QStringLiteral("Twin"), false}, {true, when});
    index.insert({QStringLiteral("Twin"), true}, {false, when});

    // The result says whether an entry was dropped. Three of six go here: Gone, old.mp3 and the
    // directory Twin. An index folder is removed with its directory's entry.
    QVERIFY(KSharedFolderMe::sweepIndex(folder, index));
    QCOMPARE(index.size(), 3);
    QVERIFY(index.contains({QStringLiteral("Kept"), true}));
    QVERIFY(index.contains({QStringLiteral("song.mp3"), false}));
    QVERIFY(index.contains({QStringLiteral("Twin"), false}));
    for (const TSharedIndexEntry &entry : std::as_const(index)) {
        QVERIFY(!entry.seen);
        QCOMPARE(entry.firstSeen, when);
    }
    QVERIFY(!QFileInfo::exists(folder + "/Gone"));
    QVERIFY(!QFileInfo::exists(folder + "/Twin"));
    QVERIFY(QFileInfo::exists(folder + "/Kept/Kept.dat"));

    // Everything seen: nothing dropped, and the next scan starts with clear marks.
    for (TSharedIndexEntry &entry : index)
        entry.seen = true;
    // False although the marks are cleared again: the result speaks of dropped entries, not of
    // marks.
    QVERIFY(!KSharedFolderMe::sweepIndex(folder, index));
    QCOMPARE(index.size(), 3);
}

void tst_KSharedIndex::removeIndexFolderStaysInsideTheIndex_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    const QStringList all{"sharedfolders/Music.xml",
                          "sharedfolders/dbs/Music/Music.dat",
                          "sharedfolders/dbs/Music/Rock/Rock.dat",
                          "sharedfolders/dbs/Music/.hidden/.hidden.dat",
                          "sharedfolders/dbs/Other/Other.dat",
                          "outside.txt"};
    // Works out the survivors from the whole list, so a row cannot forget to check a file.
    auto without = [&](const QStringList &gone) {
        QStringList kept = all;
        for (const QString &g : gone)
            kept.removeAll(g);
        return kept;
    };
    const QStringList music{"sharedfolders/dbs/Music/Music.dat", "sharedfolders/dbs/Music/Rock/Rock.dat",
                            "sharedfolders/dbs/Music/.hidden/.hidden.dat"};
    // A plain QDir listing leaves out names starting with a dot, and a folder that still holds one
    // cannot be removed, so hidden entries must be asked for.
    QTest::newRow("a shared folder's index, hidden entries too")
        << "sharedfolders/dbs/Music" << music << without(music);
    QTest::newRow("a subdirectory's") << "sharedfolders/dbs/Music/Rock"
                                      << QStringList{"sharedfolders/dbs/Music/Rock/Rock.dat"}
                                      << without({"sharedfolders/dbs/Music/Rock/Rock.dat"});
    QTest::newRow("a folder named ..") << "sharedfolders/dbs/.." << QStringList() << all;
    // Three steps up from Music is the temporary directory itself, so the resolved path has to be
    // judged, not how the text begins.
    QTest::newRow("climbing out") << "sharedfolders/dbs/Music/../../.." << QStringList() << all;
    // dbs and sharedfolders hold the data of other folders too, so only what lies below dbs may
    // go.
    QTest::newRow("the index root itself") << "sharedfolders/dbs" << QStringList() << all;
    QTest::newRow("the definitions folder") << "sharedfolders" << QStringList() << all;
    QTest::newRow("a folder of no index") << "." << QStringList() << all;
    QTest::newRow("missing folder") << "sharedfolders/dbs/Absent" << QStringList() << all;
}

void tst_KSharedIndex::removeIndexFolderStaysInsideTheIndex()
{
    QFETCH(QString, target);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    for (const QString &f : gone + kept)
        makeFile(dir.path() + "/" + f);
    KSharedFolderMe::removeIndexFolder(dir.path() + "/" + target);
    for (const QString &f : gone)
        QVERIFY2(!QFileInfo::exists(dir.path() + "/" + f), qPrintable(f));
    for (const QString &f : kept)
        QVERIFY2(QFileInfo::exists(dir.path() + "/" + f), qPrintable(f));
    // Where files went, their folder must be gone as well. Rows that remove nothing say nothing of
    // the target, which may be missing from the start, like Absent.
    if (!gone.isEmpty())
        QVERIFY(!QFileInfo::exists(dir.path() + "/" + target));
}

void tst_KSharedIndex::removeIndexFolderFollowsNoLink()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    makeFile(outside.path() + "/precious/keep.txt");
    const QString dbs = dir.path() + "/sharedfolders/dbs";
    makeFile(dbs + "/Music/Music.dat");
    QVERIFY(QFile::link(outside.path() + "/precious", dbs + "/Music/Linked"));
    QVERIFY(QFile::link(outside.path(), dbs + "/Through"));

    // A link inside the folder goes, what it points to stays.
    KSharedFolderMe::removeIndexFolder(dbs + "/Music");
    QVERIFY(!QFileInfo::exists(dbs + "/Music"));
    QVERIFY(QFileInfo::exists(outside.path() + "/precious/keep.txt"));

    // A path through a link leads out of the index: nothing there is touched.
    KSharedFolderMe::removeIndexFolder(dbs + "/Through/precious");
    QVERIFY(QFileInfo::exists(outside.path() + "/precious/keep.txt"));
    // The link itself as the folder: only the link goes.
    KSharedFolderMe::removeIndexFolder(dbs + "/Through");
    // exists() would follow the link and speak of its target; isSymLink asks about the link
    // itself.
    QVERIFY(!QFileInfo(dbs + "/Through").isSymLink());
    QVERIFY(QFileInfo::exists(outside.path() + "/precious/keep.txt"));
}

// Only files and bytes are used, so an application object without a window system is enough.
QTEST_GUILESS_MAIN(tst_KSharedIndex)
#include "tst_ksharedindex.moc"
