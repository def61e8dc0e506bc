#include "core/kclock.h"
#include "core/kmainservices.h"
#include "testimages.h"
#include "testmainservices.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/kfiletypes.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "core/crc32.h"
#include "spin.h"

#include <QAbstractFileIconProvider>
#include <QImageReader>
#include <QtConcurrent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Bytes in the head and, equally, in the tail. A file therefore needs at least 2 * 262144 = 524288
// bytes to have a CRC, and at exactly that size the two parts meet without overlapping.
constexpr qint64 kRange = 262144;

// The reflected CRC-32 register, one bit at a time: the reference the routines are held to.
quint32 bitwise(quint32 reg, const QByteArray &data)
{
    // The register is neither preset nor inverted here. Callers pass 0xFFFFFFFF and complement the
    // result themselves for a standard CRC-32, and can feed the returned register back in to
    // continue over more data.
    for (const char c : data) {
        // The cast matters where char is signed: a byte of 0xFF would otherwise widen to
        // 0xFFFFFFFF and disturb the upper 24 bits of the register.
        reg ^= quint8(c);
        // Eight shifts per byte, lowest bit first. The polynomial is mixed in only when the bit
        // shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0u);
    }
    return reg;
}

// The head-and-tail value by its rules, from the reference register.
quint32 expectedCrc(const QByteArray &bytes)
{
    // 0 means "no CRC", so the steps below must keep a real result from ever being 0.
    if (bytes.size() < 2 * kRange)
        return 0;
    quint32 reg = bitwise(0xFFFFFFFFu, bytes.left(kRange));
    // A register of 0 after the head is replaced by 1 before the tail continues from it. The
    // crafted row in headAndTail_data reaches this case.
    if (reg == 0)
        reg = 1;
    // The tail continues from the head's register, so the two parts count as one run of bytes.
    reg = bitwise(reg, bytes.right(kRange));
    if (reg == 0)
        reg = 1;
    // Complementing 0xFFFFFFFF would give 0, the value for "no CRC", so that one register is
    // returned as it is. A register of 1 gives 0xFFFFFFFE.
    return reg == 0xFFFFFFFFu ? reg : ~reg;
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    // Left unfilled because the loop below sets each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// A file with these contents; false when it could not be written whole.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    // A short write counts as failure too: write() returns the number of bytes taken, or -1 on
    // error, and neither then equals the full size.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// A folder of mine with a place on disk.
class FolderOnDisk : public KSharedFolder
{
public:
    explicit FolderOnDisk(const QString &source)
        : KSharedFolder(QStringLiteral("F"), 0)
        , mSource(source)
    { }
    // The path that localPath() of the folder returns, and from which the paths of its children
    // are built.
    QString source() const override { return mSource; }

private:
    QString mSource;
};

// The desktop's file types, counting what it is asked; it knows mp3 and avi.
class CountingTypes final : public KFileTypes
{
public:
    // Builds a new icon on each call, so two results with the same cacheKey() show that the first
    // one was kept rather than asked for again. The null icon for other extensions means "unknown"
    // and leads the caller to its fallback.
    QIcon iconForExtension(const QString &extension) const override
    {
        iconAsks.append(extension);
        if (extension != QLatin1String("mp3") && extension != QLatin1String("avi"))
            return QIcon();
        QPixmap small(16, 16);
        small.fill(extension == QLatin1String("mp3") ? Qt::red : Qt::blue);
        QIcon icon(small);
        icon.addPixmap(small.scaled(32, 32));
        return icon;
    }
    // Knows ogg and mp3, not the same pair as the icons: avi has an icon but an empty type text.
    QString typeTextForExtension(const QString &extension) const override
    {
        typeAsks.append(extension);
        if (extension == QLatin1String("ogg"))
            return QStringLiteral("Ogg audio");
        return extension == QLatin1String("mp3") ? QStringLiteral("MP3 audio") : QString();
    }
    // Mutable because the overrides that fill them are const. They hold the extensions exactly as
    // passed, in order, so tests can also see that they arrive in lower case and without a dot.
    mutable QStringList iconAsks;
    mutable QStringList typeAsks;
};

// The application's icons of plain files, recognisable.
class PlainIcons final : public QAbstractFileIconProvider
{
public:
    // Creates a pixmap, which needs a running GUI application, so objects of this class must not
    // be built during static initialisation.
    PlainIcons()
    {
        QPixmap p(16, 16);
        p.fill(Qt::green);
        fileIcon = QIcon(p);
    }
    QIcon icon(IconType type) const override { return type == File ? fileIcon : QIcon(); }
    QString type(const QFileInfo &) const override { return QStringLiteral("Some file"); }
    // Kept as one member so that each copy handed out has the same cacheKey(), which is what the
    // tests compare.
    QIcon fileIcon;
};

// Main services whose icon provider is the recognisable one above. The const_cast is there because
// the const override has to return a pointer to non-const.
class AppServices final : public TestMainServices
{
public:
    QAbstractFileIconProvider *fileIconProvider() const override { return const_cast<PlainIcons *>(&icons); }
    PlainIcons icons;
};

// Half an hour past midnight UTC, so that going back a few hours crosses into another calendar
// day. newFiles_data depends on this.
const QDateTime kNow(QDate(2024, 3, 10), QTime(0, 30), Qt::UTC);
} // namespace

// Qt Test runs the private slots in the order declared here. firstFilesOnThePool must stay first,
// before another slot creates a KSharedFile, and picturesToldWithoutImagePlugins must run before
// anything loads an image plugin.
class tst_KSharedFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstFilesOnThePool();
    void picturesToldWithoutImagePlugins();
    void crc32Update();
    void headAndTail_data();
    void headAndTail();
    void unreadableGivesZero();
    void computeKeepsTheValue();
    void backgroundComputation();
    void diesWhileComputing();
    void names_data();
    void names();
    void newFiles_data();
    void newFiles();
    void setFileInfo();
    void recordPart();
    void iconsAskedOncePerExtension();
    void desktopFallbacks();

private:
    // Shared by several slots, so the names of files written in it must stay distinct. Slots that
    // change a file or need their own tree use a local QTemporaryDir instead.
    QTemporaryDir mDir;
    CountingTypes mTypes;
};

void tst_KSharedFile::initTestCase()
{
    QVERIFY(mDir.isValid());
    // Fixes "now" for all slots, so the new-file counts don't depend on the day the tests run.
    KClock::set([] { return kNow; });
    KFileTypes::setInstance(&mTypes);
}

void tst_KSharedFile::cleanupTestCase()
{
    KClock::set({});
    // KFileTypes was given a pointer to a member of this object, so it is taken back before the
    // object goes away.
    KFileTypes::setInstance(nullptr);
}

void tst_KSharedFile::firstFilesOnThePool()
{
    // Scans make files on pool threads: whichever comes first prepares the shared state.
    QList<QFuture<bool>> runs;
    // All eight are started before any result is awaited, which gives them the chance to run into
    // the first-time setup together. result() then blocks until its run is done.
    for (int i = 0; i < 8; ++i)
        runs.append(QtConcurrent::run([i] {
            KSharedFile file(QStringLiteral("p%1.png").arg(i), 10, kNow, kNow);
            return file.isImage() && file.hasThumbnail();
        }));
    for (QFuture<bool> &run : runs)
        QVERIFY(run.result());
}

void tst_KSharedFile::picturesToldWithoutImagePlugins()
{
    // A scan tells pictures by name: that must not load the image plugins, and must agree
    // with what the image reader says it reads.
    KSharedFile photo(QStringLiteral("photo.Jpeg"), 10, kNow, kNow);
    QVERIFY(photo.isImage());
    // Has to come before supportedImageFormats() below, because that call loads the image plugins.
    QVERIFY(!TestImages::imagePluginLoaded());

    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QVERIFY(readable.contains("jpg"));
    for (const QByteArray &format : readable)
        QVERIFY2(KSharedFile::isImageFile(QStringLiteral("a.") + QString::fromLatin1(format)), format.constData());
    // Names that come close but must be refused: "jpgx" only begins like a known extension, and in
    // "svg.gz" the last part is what counts.
    for (const char *other : {"mp3", "txt", "cbz", "pdf", "jpgx", "svg.gz"})
        QVERIFY2(!KSharedFile::isImageFile(QStringLiteral("a.") + QLatin1String(other)), other);
}

void tst_KSharedFile::crc32Update()
{
    const QByteArray abc("abc");
    const auto *data = reinterpret_cast<const uchar *>(abc.constData());
    // The routine returns the raw register, so it takes the complement to reach 0x352441C2, the
    // standard CRC-32 of "abc". The leading :: is needed because this slot has the same name and
    // would hide the function.
    QCOMPARE(~::crc32Update(data, 3, 0xFFFFFFFFu), 0x352441C2u);
    // Splitting the data must not matter: one byte, then two more from the returned register,
    // equals three at once. An empty run leaves the register alone.
    QCOMPARE(::crc32Update(data + 1, 2, ::crc32Update(data, 1, 0xFFFFFFFFu)), ::crc32Update(data, 3, 0xFFFFFFFFu));
    QCOMPARE(::crc32Update(data, 0, 0x12345678u), 0x12345678u);

    const QByteArray bytes = randomBytes(10000, 7);
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    QCOMPARE(::crc32Update(b + 4321, 10000 - 4321, ::crc32Update(b, 4321, 0xFFFFFFFFu)), bitwise(0xFFFFFFFFu, bytes));
    // Any starting register, not only the usual one.
    QCOMPARE(::crc32Update(b, 10000, 0x0BADF00Du), bitwise(0x0BADF00Du, bytes));
}

void tst_KSharedFile::headAndTail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("expected");

    // 524287 bytes, the largest size that still gives 0.
    QTest::newRow("one byte short") << QByteArray(2 * kRange - 1, '\x5A') << 0u;
    const QByteArray zeros(2 * kRange, '\0');
    // Exactly 512 KiB: head and tail are the whole file, so the standard CRC-32 of it.
    QTest::newRow("512 KiB of zeros") << zeros << ~bitwise(0xFFFFFFFFu, zeros);

    const QByteArray random = randomBytes(600000, 42);
    // 600000 - 262144 = 337856 is where the tail starts, so the 75712 bytes between head and tail
    // are left out.
    QTest::newRow("600,000 random bytes")
        << random << ~bitwise(0xFFFFFFFFu, random.left(kRange) + random.mid(600000 - kRange));

    // What lies between head and tail never counts.
    QByteArray big = randomBytes(2 * 1024 * 1024, 3);
    // Both ends become zeros while the middle stays random, so the value must equal that of the
    // 512 KiB of zeros.
    big.replace(0, kRange, QByteArray(kRange, '\0'));
    big.replace(big.size() - kRange, kRange, QByteArray(kRange, '\0'));
    QTest::newRow("2 MiB with zero ends") << big << ~bitwise(0xFFFFFFFFu, zeros);

    // A head whose last four bytes are the register before them leaves the register at 0;
    // the tail then starts from 1, not from "no CRC".
    QByteArray crafted(kRange - 4, '\x11');
    // Appending the register's own bytes, lowest first, cancels it: each one clears the low byte,
    // the eight shifts then mix in nothing, and the next byte moves down. After four bytes the
    // register is 0.
    const quint32 reg = bitwise(0xFFFFFFFFu, crafted);
    for (int i = 0; i < 4; ++i)
        crafted.append(char((reg >> (8 * i)) & 0xFF));
    QCOMPARE(bitwise(0xFFFFFFFFu, crafted), 0u);
    // Makes the file kRange + kRange + 100 bytes long, so the 100 bytes after the head belong to
    // neither part.
    crafted += randomBytes(kRange + 100, 9);
    QTest::newRow("head leaves the register at 0") << crafted << ~bitwise(1u, crafted.right(kRange));
}

void tst_KSharedFile::headAndTail()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, expected);
    // Checks the reference against the row's independently built value first, so a failure here
    // points at the test's own rules and one below at KSharedFile.
    QCOMPARE(expectedCrc(bytes), expected);
    const QString path = mDir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing flushes what QFile still buffers; without it the read below could see a shorter
    // file.
    file.close();
    QCOMPARE(KSharedFile::createCrcFromFile(path), expected);
}

void tst_KSharedFile::unreadableGivesZero()
{
    QCOMPARE(KSharedFile::createCrcFromFile(mDir.filePath(QStringLiteral("missing"))), 0u);
    QCOMPARE(KSharedFile::createCrcFromFile(QString()), 0u);
    // A folder is no file to read.
    QCOMPARE(KSharedFile::createCrcFromFile(mDir.path()), 0u);

    FolderOnDisk folder(mDir.path());
    auto *gone = new KSharedFile(QStringLiteral("missing"), 0, kNow, kNow);
    folder.addChild(gone);
    QCOMPARE(gone->computeCrc(), 0u);
    QCOMPARE(gone->crc(), 0u);
    QSignalSpy created(gone, &KSharedFile::crcCreated);
    gone->createCrc();
    // The signal must come from the event loop after createCrc() has returned, since wait() looks
    // for a new emission. A failed computation still has to report, with 0, and to clear the
    // computing state.
    QVERIFY(created.wait(TestWait::ceiling()));
    QCOMPARE(created.at(0).at(0).value<quint32>(), 0u);
    QCOMPARE(gone->crc(), 0u);
    QVERIFY(!gone->isComputingCrc());
}

void tst_KSharedFile::computeKeepsTheValue()
{
    QTemporaryDir source;
    QVERIFY(source.isValid());
    QVERIFY(QDir(source.path()).mkdir(QStringLiteral("Live")));
    const QByteArray bytes = randomBytes(2 * kRange + 10, 5);
    QVERIFY(writeFile(source.filePath(QStringLiteral("Live/a.bin")), bytes));

    FolderOnDisk folder(source.path());
    // Two levels below the source, so the path has to be put together from folder, directory and
    // file name.
    auto *live = new KSharedDirectory(source.filePath(QStringLiteral("Live")), QStringLiteral("Live"), kNow, kNow);
    auto *file = new KSharedFile(QStringLiteral("a.bin"), bytes.size(), kNow, kNow);
    live->addChild(file);
    folder.addChild(live);
    QCOMPARE(file->localPath(),
             source.path() + QDir::separator() + QStringLiteral("Live") + QDir::separator() + QStringLiteral("a.bin"));
    QCOMPARE(folder.localPath(), source.path());

    const quint32 expected = expectedCrc(bytes);
    QCOMPARE(file->computeCrc(), expected);
    QCOMPARE(file->crc(), expected);
    // Kept: a changed file on disk is seen only through a rescan's setFileInfo.
    QVERIFY(writeFile(source.filePath(QStringLiteral("Live/a.bin")), QByteArray()));
    // The file on disk is now empty and a fresh computation would give 0, so getting the old value
    // shows that it was not read again.
    QCOMPARE(file->computeCrc(), expected);
}

void tst_KSharedFile::backgroundComputation()
{
    const QByteArray bytes = randomBytes(2 * kRange, 6);
    QVERIFY(writeFile(mDir.filePath(QStringLiteral("bg.bin")), bytes));
    FolderOnDisk folder(mDir.path());
    auto *file = new KSharedFile(QStringLiteral("bg.bin"), bytes.size(), kNow, kNow);
    folder.addChild(file);

    QSignalSpy created(file, &KSharedFile::crcCreated);
    file->createCrc();
    // Asked again while the first is still running: this must not start a second computation or
    // lead to a second signal.
    file->createCrc(); // one computation at a time
    QVERIFY(file->isComputingCrc());
    QVERIFY(created.wait(TestWait::ceiling()));
    // Leaves time for a wrongly sent second signal to arrive before they are counted.
    QTest::qWait(50);
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).value<quint32>(), expectedCrc(bytes));
    QCOMPARE(file->crc(), expectedCrc(bytes));
}

void tst_KSharedFile::diesWhileComputing()
{
    const QByteArray bytes = randomBytes(4 * kRange, 8);
    QVERIFY(writeFile(mDir.filePath(QStringLiteral("dies.bin")), bytes));
    FolderOnDisk folder(mDir.path());
    // Repeated because how far the computation has got when the file is deleted varies from round
    // to round.
    for (int i = 0; i < 20; ++i) {
        auto *file = new KSharedFile(QStringLiteral("dies.bin"), bytes.size(), kNow, kNow);
        folder.addChild(file);
        bool told = false;
        connect(file, &KSharedFile::crcCreated, this, [&told] { told = true; });
        file->createCrc();
        folder.deleteChild(file);
        // Delivers whatever the computation may have queued for the deleted file. It runs inside
        // the round because the lambda refers to the local variable told.
        QCoreApplication::processEvents();
        QVERIFY(!told);
    }
}

void tst_KSharedFile::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("incomplete");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("typeText");
    // An incomplete file reports size 0 even though names() constructs it with 1000, and its type
    // text replaces that of the extension.
    QTest::newRow("incomplete download") << "film.avi.downloading.state" << true << false << false << qint64(0)
                                         << "Incomplete file";
    QTest::newRow("picture in capitals") << "Photo.JPG" << false << true << true << qint64(1000) << "";
    QTest::newRow("comic book") << "Comic.CBZ" << false << false << true << qint64(1000) << "";
    QTest::newRow("no dot") << "README" << false << false << false << qint64(1000) << "";
    QTest::newRow("music") << "song.Mp3" << false << false << false << qint64(1000) << "MP3 audio";
    // Extensions ignore case, as Photo.JPG and song.Mp3 show, but the marker for incomplete
    // downloads does not: in capitals the file counts as complete and keeps its size.
    QTest::newRow("suffix case in the marker")
        << "film.avi.DOWNLOADING.STATE" << false << false << false << qint64(1000) << "";
}

void tst_KSharedFile::names()
{
    QFETCH(QString, name);
    QFETCH(bool, incomplete);
    QFETCH(bool, image);
    QFETCH(bool, thumbnail);
    QFETCH(qint64, size);
    QFETCH(QString, typeText);
    KSharedFile mine(name, 1000, kNow, kNow);
    QCOMPARE(mine.testFlags(KSharedItem::Incomplete), incomplete);
    QCOMPARE(mine.isImage(), image);
    QCOMPARE(KSharedFile::isImageFile(name), image);
    QCOMPARE(mine.hasThumbnail(), thumbnail);
    QCOMPARE(mine.size(), size);
    QCOMPARE(mine.fileCount(), 1);
    QCOMPARE(mine.isBrowsable(), false);
    // An empty text in a row means that the description is not checked, not that it must be empty.
    if (!typeText.isEmpty())
        QCOMPARE(mine.data(DescriptionRole).toString(), typeText);

    // The other constructor takes a name and an id. Flags and thumbnail follow from the name in
    // the same way, while the size stays 0 until it is learnt.
    KSharedFile theirs(name, 12);
    QCOMPARE(theirs.id(), 12);
    QCOMPARE(theirs.testFlags(KSharedItem::Incomplete), incomplete);
    QCOMPARE(theirs.hasThumbnail(), thumbnail);
    QCOMPARE(theirs.size(), 0);
}

void tst_KSharedFile::newFiles_data()
{
    QTest::addColumn<QDateTime>("firstSeen");
    QTest::addColumn<int>("newCount");
    // kNow is 10 March, 00:30 UTC. One minute earlier is still 10 March, and 8 March is the last
    // day that counts as new.
    QTest::newRow("today") << kNow.addSecs(-60) << 1;
    QTest::newRow("two days ago") << kNow.addDays(-2) << 1;
    QTest::newRow("three days ago") << kNow.addDays(-3) << 0;
    // Calendar days in UTC, not periods of 24 hours.
    QTest::newRow("49 hours, three midnights") << kNow.addSecs(-49 * 3600) << 0;
    // The instant is 8 March 00:30 UTC but reads 7 March 19:30 at this offset. It counts as new
    // only if the date is taken in UTC.
    QTest::newRow("two days ago in local time") << kNow.addDays(-2).toOffsetFromUtc(-5 * 3600) << 1;
}

void tst_KSharedFile::newFiles()
{
    QFETCH(QDateTime, firstSeen);
    QFETCH(int, newCount);
    KSharedFile file(QStringLiteral("a.txt"), 1, kNow, firstSeen);
    QCOMPARE(file.newFileCount(), newCount);
    QCOMPARE(file.creationDate(), firstSeen);
}

void tst_KSharedFile::setFileInfo()
{
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QByteArray bytes = randomBytes(2 * kRange, 10);
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.bin")), bytes));
    FolderOnDisk folder(source.path());
    const QDateTime modified(QDate(2023, 5, 1), QTime(8, 0), Qt::UTC);
    // Given in local time on purpose: the checks below want it stored in UTC as the same instant.
    auto *file = new KSharedFile(QStringLiteral("a.bin"), bytes.size(), modified.toLocalTime(), kNow);
    folder.addChild(file);
    QCOMPARE(file->lastModified().timeSpec(), Qt::UTC);
    QCOMPARE(file->lastModified(), modified);
    QVERIFY(file->computeCrc() != 0);

    QSignalSpy changed(file, &KSharedItem::modified);
    // 10:00 at two hours ahead of UTC is the same instant as 08:00 UTC. Dates are compared as
    // instants, so nothing changes, no signal is sent and the CRC stays.
    file->setFileInfo(bytes.size(), modified.toOffsetFromUtc(7200));
    QCOMPARE(changed.count(), 0);
    QVERIFY(file->crc() != 0);
    // A new date with the same size is enough to drop the CRC and send modified.
    file->setFileInfo(bytes.size(), modified.addSecs(2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(file->crc(), 0u);
    QCOMPARE(file->lastModified(), modified.addSecs(2));
    // Computes the CRC again so that the next step has one to lose, this time through the size
    // alone.
    QVERIFY(file->computeCrc() != 0);
    file->setFileInfo(bytes.size() + 1, modified.addSecs(2));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(file->crc(), 0u);
    QCOMPARE(file->size(), bytes.size() + 1);
}

void tst_KSharedFile::recordPart()
{
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QByteArray bytes = randomBytes(2 * kRange, 11);
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.bin")), bytes));
    FolderOnDisk folder(source.path());
    const QDateTime modified(QDate(2023, 5, 1), QTime(8, 0), Qt::UTC);
    auto *file = new KSharedFile(QStringLiteral("a.bin"), bytes.size(), modified, kNow);
    folder.addChild(file);
    const quint32 crc = file->computeCrc();
    QVERIFY(crc != 0);

    // Writer and reader must be given the same version, as the record is written and read
    // according to it. readFromMessage() returns whether the file changed, so an identical record
    // gives false.
    for (const int version : {0x300, 0x20000}) {
        // The same size and date: nothing changes, the CRC stays.
        KCnxMsgOut same(nullptr, version);
        file->writeToMessage(&same);
        KCnxMsgIn sameIn(same.body());
        sameIn.setPeerVersion(version);
        QVERIFY(!file->readFromMessage(&sameIn));
        QCOMPARE(file->crc(), crc);
    }
    KCnxMsgOut bigger(nullptr, 0x300);
    // A record written by hand in the order the reader expects: size first, then date. Only the
    // size differs, 524293 instead of 524288.
    bigger << qint64(bytes.size() + 5) << modified;
    KCnxMsgIn biggerIn(bigger.body());
    biggerIn.setPeerVersion(0x300);
    QSignalSpy changed(file, &KSharedItem::modified);
    QVERIFY(file->readFromMessage(&biggerIn));
    QCOMPARE(file->size(), bytes.size() + 5);
    QCOMPARE(file->crc(), 0u);
    QCOMPARE(changed.count(), 0); // the listing reader tells

    // A record cut short changes nothing.
    KCnxMsgIn shortIn(QByteArray(4, '\0'));
    // False here means that nothing was taken over, the same answer as for an identical record;
    // the size set by the previous record has to survive.
    QVERIFY(!file->readFromMessage(&shortIn));
    QCOMPARE(file->size(), bytes.size() + 5);
}

void tst_KSharedFile::iconsAskedOncePerExtension()
{
    // Earlier slots may have asked for types already. The kept answers are not cleared with these
    // lists, so an earlier slot that looked up the mp3 icon or the ogg text would leave them empty
    // here.
    mTypes.iconAsks.clear();
    mTypes.typeAsks.clear();
    const QIcon first = KSharedFile::iconForFileName(QStringLiteral("a.MP3"));
    // A full network path in other letter case must come down to the same extension, mp3, and so
    // to the icon already kept.
    const QIcon second = KSharedFile::iconForFileName(QStringLiteral("\\\\bob\\Music\\b.mp3"));
    QVERIFY(!first.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(mTypes.iconAsks, QStringList{QStringLiteral("mp3")});
    // An incomplete download shows the icon of what it will be.
    KSharedFile film(QStringLiteral("film.avi.downloading.state"), 1000, kNow, kNow);
    QVERIFY(!film.icon().isNull());
    // The marker is removed before the extension is taken, so avi is asked for and not "state".
    QCOMPARE(mTypes.iconAsks.last(), QStringLiteral("avi"));
    film.icon();
    QCOMPARE(mTypes.iconAsks.count(QStringLiteral("avi")), 1);

    QCOMPARE(KSharedFile::typeTextForFileName(QStringLiteral("x.ogg")), QStringLiteral("Ogg audio"));
    QCOMPARE(KSharedFile::typeTextForFileName(QStringLiteral("y.OGG")), QStringLiteral("Ogg audio"));
    QCOMPARE(mTypes.typeAsks, QStringList{QStringLiteral("ogg")});
}

void tst_KSharedFile::desktopFallbacks()
{
    // Provides the plain file icon and "Some file" for as long as this slot runs.
    AppServices app;
    mTypes.iconAsks.clear();
    // Unknown to the desktop: the application's plain file icon, asked again next time.
    QCOMPARE(KSharedFile::iconForFileName(QStringLiteral("a.zzz")).cacheKey(), app.icons.fileIcon.cacheKey());
    // Only answers the desktop knows are kept, so the second zzz name asks again and the list
    // holds it twice.
    QCOMPARE(KSharedFile::iconForFileName(QStringLiteral("b.zzz")).cacheKey(), app.icons.fileIcon.cacheKey());
    QCOMPARE(mTypes.iconAsks, (QStringList{QStringLiteral("zzz"), QStringLiteral("zzz")}));
    // No extension: the desktop is not asked at all.
    QCOMPARE(KSharedFile::iconForFileName(QStringLiteral("README")).cacheKey(), app.icons.fileIcon.cacheKey());
    QCOMPARE(mTypes.iconAsks.size(), 2);
    QCOMPARE(KSharedFile::typeTextForFileName(QStringLiteral("a.zzz")), QStringLiteral("Some file"));
    // Without an extension the type text is empty; the provider's "Some file" is used only when
    // there is an extension the desktop doesn't know.
    QCOMPARE(KSharedFile::typeTextForFileName(QStringLiteral("README")), QString());

    // The desktop's own tables headless: no icon theme, so the fallbacks answer.
    KFileTypes::setInstance(nullptr);
    QCOMPARE(KSharedFile::iconForFileName(QStringLiteral("song.flac")).cacheKey(), app.icons.fileIcon.cacheKey());
    const QString pdf = KSharedFile::typeTextForFileName(QStringLiteral("doc.pdf"));
    QVERIFY(!pdf.isEmpty());
    // Puts the counting types back, as initTestCase installed them for all slots.
    KFileTypes::setInstance(&mTypes);
}

// Supplies main() with an application object, which the pixmaps and the event loop waits need. The
// moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_KSharedFile)
#include "tst_ksharedfile.moc"
