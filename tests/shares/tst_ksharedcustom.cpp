#include "network/knetwork.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "testmainservices.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
const QString kSong = QStringLiteral("\\\\Alice\\Music\\Live\\a.mp3");

// Me (Alice) with the folder Music holding Live/a.mp3 and b.mp3, in a data folder of its own.
struct Mine
{
    Mine()
    {
        services.dataDir = dir.path();
        users = std::make_unique<UsersFixture>(kMe, QString());
        services.net = users->network();
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Music</name></sharedfolder>"));
        folder = new KSharedFolderMe(doc.documentElement());
        live = new KSharedDirectory(QString(), QStringLiteral("Live"), QDateTime(), QDateTime());
        song = new KSharedFile(QStringLiteral("a.mp3"), 10, QDateTime(), QDateTime());
        other = new KSharedFile(QStringLiteral("b.mp3"), 10, QDateTime(), QDateTime());
        live->addChild(song);
        live->addChild(other);
        folder->addChild(live);
        users->network()->users()->me()->share()->addChild(folder);
    }
    QString customs() const { return KSharedCustom::customsPath(); }
    // A record file as an earlier run wrote it, modified at the given second.
    bool record(const QString &name, const QByteArray &text, int second)
    {
        QDir().mkpath(customs());
        QFile file(customs() + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.close();
        const QDateTime when(QDate(2024, 5, 1), QTime(12, 0, second), Qt::UTC);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    QStringList files() const
    {
        QStringList names = QDir(customs()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    QTemporaryDir dir;
    TestMainServices services;
    std::unique_ptr<UsersFixture> users;
    KSharedFolderMe *folder = nullptr;
    KSharedItem *live = nullptr;
    KSharedItem *song = nullptr;
    KSharedItem *other = nullptr;
};

QByteArray customText(const QString &path, int rating, const QString &tags = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<custom>\n  <path>%1</path>\n  <rating>%2</rating>\n"
               "  <tags>%3</tags>\n  <comments></comments>\n  <thumbnail></thumbnail>\n</custom>\n")
        .arg(path.toHtmlEscaped())
        .arg(rating)
        .arg(tags)
        .toUtf8();
}
} // namespace

class tst_KSharedCustom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loading_data();
    void loading();
    void equalTimesKeepTheFirstListed();
    void savedFile();
    void fragments_data();
    void fragments();
    void preparedPictures_data();
    void preparedPictures();
    void storedPictures();
    void commonValues();
    void starStrips();
};

void tst_KSharedCustom::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void tst_KSharedCustom::loading_data()
{
    // Files as "name|second|path|rating" ("!" as the path: a file that does not parse).
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("left");
    // -1: the song has no record.
    QTest::addColumn<int>("rating");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("next");
    const QString song = kSong;
    QTest::newRow("none") << QStringList{} << QStringList{} << -1 << 0 << 1;
    QTest::newRow("later one wins") << QStringList{"3.xml|1|" + song + "|1", "7.xml|5|" + song + "|4"}
                                    << QStringList{"7.xml"} << 4 << 7 << 8;
    QTest::newRow("earlier number is newer")
        << QStringList{"3.xml|5|" + song + "|1", "7.xml|1|" + song + "|4"} << QStringList{"3.xml"} << 1 << 3 << 8;
    QTest::newRow("not a number") << QStringList{"abc.xml|1|" + song + "|2"} << QStringList{"abc.xml"} << 2 << 0 << 1;
    QTest::newRow("two that do not parse")
        << QStringList{"3.xml|1|!|0", "5.xml|5|!|0"} << QStringList{"5.xml"} << -1 << 0 << 6;
    QTest::newRow("a path of no item") << QStringList{"4.xml|1|\\\\Alice\\Music\\nope.mp3|3"} << QStringList{"4.xml"}
                                       << -1 << 0 << 5;
    QTest::newRow("a rating out of bounds")
        << QStringList{"2.xml|1|" + song + "|9"} << QStringList{"2.xml"} << 5 << 2 << 3;
}

void tst_KSharedCustom::loading()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, left);
    QFETCH(int, rating);
    QFETCH(int, number);
    QFETCH(int, next);
    Mine m;
    for (const QString &record : records) {
        const QStringList f = record.split(u'|');
        const QByteArray text =
            f.at(2) == QLatin1String("!") ? QByteArray("<custom><path>") : customText(f.at(2), f.at(3).toInt());
        QVERIFY(m.record(f.at(0), text, f.at(1).toInt()));
    }
    KSharedCustom::loadAll();
    QCOMPARE(m.files(), left);
    QCOMPARE(KSharedCustom::nextNumber(), next);
    QCOMPARE(m.song->custom() ? m.song->custom()->rating() : -1, rating);
    if (!m.song->custom())
        return;
    QCOMPARE(m.song->custom()->number(), number);
    // Its next save goes to its own file, or to a new number when it had none.
    m.song->custom()->save();
    const int saved = number ? number : next;
    QVERIFY(QFile::exists(m.customs() + QStringLiteral("/%1.xml").arg(saved)));
    QCOMPARE(KSharedCustom::nextNumber(), number ? next : next + 1);
}

void tst_KSharedCustom::equalTimesKeepTheFirstListed()
{
    Mine m;
    QVERIFY(m.record(QStringLiteral("3.xml"), customText(kSong, 1), 1));
    QVERIFY(m.record(QStringLiteral("7.xml"), customText(kSong, 4), 1));
    const QStringList listed = QDir(m.customs()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Unsorted);
    KSharedCustom::loadAll();
    QCOMPARE(m.files(), QStringList{listed.first()});
    QCOMPARE(m.song->custom()->rating(), listed.first() == QLatin1String("3.xml") ? 1 : 4);
}

void tst_KSharedCustom::savedFile()
{
    Mine m;
    KSharedCustom::loadAll();
    QVERIFY(!QFileInfo::exists(m.customs()));
    // Markup in the values is escaped in the file; empty values are written all the same.
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("tags"), QStringLiteral("Rock & <Roll>"))
                         + KSharedCustom::fragment(QStringLiteral("comments"), QStringLiteral("<b>loud</b>")));
    m.song->custom()->save();
    m.other->setCustomXml(QString());
    m.other->custom()->save();
    QCOMPARE(m.files(), (QStringList{QStringLiteral("1.xml"), QStringLiteral("2.xml")}));
    QFile first(m.customs() + QStringLiteral("/1.xml"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<custom>\n"
                        "  <path>\\\\Alice\\Music\\Live\\a.mp3</path>\n"
                        "  <rating>0</rating>\n"
                        "  <tags>rock &amp; &lt;roll></tags>\n"
                        "  <comments>&lt;b>loud&lt;/b></comments>\n"
                        "  <thumbnail></thumbnail>\n"
                        "</custom>\n"));
    QFile second(m.customs() + QStringLiteral("/2.xml"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), customText(QStringLiteral("\\\\Alice\\Music\\Live\\b.mp3"), 0));
    // A later save rewrites the same file.
    m.song->setCustomXml(QStringLiteral("<rating>3</rating>"));
    m.song->custom()->save();
    QCOMPARE(m.files().size(), 2);
    QCOMPARE(m.song->custom()->number(), 1);

    // What was saved is what the next sign-in applies.
    m.live->deleteChild(m.song);
    auto *fresh = new KSharedFile(QStringLiteral("a.mp3"), 10, QDateTime(), QDateTime());
    m.live->addChild(fresh);
    QVERIFY(!fresh->custom());
    KSharedCustom::loadAll();
    QCOMPARE(fresh->custom()->rating(), 3);
    QCOMPARE(fresh->custom()->tags(), QStringLiteral("rock & <roll>"));
    QCOMPARE(fresh->custom()->comments(), QStringLiteral("<b>loud</b>"));
    QCOMPARE(fresh->custom()->number(), 1);
    QCOMPARE(KSharedCustom::nextNumber(), 3);
}

void tst_KSharedCustom::fragments_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("comments");
    QTest::newRow("rating only") << "<rating>4</rating>" << 4 << "old"
                                 << "c";
    QTest::newRow("rating 9") << "<rating>9</rating>" << 5 << "old"
                              << "c";
    QTest::newRow("rating -2") << "<rating>-2</rating>" << 0 << "old"
                               << "c";
    QTest::newRow("rating not a number") << "<rating>x</rating>" << 0 << "old"
                                         << "c";
    QTest::newRow("tags") << "<tags>  Rock   AND\tRoll </tags>" << 2 << "rock and roll"
                          << "c";
    QTest::newRow("paragraph") << "<comments>&lt;p style=\"x\"&gt;so &lt;b&gt;good&lt;/b&gt;&lt;/p&gt;</comments>" << 2
                               << "old"
                               << "so <b>good</b>";
    QTest::newRow("first of two") << "<rating>1</rating><rating>5</rating>" << 1 << "old"
                                  << "c";
    QTest::newRow("whole document") << "<?xml version=\"1.0\"?><custom><tags>New</tags></custom>" << 2 << "new"
                                    << "c";
    QTest::newRow("not XML") << "<rating>3" << 2 << "old"
                             << "c";
}

void tst_KSharedCustom::fragments()
{
    QFETCH(QString, fragment);
    QFETCH(int, rating);
    QFETCH(QString, tags);
    QFETCH(QString, comments);
    Mine m;
    m.song->setCustomXml(QStringLiteral("<rating>2</rating><tags>old</tags><comments>c</comments>"));
    m.song->setCustomXml(fragment);
    QCOMPARE(m.song->custom()->rating(), rating);
    QCOMPARE(m.song->custom()->tags(), tags);
    QCOMPARE(m.song->customTags(), tags);
    QCOMPARE(m.song->custom()->comments(), comments);
}

void tst_KSharedCustom::preparedPictures_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QSize>("prepared");
    QTest::newRow("folder, large") << QSize(600, 300) << true << QSize(256, 256);
    QTest::newRow("folder, tall") << QSize(300, 1000) << true << QSize(256, 256);
    QTest::newRow("folder, small") << QSize(100, 50) << true << QSize(100, 50);
    QTest::newRow("file, large") << QSize(600, 300) << false << QSize(256, 128);
    QTest::newRow("file, tall") << QSize(100, 1024) << false << QSize(25, 256);
    QTest::newRow("file, small") << QSize(100, 50) << false << QSize(100, 50);
    QTest::newRow("file, exact") << QSize(256, 256) << false << QSize(256, 256);
}

void tst_KSharedCustom::preparedPictures()
{
    QFETCH(QSize, picture);
    QFETCH(bool, folder);
    QFETCH(QSize, prepared);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::red);
    QCOMPARE(KSharedCustom::prepareThumbnailImage(image, folder).size(), prepared);
}

void tst_KSharedCustom::storedPictures()
{
    Mine m;
    QImage big(600, 300, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const QString folder = KSharedCustom::thumbnailsPath();
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"3.png", "x.png", "9.jpg"}) {
        QFile f(folder + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The next number after the largest PNG's.
    const QString made = KSharedCustom::createThumbnailFile(big, true);
    QCOMPARE(made, QDir(folder).absoluteFilePath(QStringLiteral("4.png")));
    QCOMPARE(QImage(made).size(), QSize(256, 256));

    // A record's picture is replaced in its own file; a path outside the folder never is.
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), made));
    QCOMPARE(m.song->custom()->replaceThumbnail(big), made);
    QCOMPARE(QImage(made).size(), QSize(256, 128));
    const QString outside = m.dir.path() + QStringLiteral("/mine & <yours>.png");
    QVERIFY(big.save(outside));
    const QString sneaky = folder + QStringLiteral("/../mine & <yours>.png");
    m.other->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), sneaky));
    QCOMPARE(m.other->custom()->thumbnail(), sneaky);
    const QString replaced = m.other->custom()->replaceThumbnail(big);
    QCOMPARE(replaced, QDir(folder).absoluteFilePath(QStringLiteral("5.png")));
    QCOMPARE(QImage(outside).size(), QSize(600, 300));
    // Clearing deletes only pictures of the folder.
    m.other->setCustomXml(QStringLiteral("<thumbnail/>"));
    QVERIFY(QFile::exists(outside));
    m.song->setCustomXml(QStringLiteral("<thumbnail/>"));
    QVERIFY(!QFile::exists(made));
    QVERIFY(KSharedCustom::isOwnPicture(replaced));
    QVERIFY(!KSharedCustom::isOwnPicture(sneaky));
}

void tst_KSharedCustom::commonValues()
{
    Mine m;
    QCOMPARE(KSharedCustom::commonRating({}), 0);
    QCOMPARE(KSharedCustom::commonTags({}), QString());
    QCOMPARE(KSharedCustom::commonComments({}), QString());
    m.song->setCustomXml(QStringLiteral("<rating>3</rating><tags>a b</tags><comments>c</comments>"));
    QCOMPARE(KSharedCustom::commonRating({m.song}), 3);
    // One item without a record: nothing in common.
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 0);
    QCOMPARE(KSharedCustom::commonTags({m.song, m.other}), QString());
    m.other->setCustomXml(QStringLiteral("<rating>3</rating><tags>a b</tags><comments>C</comments>"));
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 3);
    QCOMPARE(KSharedCustom::commonTags({m.song, m.other}), QStringLiteral("a b"));
    QCOMPARE(KSharedCustom::commonComments({m.song, m.other}), QString());
    m.other->setCustomXml(QStringLiteral("<rating>4</rating>"));
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 0);
}

void tst_KSharedCustom::starStrips()
{
    QCOMPARE(KSharedCustom::ratingPixmap(0).size(), QSize(73, 13));
    QCOMPARE(KSharedCustom::smallRatingPixmap(0).size(), QSize(49, 8));
    const QImage none = KSharedCustom::ratingPixmap(0).toImage();
    const QImage three = KSharedCustom::ratingPixmap(3).toImage();
    const QImage five = KSharedCustom::ratingPixmap(5).toImage();
    // Star j starts at 15 j: the third is lit at three, the fourth is not.
    const QPoint third(2 * 15 + 6, 6);
    const QPoint fourth(3 * 15 + 6, 6);
    QVERIFY(three.pixel(third) != none.pixel(third));
    QCOMPARE(three.pixel(fourth), none.pixel(fourth));
    QCOMPARE(five.pixel(fourth), three.pixel(third));
    // Between two stars nothing is drawn.
    QCOMPARE(qAlpha(five.pixel(14, 6)), 0);
    // A peer's rating of 7 draws five stars, a negative one none.
    QCOMPARE(KSharedCustom::ratingPixmap(7).toImage(), five);
    QCOMPARE(KSharedCustom::smallRatingPixmap(-3).toImage(), KSharedCustom::smallRatingPixmap(0).toImage());
}

QTEST_MAIN(tst_KSharedCustom)
#include "tst_ksharedcustom.moc"
