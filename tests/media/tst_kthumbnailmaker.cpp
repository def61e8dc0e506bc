#include "media/kthumbnailmaker.h"
#include "testarchives.h"
#include "testimages.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using TestArchives::TEntry;

namespace {

QImage halves(const QSize &size, const QColor &first, const QColor &second)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(second);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), first);
    return image;
}

QImage plain(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QSize decodedSize(const QByteArray &bytes)
{
    return QImage::fromData(bytes).size();
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// The peak resident memory of this process so far, after the kernel was asked to forget
// it; -1 where that is not to be had.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Whether a library whose file name starts with this is mapped into this process.
bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray(1, '/').append(library));
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// Thumbnails made from local files: sizes of both renditions, upright camera pictures,
// comic books of either archive kind, and hostile files that must end quickly in nothing.
class tst_KThumbnailMaker : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // First: it needs a process that has made no comic-book thumbnail yet.
    void comicReadersLoadWithTheFirstComicBook();
    void renditions_data();
    void renditions();
    void cameraPictureStandsUpright();
    void comicBooks_data();
    void comicBooks();
    void hostileFilesMakeNothing_data();
    void hostileFilesMakeNothing();
    void thumbnailDataAboveTheLimit();
    void textsStayWithTheFile();
    void receivedPictures_data();
    void receivedPictures();
    void cancelledCreationStops();

private:
    QString write(const QString &name, const QByteArray &bytes);
    std::unique_ptr<QTemporaryDir> mDir;
};

void tst_KThumbnailMaker::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

QString tst_KThumbnailMaker::write(const QString &name, const QByteArray &bytes)
{
    const QString path = mDir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// minizip and libarchive, with what they pull in, come with the first comic book: a picture
// does not bring them, a ZIP comic book brings both (one library reads either kind).
void tst_KThumbnailMaker::comicReadersLoadWithTheFirstComicBook()
{
    const QByteArray page = TestImages::encode(plain(QSize(60, 80), Qt::red), "PNG");
    TThumbnailPicture made;
    QVERIFY(KThumbnailMaker::create(write(QStringLiteral("page.png"), page), 1, &made));
    QVERIFY(!mapped("libminizip.so"));
    QVERIFY(!mapped("libarchive.so"));
    QVERIFY(!mapped("libtl_archive.so"));

    const QString book = write(QStringLiteral("book.cbz"), TestArchives::zip({{QStringLiteral("a.png"), page}}));
    QVERIFY(KThumbnailMaker::create(book, 1, &made));
    QCOMPARE(made.sourceSize, QSize(60, 80));
    QVERIFY(mapped("libtl_archive.so"));
    QVERIFY(mapped("libminizip.so"));
    QVERIFY(mapped("libarchive.so"));
}

void tst_KThumbnailMaker::renditions_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QSize>("thumbnail");

    QTest::newRow("wide JPEG") << QSize(2000, 1000) << QByteArray("JPEG") << 1 << QSize(117, 58) << QSize(81, 40);
    QTest::newRow("wide PNG") << QSize(2000, 1000) << QByteArray("PNG") << 1 << QSize(117, 58) << QSize(81, 40);
    QTest::newRow("tall JPEG") << QSize(900, 3000) << QByteArray("JPEG") << 1 << QSize(35, 117) << QSize(24, 81);
    QTest::newRow("small PNG unscaled") << QSize(50, 50) << QByteArray("PNG") << 1 << QSize(50, 50) << QSize(50, 50);
    QTest::newRow("between the sides") << QSize(100, 90) << QByteArray("PNG") << 1 << QSize(100, 90) << QSize(81, 72);
    QTest::newRow("folder fitted") << QSize(1000, 500) << QByteArray("JPEG") << 2 << QSize(117, 58) << QSize(81, 81);
}

void tst_KThumbnailMaker::renditions()
{
    QFETCH(QSize, source);
    QFETCH(QByteArray, format);
    QFETCH(int, mode);
    QFETCH(QSize, preview);
    QFETCH(QSize, thumbnail);
    const QString path =
        write(QStringLiteral("picture.bin"), TestImages::encode(plain(source, Qt::darkCyan), format.constData()));
    TThumbnailPicture made;
    QVERIFY(KThumbnailMaker::create(path, mode, &made));
    QCOMPARE(made.sourceSize, source);
    QCOMPARE(made.sourceDate, QFileInfo(path).lastModified().toUTC());
    QCOMPARE(made.sourceDate.timeSpec(), Qt::UTC);
    QCOMPARE(made.format, QByteArray("png"));
    QCOMPARE(decodedSize(made.previewData), preview);
    QVERIFY(made.previewData.startsWith("\xFF\xD8"));
    QCOMPARE(decodedSize(made.thumbnailData), thumbnail);
    QCOMPARE(made.image.size(), thumbnail);
    QVERIFY(made.thumbnailData.startsWith("\x89PNG"));
}

void tst_KThumbnailMaker::cameraPictureStandsUpright()
{
    // Stored lying: red on the left, blue on the right; the tag turns it a quarter clockwise.
    const QByteArray jpeg = TestImages::encode(halves(QSize(400, 200), Qt::red, Qt::blue), "JPEG", 95);
    const QString path = write(QStringLiteral("camera.jpg"), TestArchives::withOrientation(jpeg, 6));
    TThumbnailPicture made;
    QVERIFY(KThumbnailMaker::create(path, 1, &made));
    QCOMPARE(made.sourceSize, QSize(200, 400));
    QCOMPARE(decodedSize(made.previewData), QSize(58, 117));
    const QImage image = made.image;
    QCOMPARE(image.size(), QSize(40, 81));
    QVERIFY(near(image.pixelColor(20, 10), Qt::red));
    QVERIFY(near(image.pixelColor(20, 70), Qt::blue));
}

void tst_KThumbnailMaker::comicBooks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColor>("page");

    const QByteArray red = TestImages::encode(plain(QSize(60, 80), Qt::red), "PNG");
    const QByteArray green = TestImages::encode(plain(QSize(60, 80), Qt::green), "JPEG", 95);
    const QByteArray blue = TestImages::encode(plain(QSize(60, 80), Qt::blue), "PNG");
    const QByteArray text("Just some notes, not a picture.\n");

    // Lower-case names in order; the folder entry has no bytes.
    const QList<TEntry> pages{{QStringLiteral("Page10.jpg"), red},
                              {QStringLiteral("page02.jpg"), green},
                              {QStringLiteral("cover/"), QByteArray()}};
    QTest::newRow("CBZ by name order") << QStringLiteral("book.cbz") << TestArchives::zip(pages) << QColor(Qt::green);
    QTest::newRow("CBR that is a ZIP") << QStringLiteral("book.CBR") << TestArchives::zip(pages) << QColor(Qt::green);
    QTest::newRow("CBZ past a text first")
        << QStringLiteral("book.cbz")
        << TestArchives::zip({{QStringLiteral("a.txt"), text}, {QStringLiteral("b.png"), blue}}) << QColor(Qt::blue);
    QTest::newRow("CBZ past a page too large")
        << QStringLiteral("book.cbz")
        << TestArchives::zip(
               {{QStringLiteral("a.png"), red, 4LL * 1024 * 1024 * 1024 - 16}, {QStringLiteral("b.png"), blue}})
        << QColor(Qt::blue);

    // 002 loads, notes.txt sorts after it and is passed over, 001 loads and wins.
    const QList<TEntry> rarPages{
        {QStringLiteral("002.jpg"), red}, {QStringLiteral("notes.txt"), text}, {QStringLiteral("001.jpg"), blue}};
    QTest::newRow("CBR smallest name") << QStringLiteral("book.cbr") << TestArchives::rar4(rarPages)
                                       << QColor(Qt::blue);
    QTest::newRow("CBZ that is a RAR") << QStringLiteral("book.cbz") << TestArchives::rar4(rarPages)
                                       << QColor(Qt::blue);
    QTest::newRow("CBR past a folder and a text") << QStringLiteral("book.cbr")
                                                  << TestArchives::rar4({{QStringLiteral("000/"), QByteArray()},
                                                                         {QStringLiteral("000.txt"), text},
                                                                         {QStringLiteral("010.png"), green}})
                                                  << QColor(Qt::green);
}

void tst_KThumbnailMaker::comicBooks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QColor, page);
    const QString path = write(name, bytes);
    TThumbnailPicture made;
    QVERIFY(KThumbnailMaker::create(path, 1, &made));
    QCOMPARE(made.sourceSize, QSize(60, 80));
    QVERIFY2(near(made.image.pixelColor(30, 40), page), qPrintable(made.image.pixelColor(30, 40).name()));
}

void tst_KThumbnailMaker::hostileFilesMakeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray page = TestImages::encode(plain(QSize(60, 80), Qt::red), "PNG");
    const QByteArray huge = TestArchives::hugePngHeader(30000, 30000);
    const QByteArray jpeg = TestImages::encode(TestImages::noise(QSize(400, 300)), "JPEG");
    const qint64 fourGiB = 4LL * 1024 * 1024 * 1024 - 16;

    QTest::newRow("ZIP entry declaring 4 GiB")
        << QStringLiteral("a.cbz") << TestArchives::zip({{QStringLiteral("a.png"), page, fourGiB}});
    QTest::newRow("RAR entry declaring 4 GiB")
        << QStringLiteral("a.cbr") << TestArchives::rar4({{QStringLiteral("a.png"), page, fourGiB}});
    QTest::newRow("30000 x 30000 PNG") << QStringLiteral("huge.png") << huge;
    QTest::newRow("30000 x 30000 PNG in a CBZ")
        << QStringLiteral("huge.cbz") << TestArchives::zip({{QStringLiteral("huge.png"), huge}});
    QTest::newRow("30000 x 30000 PNG in a CBR")
        << QStringLiteral("huge.cbr") << TestArchives::rar4({{QStringLiteral("huge.png"), huge}});
    QTest::newRow("truncated JPEG") << QStringLiteral("cut.jpg") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("JPEG cut in its header") << QStringLiteral("cut.jpg") << jpeg.left(60);
    QTest::newRow("text named .jpg") << QStringLiteral("notes.jpg") << QByteArray("Dear diary,\n").repeated(50);
    QTest::newRow("empty file") << QStringLiteral("empty.jpg") << QByteArray();
    QTest::newRow("empty ZIP") << QStringLiteral("empty.cbz") << TestArchives::zip({});
    QTest::newRow("empty RAR") << QStringLiteral("empty.cbr") << TestArchives::rar4({});
    QTest::newRow("ZIP cut short") << QStringLiteral("cut.cbz")
                                   << TestArchives::zip({{QStringLiteral("a.png"), page}}).left(40);
    QTest::newRow("RAR cut short") << QStringLiteral("cut.cbr")
                                   << TestArchives::rar4({{QStringLiteral("a.png"), page}}).left(60);
    QTest::newRow("RAR marker then noise") << QStringLiteral("noise.cbr") << QByteArray("Rar!").append(4096, '\x5a');
    QTest::newRow("ZIP of texts only") << QStringLiteral("texts.cbz")
                                       << TestArchives::zip({{QStringLiteral("a.jpg"), QByteArray("no")},
                                                             {QStringLiteral("b.png"), QByteArray("nor this")}});
}

void tst_KThumbnailMaker::hostileFilesMakeNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = write(name, bytes);
    QVERIFY(!path.isEmpty());
    const bool measured = !kSanitized && resetPeak();
    const qint64 before = measured ? peakKiB() : -1;
    QElapsedTimer timer;
    timer.start();
    TThumbnailPicture made;
    QVERIFY(!KThumbnailMaker::create(path, 1, &made));
    QVERIFY(made.thumbnailData.isEmpty());
    QVERIFY(made.image.isNull());
    // Quickly: nothing is inflated or decoded that the header did not earn.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    if (measured && before > 0)
        QVERIFY2(peakKiB() - before < 64 * 1024, qPrintable(QString::number(peakKiB() - before)));

    // And the next picture is made as ever.
    const QString good = write(QStringLiteral("good.png"), TestImages::encode(plain(QSize(90, 90), Qt::red), "PNG"));
    QVERIFY(KThumbnailMaker::create(good, 1, &made));
    QCOMPARE(made.image.size(), QSize(81, 81));
}

void tst_KThumbnailMaker::thumbnailDataAboveTheLimit()
{
    // PNG texts under 40 characters are stored as they are: chunks of them bring the encoded size to the
    // byte. Measured, not assumed: a chunk costs its overhead and its value.
    for (const int wanted : {61440, 61441}) {
        QImage image = TestImages::noise(QSize(140, 140), 7);
        QByteArray data;
        QVERIFY(KThumbnailMaker::encodeThumbnail(image, &data));
        image.setText(QStringLiteral("K0000"), QStringLiteral("x"));
        KThumbnailMaker::encodeThumbnail(image, &data);
        const QByteArray bare = TestImages::encode(TestImages::noise(QSize(140, 140), 7), "PNG");
        const int overhead = int(data.size() - bare.size()) - 1;
        int key = 1;
        for (int step = 0; step < 5000 && data.size() != wanted; ++step) {
            const int missing = wanted - int(data.size());
            QVERIFY(missing > overhead);
            int value = missing - overhead;
            if (value > 39)
                value = missing - overhead - 39 > overhead ? 39 : missing - 2 * overhead - 1;
            image.setText(QStringLiteral("K%1").arg(key++, 4, 10, QLatin1Char('0')), QString(value, u'x'));
            KThumbnailMaker::encodeThumbnail(image, &data);
        }
        QCOMPARE(data.size(), wanted);
        QCOMPARE(KThumbnailMaker::encodeThumbnail(image, &data), wanted <= KThumbnailMaker::MaxThumbnailData);
    }
}

void tst_KThumbnailMaker::textsStayWithTheFile()
{
    QImage image = plain(QSize(40, 40), Qt::red);
    image.setText(QStringLiteral("Comment"), QStringLiteral("my secret note"));
    const QString path = write(QStringLiteral("noted.png"), TestImages::encode(image, "PNG"));
    TThumbnailPicture made;
    QVERIFY(KThumbnailMaker::create(path, 1, &made));
    QVERIFY(!made.thumbnailData.contains("secret"));
    QVERIFY(!made.previewData.contains("secret"));
}

void tst_KThumbnailMaker::receivedPictures_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("thumbnail") << TestImages::encode(plain(QSize(81, 40), Qt::red), "PNG") << QSize(81, 40);
    QTest::newRow("older preview, scaled")
        << TestImages::encode(plain(QSize(117, 58), Qt::red), "JPEG") << QSize(81, 40);
    QTest::newRow("1024 square") << TestImages::encode(plain(QSize(1024, 1024), Qt::red), "PNG") << QSize(81, 81);
    QTest::newRow("side above 1024") << TestImages::encode(plain(QSize(1025, 10), Qt::red), "PNG") << QSize();
    QTest::newRow("declaring 30000 square") << TestArchives::hugePngHeader(30000, 30000) << QSize();
    QTest::newRow("not a picture") << QByteArray("hello") << QSize();
    QTest::newRow("nothing") << QByteArray() << QSize();
}

void tst_KThumbnailMaker::receivedPictures()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, shown);
    const QImage image = KThumbnailMaker::receivedImage(data);
    QCOMPARE(image.isNull(), !shown.isValid());
    if (shown.isValid())
        QCOMPARE(image.size(), shown);
}

void tst_KThumbnailMaker::cancelledCreationStops()
{
    const QString path = write(QStringLiteral("p.png"), TestImages::encode(plain(QSize(300, 300), Qt::red), "PNG"));
    std::atomic_bool cancel(true);
    TThumbnailPicture made;
    QVERIFY(!KThumbnailMaker::create(path, 1, &made, &cancel));
    const QString book =
        write(QStringLiteral("b.cbz"), TestArchives::zip({{QStringLiteral("a.png"), TestImages::png(Qt::red, 20)}}));
    QVERIFY(KThumbnailMaker::loadPicture(book, nullptr, &cancel).isNull());
    cancel = false;
    QVERIFY(!KThumbnailMaker::loadPicture(book, nullptr, &cancel).isNull());
}

QTEST_GUILESS_MAIN(tst_KThumbnailMaker)
#include "tst_kthumbnailmaker.moc"
