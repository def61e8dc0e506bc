/*
 * Exercises the custom records of shared items (rating, tags, comments, picture) from the files on
 * disk up to the dialog in which a user edits them. A record is changed by XML fragments: the
 * editor control builds one from what the user did, setCustomXml merges it into the item's record,
 * and save writes it to a numbered file that loadAll reads back. Tests that need items build a
 * Mine, whose small share tree lives in a temporary data folder. The number for the next file is
 * state shared by all records, so tests that expect certain file names call loadAll first to set
 * it for their own folder.
 */
#include "chat/ui/wchattextedit.h"
#include "core/kactionid.h"
#include "core/kmainservices.h"
#include "core/kthumbnail.h"
#include "kapplinks.h"
#include "network/knetwork.h"
#include "sharefixture.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedcustomize.h"
#include "shares/ui/wshareditemedit.h"
#include "testmainservices.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wrating.h"
#include "widgets/wtextinput.h"
#include "spin.h"

#include <QApplication>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The name is the first part of the paths that records store, so it has to agree with kSong.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
// Unescaped this reads \\Alice\Music\Live\a.mp3: user, shared folder, directory, file. It must
// match the tree that Mine builds, or loadAll finds no item for a record with this path.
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
        // Hanging the folder under the user's own share completes the path that kSong spells out.
        users->network()->users()->me()->share()->addChild(folder);
    }
    QString customs() const { return KSharedCustom::customsPath(); }
    // A record file as an earlier run wrote it, modified at the given second.
    bool record(const QString &name, const QByteArray &text, int second)
    {
        // Loading does not create the records folder, so a test that plants files has to make it
        // first.
        QDir().mkpath(customs());
        QFile file(customs() + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        // The time is set only after the contents are written and the file is closed, because a
        // later write would move it again. The file is opened anew as ReadWrite because
        // setFileTime needs an open file and WriteOnly would empty it.
        file.close();
        const QDateTime when(QDate(2024, 5, 1), QTime(12, 0, second), Qt::UTC);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    QStringList files() const
    {
        // Sorted, so that comparisons do not depend on the order in which the file system lists
        // entries. A folder that does not exist gives an empty list, which is how tests check that
        // nothing was saved.
        QStringList names = QDir(customs()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    // Members are destroyed from the last to the first, so the users fixture goes before the
    // services and the directory is removed from disk last.
    QTemporaryDir dir;
    TestMainServices services;
    std::unique_ptr<UsersFixture> users;
    // Plain pointers into the tree, not deleted here. They dangle once a test deletes the item or
    // a parent of it.
    KSharedFolderMe *folder = nullptr;
    KSharedItem *live = nullptr;
    KSharedItem *song = nullptr;
    KSharedItem *other = nullptr;
};

// Gives a record in the exact layout that save writes; savedFile compares the two byte for byte.
// The path is escaped here but the tags go in as they are, and the values are substituted one
// after another, so the path must not hold a marker such as %2.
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

// The elements a fragment holds, in order.
QStringList elementsOf(const QString &fragment)
{
    // A fragment may have several top elements, which is not a document by itself, so it is
    // wrapped in one root. One that does not parse gives "!", which no element can be called, and
    // so differs from the empty list of an empty fragment.
    QDomDocument doc;
    if (!doc.setContent(QLatin1String("<f>") + fragment + QLatin1String("</f>")))
        return {QStringLiteral("!")};
    QStringList names;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names.append(e.tagName());
    return names;
}

// Returns the text of the first element with this tag. A missing element and an empty one both
// give an empty string, so use elementsOf to tell them apart.
QString valueOf(const QString &fragment, const QString &tag)
{
    QDomDocument doc;
    doc.setContent(QLatin1String("<f>") + fragment + QLatin1String("</f>"));
    return doc.documentElement().firstChildElement(tag).text();
}

// A click on the n-th star, as the user gives a rating.
void clickStars(WRating *rating, int stars)
{
    // The width holds five stars and four gaps of 2 pixels. For a width of 73 a star is (73 - 8) /
    // 5 = 13 wide, and the third is hit at 2 * 15 + 6 + 1 = 33, near its middle. The count must be
    // from 1 to 5.
    const int star = (rating->sizeHint().width() - 8) / 5;
    const QPointF at((stars - 1) * (star + 2) + star / 2 + 1, 2);
    // The pointer moves over the star before it presses, as a real mouse would. sendEvent delivers
    // each event before it returns, so the rating can be checked right after this function.
    QMouseEvent move(QEvent::MouseMove, at, rating->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rating, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, rating->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(rating, &press);
    // The buttons of a release event are those still held afterwards, hence none.
    QMouseEvent release(QEvent::MouseButtonRelease, at, rating->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(rating, &release);
}

QImage picture(const QSize &size, const QColor &colour)
{
    // The format has no alpha channel and the fill is one colour, so a pixel read back from a
    // stored PNG can be compared exactly.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QDateTime modified(const QString &path)
{
    // A new QFileInfo for each call, since one that is kept may answer with a cached time.
    return QFileInfo(path).lastModified();
}

// A thumbnail that the test makes when it likes, as the thumbnail manager would.
class LateThumbnail : public KThumbnail
{
public:
    LateThumbnail()
        : KThumbnail(1, QStringLiteral("*clip.mp4"))
    { }
    void make(const QImage &image)
    {
        TThumbnailPicture made;
        made.image = image;
        setReceived(made);
    }
};

// A file whose thumbnail is a LateThumbnail, so that a test decides when the picture arrives,
// before or after an editor has opened.
class PictureFile : public KSharedFile
{
public:
    PictureFile()
        : KSharedFile(QStringLiteral("clip.mp4"), 10, QDateTime(), QDateTime())
    { }
    // Null until something asks the item for its thumbnail; lateItemThumbnail relies on this to
    // see that the editor did ask.
    LateThumbnail *late = nullptr;
    KThumbnail *createThumbnail() override { return late = new LateThumbnail; }
};

// The colour in the middle of what the picture control shows; invalid when it shows nothing.
QColor shownColour(const WLabelMovie *label)
{
    // The control holds its picture as encoded image data, so it has to be decoded before a pixel
    // can be read.
    const QImage shown = QImage::fromData(label->movieData());
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

QList<WSharedItemEdit *> openEditors()
{
    // The customize action does not hand back the window it opens, so it is looked up among the
    // top-level widgets. A closed dialog stays in that list until it is deleted, which is why only
    // visible ones count.
    QList<WSharedItemEdit *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<WSharedItemEdit *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}
} // namespace

// Qt Test runs initTestCase once, then the other slots in the order declared here. A slot ending
// in _data fills the table for the slot of the same name, which then runs once for each row.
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
    void editorOfOneImageFile();
    void editorStartsFromSharedValues();
    void severalItems_data();
    void severalItems();
    void commentsSurviveAnUntouchedEditor_data();
    void commentsSurviveAnUntouchedEditor();
    void chosenPictureWrittenOnlyOnConfirm_data();
    void chosenPictureWrittenOnlyOnConfirm();
    void untouchedThumbnailStays();
    void resetDeletesThePicture();
    void folderBeingCreated();
    void lateItemThumbnail_data();
    void lateItemThumbnail();
    void dialogAppliesToEachItem();
    void dialogWithNothingToApply();
    void dialogClosesWhenAnItemGoes_data();
    void dialogClosesWhenAnItemGoes();
    void customizeActionOpensTheDialog();
};

void tst_KSharedCustom::initTestCase()
{
    // Anything formatted with the default locale would otherwise vary with the machine that runs
    // the tests.
    QLocale::setDefault(QLocale::c());
}

// Each row plants record files, lets loadAll read them and states what must remain. When several
// files name the same item, the one modified last wins and the others are deleted.
void tst_KSharedCustom::loading_data()
{
    // Files as "name|second|path|rating" ("!" as the path: a file that does not parse).
    QTest::addColumn<QStringList>("records");
    // The files still there after loadAll.
    QTest::addColumn<QStringList>("left");
    // -1: the song has no record.
    QTest::addColumn<int>("rating");
    // The number of the song's record, taken from its file name; 0 when the name is not a number
    // or there is no record.
    QTest::addColumn<int>("number");
    // The number that the next new record would get: one more than the largest number found, or 1
    // when there is none.
    QTest::addColumn<int>("next");
    const QString song = kSong;
    QTest::newRow("none") << QStringList{} << QStringList{} << -1 << 0 << 1;
    // 7.xml was modified at second 5 and 3.xml at second 1, so 7.xml stays with its rating of 4
    // and the next number is 8.
    QTest::newRow("later one wins") << QStringList{"3.xml|1|" + song + "|1", "7.xml|5|" + song + "|4"}
                                    << QStringList{"7.xml"} << 4 << 7 << 8;
    // The time decides, not the number. The next number is 8 even though 7.xml is deleted, because
    // deleted files count too.
    QTest::newRow("earlier number is newer")
        << QStringList{"3.xml|5|" + song + "|1", "7.xml|1|" + song + "|4"} << QStringList{"3.xml"} << 1 << 3 << 8;
    // The record applies to its item although its name gives no number. It keeps the number 0, and
    // its first save therefore goes to a new file, 1.xml.
    QTest::newRow("not a number") << QStringList{"abc.xml|1|" + song + "|2"} << QStringList{"abc.xml"} << 2 << 0 << 1;
    // Files that do not parse are treated as duplicates of one another: the newer stays on disk,
    // and its number still counts towards the next one.
    QTest::newRow("two that do not parse")
        << QStringList{"3.xml|1|!|0", "5.xml|5|!|0"} << QStringList{"5.xml"} << -1 << 0 << 6;
    // The file is kept although no item has this path, and its number stays taken.
    QTest::newRow("a path of no item") << QStringList{"4.xml|1|\\\\Alice\\Music\\nope.mp3|3"} << QStringList{"4.xml"}
                                       << -1 << 0 << 5;
    // A rating of 9 is brought down to 5 while loading.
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
        // For "!" the text is cut off inside an open element, so that parsing fails.
        const QByteArray text =
            f.at(2) == QLatin1String("!") ? QByteArray("<custom><path>") : customText(f.at(2), f.at(3).toInt());
        QVERIFY(m.record(f.at(0), text, f.at(1).toInt()));
    }
    KSharedCustom::loadAll();
    QCOMPARE(m.files(), left);
    QCOMPARE(KSharedCustom::nextNumber(), next);
    QCOMPARE(m.song->custom() ? m.song->custom()->rating() : -1, rating);
    // Rows without a record end here, as there is nothing to save.
    if (!m.song->custom())
        return;
    QCOMPARE(m.song->custom()->number(), number);
    // Its next save goes to its own file, or to a new number when it had none.
    m.song->custom()->save();
    // For 7.xml the save goes to 7.xml again and the next number stays 8. For abc.xml the number
    // is 0, so the save takes 1 and the next number becomes 2.
    const int saved = number ? number : next;
    QVERIFY(QFile::exists(m.customs() + QStringLiteral("/%1.xml").arg(saved)));
    QCOMPARE(KSharedCustom::nextNumber(), number ? next : next + 1);
}

void tst_KSharedCustom::equalTimesKeepTheFirstListed()
{
    Mine m;
    QVERIFY(m.record(QStringLiteral("3.xml"), customText(kSong, 1), 1));
    QVERIFY(m.record(QStringLiteral("7.xml"), customText(kSong, 4), 1));
    // With equal times the first file listed is kept, and an unsorted listing follows the file
    // system, so the test asks for that order instead of assuming one. It must do so before
    // loadAll, which deletes one of the two.
    const QStringList listed = QDir(m.customs()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Unsorted);
    KSharedCustom::loadAll();
    QCOMPARE(m.files(), QStringList{listed.first()});
    QCOMPARE(m.song->custom()->rating(), listed.first() == QLatin1String("3.xml") ? 1 : 4);
}

void tst_KSharedCustom::savedFile()
{
    Mine m;
    // Sets the next number to 1 for this empty data folder. Without it the number left by an
    // earlier test would decide the file names below.
    KSharedCustom::loadAll();
    // Loading leaves a missing folder missing; the first save creates it.
    QVERIFY(!QFileInfo::exists(m.customs()));
    // Markup in the values is escaped in the file; empty values are written all the same.
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("tags"), QStringLiteral("Rock & <Roll>"))
                         + KSharedCustom::fragment(QStringLiteral("comments"), QStringLiteral("<b>loud</b>")));
    m.song->custom()->save();
    // Even an empty fragment gives the item a record, with a rating of 0 and empty texts.
    m.other->setCustomXml(QString());
    m.other->custom()->save();
    QCOMPARE(m.files(), (QStringList{QStringLiteral("1.xml"), QStringLiteral("2.xml")}));
    QFile first(m.customs() + QStringLiteral("/1.xml"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    // The layout is compared byte for byte. Tags are put in lower case when they are set, comments
    // are not, and of the markup characters "&" and "<" are escaped while ">" stays.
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
    // A new item of the same name has the same path but starts without a record; only loadAll
    // connects it with 1.xml. The old song is deleted, so m.song must not be used from here on.
    auto *fresh = new KSharedFile(QStringLiteral("a.mp3"), 10, QDateTime(), QDateTime());
    m.live->addChild(fresh);
    QVERIFY(!fresh->custom());
    KSharedCustom::loadAll();
    QCOMPARE(fresh->custom()->rating(), 3);
    // The last fragment held only a rating, yet tags and comments are still in the file: a
    // fragment changes just the elements it names.
    QCOMPARE(fresh->custom()->tags(), QStringLiteral("rock & <roll>"));
    QCOMPARE(fresh->custom()->comments(), QStringLiteral("<b>loud</b>"));
    QCOMPARE(fresh->custom()->number(), 1);
    // 1.xml and 2.xml are on disk, so the next number is 3.
    QCOMPARE(KSharedCustom::nextNumber(), 3);
}

// Each row is applied over a record with the rating 2, the tags "old" and the comment "c". An
// expected value equal to one of these means that the fragment left it alone.
void tst_KSharedCustom::fragments_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("comments");
    QTest::newRow("rating only") << "<rating>4</rating>" << 4 << "old"
                                 << "c";
    // Ratings are held between 0 and 5: 9 becomes 5, and in the next row -2 becomes 0.
    QTest::newRow("rating 9") << "<rating>9</rating>" << 5 << "old"
                              << "c";
    QTest::newRow("rating -2") << "<rating>-2</rating>" << 0 << "old"
                               << "c";
    // Text that is not a number sets the rating to 0; it does not keep the 2.
    QTest::newRow("rating not a number") << "<rating>x</rating>" << 0 << "old"
                                         << "c";
    // Tags lose the spaces at both ends, each run of spaces or tabs becomes one space, and the
    // letters become lower case.
    QTest::newRow("tags") << "<tags>  Rock   AND\tRoll </tags>" << 2 << "rock and roll"
                          << "c";
    // A paragraph around the whole comment is taken off together with its attributes, while the
    // markup inside it stays.
    QTest::newRow("paragraph") << "<comments>&lt;p style=\"x\"&gt;so &lt;b&gt;good&lt;/b&gt;&lt;/p&gt;</comments>" << 2
                               << "old"
                               << "so <b>good</b>";
    // When an element appears twice the first one counts.
    QTest::newRow("first of two") << "<rating>1</rating><rating>5</rating>" << 1 << "old"
                                  << "c";
    // A complete document works like a bare fragment: its XML declaration and its custom root are
    // accepted.
    QTest::newRow("whole document") << "<?xml version=\"1.0\"?><custom><tags>New</tags></custom>" << 2 << "new"
                                    << "c";
    // Input that does not parse changes nothing, not even the rating that can be read at its
    // start.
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
    // Gives the values that count as untouched in the table; the second call is the one under
    // test.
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
    // A folder's picture becomes a square of 256 when both sides are larger, whatever its
    // proportions.
    QTest::newRow("folder, large") << QSize(600, 300) << true << QSize(256, 256);
    QTest::newRow("folder, tall") << QSize(300, 1000) << true << QSize(256, 256);
    // Small pictures are neither enlarged nor made square.
    QTest::newRow("folder, small") << QSize(100, 50) << true << QSize(100, 50);
    // A file's picture keeps its proportions and its longer side becomes 256: 600 by 300 gives 256
    // by 128, and 100 by 1024 is divided by 4 to 25 by 256.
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
    // Only the names matter here, so the files stay empty. x.png has no number and 9.jpg is not a
    // PNG, which leaves 3 as the largest number.
    for (const char *name : {"3.png", "x.png", "9.jpg"}) {
        QFile f(folder + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The next number after the largest PNG's.
    const QString made = KSharedCustom::createThumbnailFile(big, true);
    QCOMPARE(made, QDir(folder).absoluteFilePath(QStringLiteral("4.png")));
    // The second argument was true, so the picture was prepared as for a folder, cropped to a
    // square.
    QCOMPARE(QImage(made).size(), QSize(256, 256));

    // A record's picture is replaced in its own file; a path outside the folder never is.
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), made));
    // The same path comes back because the picture is in the thumbnails folder. The song is a
    // file, so the new picture is fitted to 256 by 128 instead of cropped.
    QCOMPARE(m.song->custom()->replaceThumbnail(big), made);
    QCOMPARE(QImage(made).size(), QSize(256, 128));
    // The name holds characters that are markup in XML, so it survives the record only if fragment
    // escapes it.
    const QString outside = m.dir.path() + QStringLiteral("/mine & <yours>.png");
    QVERIFY(big.save(outside));
    // This path begins with the thumbnails folder but leads out of it through "..", so comparing
    // the beginnings of the paths would not be enough.
    const QString sneaky = folder + QStringLiteral("/../mine & <yours>.png");
    m.other->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), sneaky));
    QCOMPARE(m.other->custom()->thumbnail(), sneaky);
    const QString replaced = m.other->custom()->replaceThumbnail(big);
    // A picture outside the folder is left as it is and the new one gets its own file: 4.png is
    // the largest, so this is 5.png.
    QCOMPARE(replaced, QDir(folder).absoluteFilePath(QStringLiteral("5.png")));
    QCOMPARE(QImage(outside).size(), QSize(600, 300));
    // Clearing deletes only pictures of the folder.
    m.other->setCustomXml(QStringLiteral("<thumbnail/>"));
    QVERIFY(QFile::exists(outside));
    m.song->setCustomXml(QStringLiteral("<thumbnail/>"));
    QVERIFY(!QFile::exists(made));
    // What counts is where a path leads, not how it is spelled.
    QVERIFY(KSharedCustom::isOwnPicture(replaced));
    QVERIFY(!KSharedCustom::isOwnPicture(sneaky));
}

void tst_KSharedCustom::commonValues()
{
    Mine m;
    // An empty list has nothing in common and gives the same values as an item without a record.
    QCOMPARE(KSharedCustom::commonRating({}), 0);
    QCOMPARE(KSharedCustom::commonTags({}), QString());
    QCOMPARE(KSharedCustom::commonComments({}), QString());
    m.song->setCustomXml(QStringLiteral("<rating>3</rating><tags>a b</tags><comments>c</comments>"));
    QCOMPARE(KSharedCustom::commonRating({m.song}), 3);
    // One item without a record: nothing in common.
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 0);
    QCOMPARE(KSharedCustom::commonTags({m.song, m.other}), QString());
    // Rating and tags now agree, but the comments "c" and "C" differ in case, which is enough for
    // no common comment.
    m.other->setCustomXml(QStringLiteral("<rating>3</rating><tags>a b</tags><comments>C</comments>"));
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 3);
    QCOMPARE(KSharedCustom::commonTags({m.song, m.other}), QStringLiteral("a b"));
    QCOMPARE(KSharedCustom::commonComments({m.song, m.other}), QString());
    // Only the rating changes, to 4 against 3. The result 0 thus stands both for "not rated" and
    // for "not the same".
    m.other->setCustomXml(QStringLiteral("<rating>4</rating>"));
    QCOMPARE(KSharedCustom::commonRating({m.song, m.other}), 0);
}

void tst_KSharedCustom::starStrips()
{
    // Five stars of 13 pixels and four gaps of 2 make 73.
    QCOMPARE(KSharedCustom::ratingPixmap(0).size(), QSize(73, 13));
    QCOMPARE(KSharedCustom::smallRatingPixmap(0).size(), QSize(49, 8));
    const QImage none = KSharedCustom::ratingPixmap(0).toImage();
    const QImage three = KSharedCustom::ratingPixmap(3).toImage();
    const QImage five = KSharedCustom::ratingPixmap(5).toImage();
    // Star j starts at 15 j: the third is lit at three, the fourth is not.
    const QPoint third(2 * 15 + 6, 6);
    // Offset 6 is the middle of a star 13 pixels wide, so the points lie at x = 36 in the third
    // star and x = 51 in the fourth.
    const QPoint fourth(3 * 15 + 6, 6);
    QVERIFY(three.pixel(third) != none.pixel(third));
    QCOMPARE(three.pixel(fourth), none.pixel(fourth));
    // A lit star looks the same in every position, so pixels at the same offset can be compared.
    QCOMPARE(five.pixel(fourth), three.pixel(third));
    // Between two stars nothing is drawn.
    QCOMPARE(qAlpha(five.pixel(14, 6)), 0);
    // A peer's rating of 7 draws five stars, a negative one none.
    QCOMPARE(KSharedCustom::ratingPixmap(7).toImage(), five);
    QCOMPARE(KSharedCustom::smallRatingPixmap(-3).toImage(), KSharedCustom::smallRatingPixmap(0).toImage());
}

void tst_KSharedCustom::editorOfOneImageFile()
{
    Mine m;
    auto *cover = new KSharedFile(QStringLiteral("cover.jpg"), 10, QDateTime(), QDateTime());
    m.live->addChild(cover);
    cover->setCustomXml(QStringLiteral("<rating>4</rating><tags>sea</tags>"));
    // An image file is its own picture: no picture can be chosen, reset or written.
    WSharedCustomize image({cover}, false);
    QVERIFY(image.pictureControl()->isReadOnly());
    QVERIFY(!image.pictureControl()->isResetEnabled());
    // With a single item the fragment names each element that can be edited, even those the user
    // did not touch. For an image file the thumbnail is left out.
    const QString xml = image.customXml();
    QCOMPARE(elementsOf(xml), (QStringList{"rating", "tags", "comments"}));
    QCOMPARE(valueOf(xml, QStringLiteral("rating")), QStringLiteral("4"));
    QCOMPARE(valueOf(xml, QStringLiteral("tags")), QStringLiteral("sea"));
    // Asking for the fragment made no thumbnails folder, as there was no picture to write.
    QVERIFY(!QFileInfo::exists(KSharedCustom::thumbnailsPath()));

    // Another file without a record: every element, the picture empty.
    WSharedCustomize song({m.song}, false);
    QVERIFY(!song.pictureControl()->isReadOnly());
    QVERIFY(!song.pictureControl()->isResetEnabled());
    // Default means that the item has no picture of its own, neither stored nor newly chosen.
    QVERIFY(song.isDefault());
    const QString songXml = song.customXml();
    QCOMPARE(elementsOf(songXml), (QStringList{"thumbnail", "rating", "tags", "comments"}));
    QCOMPARE(valueOf(songXml, QStringLiteral("thumbnail")), QString());
    QCOMPARE(valueOf(songXml, QStringLiteral("rating")), QStringLiteral("0"));
}

void tst_KSharedCustom::editorStartsFromSharedValues()
{
    Mine m;
    m.song->setCustomXml(QStringLiteral("<rating>2</rating><tags>rock live</tags><comments>Live take</comments>"));
    m.other->setCustomXml(QStringLiteral("<rating>4</rating><tags>rock live</tags><comments>Live take</comments>"));
    WSharedCustomize several({m.song, m.other}, true);
    // The ratings 2 and 4 differ, so the control starts at 0, while the equal tags and comments
    // are filled in.
    QCOMPARE(several.ratingControl()->rating(), 0);
    // Filling in the first values must not mark a control as modified. For several items the
    // fragment holds only what was modified, so a false mark would overwrite the values of each
    // item.
    QVERIFY(!several.ratingControl()->isModified());
    QCOMPARE(several.tagsEdit()->text(), QStringLiteral("rock live"));
    QVERIFY(!several.tagsEdit()->isModified());
    QCOMPARE(several.commentsEditor()->toPlainText(), QStringLiteral("Live take"));
    // Only one item's picture can be edited.
    QVERIFY(several.pictureControl()->isReadOnly());
    QCOMPARE(several.pictureControl()->size(), QSize(81, 81));
    // The heading has no accessor, so it is looked for by its text among the child labels.
    const QList<QLabel *> labels = several.findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->text() == QLatin1String("<b>You can customize appearance of these elements:</b>");
    }));
    // The placeholder is transparent but for its text and frame.
    const QImage placeholder = several.placeholder().toImage();
    QCOMPARE(placeholder.size(), QSize(73, 73));
    // Row 36 is the middle of 73. Column 0 is the frame and column 1 lies just inside it.
    QCOMPARE(placeholder.pixelColor(1, 36).alpha(), 0);
    QVERIFY(placeholder.pixelColor(0, 36).alpha() > 0);
}

void tst_KSharedCustom::severalItems_data()
{
    QTest::addColumn<QString>("songXml");
    QTest::addColumn<QString>("otherXml");
    // What the user does: "tags" types into the tags, "cleared" types and erases,
    // "stars" gives three stars, "comment" replaces the comment, "" nothing.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("elements");
    // After the fragment is applied to each: "rating|tags|comments" of the song, then the other.
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("other");
    // The two records differ in rating and tags and share the comment, so a value wrongly sent
    // along would show in at least one of the items.
    const QString a = QStringLiteral("<rating>2</rating><tags>a</tags><comments>Live take</comments>");
    const QString b = QStringLiteral("<rating>4</rating><tags>b</tags><comments>Live take</comments>");
    QTest::newRow("tags edited, ratings kept") << a << b << "tags" << QStringList{"tags"} << "2|jazz live|Live take"
                                               << "4|jazz live|Live take";
    QTest::newRow("three stars, tags kept") << a << b << "stars" << QStringList{"rating"} << "3|a|Live take"
                                            << "3|b|Live take";
    // The field is empty before and after, but it was modified, so empty tags are sent and both
    // items lose theirs. An untouched empty field sends nothing.
    QTest::newRow("tags typed and cleared") << a << b << "cleared" << QStringList{"tags"} << "2||Live take"
                                            << "4||Live take";
    QTest::newRow("comment replaced") << a << b << "comment" << QStringList{"comments"} << "2|a|Great"
                                      << "4|b|Great";
    QTest::newRow("nothing changed") << a << b << "" << QStringList{} << "2|a|Live take"
                                     << "4|b|Live take";
    // Items without records must come out as they were; "0||" is also what the test writes for an
    // item that has no record.
    QTest::newRow("nothing changed, no records") << QString() << QString() << "" << QStringList{} << "0||"
                                                 << "0||";
}

void tst_KSharedCustom::severalItems()
{
    QFETCH(QString, songXml);
    QFETCH(QString, otherXml);
    QFETCH(QString, edit);
    QFETCH(QStringList, elements);
    QFETCH(QString, song);
    QFETCH(QString, other);
    Mine m;
    if (!songXml.isEmpty())
        m.song->setCustomXml(songXml);
    if (!otherXml.isEmpty())
        m.other->setCustomXml(otherXml);
    // The editor reads the common values when it is built, so the records have to be set before
    // this.
    WSharedCustomize editor({m.song, m.other}, false);
    if (edit == QLatin1String("tags")) {
        // The spaces and capitals are typed on purpose: the records must end up with "jazz live".
        QTest::keyClicks(editor.tagsEdit(), QStringLiteral("  Jazz   Live "));
    } else if (edit == QLatin1String("cleared")) {
        QTest::keyClicks(editor.tagsEdit(), QStringLiteral("x"));
        QTest::keyClick(editor.tagsEdit(), Qt::Key_Backspace);
    } else if (edit == QLatin1String("stars")) {
        clickStars(editor.ratingControl(), 3);
        QCOMPARE(editor.ratingControl()->rating(), 3);
    } else if (edit == QLatin1String("comment")) {
        // The shared comment is already in the editor, and typing without selecting it first would
        // add to it.
        editor.commentsEditor()->selectAll();
        QTest::keyClicks(editor.commentsEditor()->edit(), QStringLiteral("Great"));
    }
    const QString xml = editor.customXml();
    QCOMPARE(elementsOf(xml), elements);
    QVERIFY(!QFileInfo::exists(KSharedCustom::thumbnailsPath()));
    const auto state = [](KSharedItem *item) {
        const KSharedCustom *custom = item->custom();
        // Tags and comments go in with one call, so a marker such as %3 within the tags would not
        // be replaced by the comment.
        return custom ? QStringLiteral("%1|%2|%3").arg(custom->rating()).arg(custom->tags(), custom->comments())
                      : QStringLiteral("0||");
    };
    // An empty fragment is not applied, because setCustomXml would give an item without a record
    // an empty one.
    if (!xml.isEmpty()) {
        m.song->setCustomXml(xml);
        m.other->setCustomXml(xml);
    }
    QCOMPARE(state(m.song), song);
    QCOMPARE(state(m.other), other);
}

// Comments are stored as rich text, so an entity or a line break belongs to the value itself. The
// rows hold forms that a trip through a text editor could easily rewrite.
void tst_KSharedCustom::commentsSurviveAnUntouchedEditor_data()
{
    QTest::addColumn<QString>("comments");
    QTest::newRow("none") << QString();
    QTest::newRow("plain") << QStringLiteral("Nice song");
    QTest::newRow("escaped markup") << QStringLiteral("Tom &amp; Jerry &lt;live&gt;");
    QTest::newRow("two lines") << QStringLiteral("first<br />second");
}

void tst_KSharedCustom::commentsSurviveAnUntouchedEditor()
{
    QFETCH(QString, comments);
    Mine m;
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("comments"), comments));
    // The fragment escapes the comment once more for XML, and reading it takes off just that one
    // layer.
    QCOMPARE(m.song->custom()->comments(), comments);
    // One item: the comment always travels, and comes back as it was.
    WSharedCustomize one({m.song}, false);
    // The fragment comes from an editor nobody touched, so any wrapping or rewriting of the text
    // by the editor would show as a changed comment.
    m.song->setCustomXml(one.customXml());
    QCOMPARE(m.song->custom()->comments(), comments);
    // Several with that comment: it does not travel at all.
    m.other->setCustomXml(KSharedCustom::fragment(QStringLiteral("comments"), comments));
    WSharedCustomize several({m.song, m.other}, false);
    QCOMPARE(several.customXml(), QString());
}

void tst_KSharedCustom::chosenPictureWrittenOnlyOnConfirm_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QString>("file");
    // A file's picture fits within 256 by 256; a directory's is cropped square.
    QTest::newRow("file") << "song" << QSize(256, 128) << "8.png";
    // 7.png is there from the start, so a new picture gets the number 8.
    QTest::newRow("directory") << "live" << QSize(256, 256) << "8.png";
    // The item already uses 7.png, so the chosen picture replaces it in the same file instead of
    // taking a new number.
    QTest::newRow("file with a picture of ours") << "own" << QSize(256, 128) << "7.png";
}

void tst_KSharedCustom::chosenPictureWrittenOnlyOnConfirm()
{
    QFETCH(QString, which);
    QFETCH(QSize, stored);
    QFETCH(QString, file);
    Mine m;
    const QString folder = KSharedCustom::thumbnailsPath();
    QVERIFY(QDir().mkpath(folder));
    const QString seven = QDir(folder).absoluteFilePath(QStringLiteral("7.png"));
    // Small and red, so that a write to this file too early would show in its size.
    QVERIFY(picture(QSize(40, 40), Qt::red).save(seven));
    KSharedItem *item = which == QLatin1String("live") ? m.live : m.song;
    if (which == QLatin1String("own"))
        item->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), seven));

    WSharedCustomize editor({item}, false);
    // Only the row "own" starts with a stored picture.
    QCOMPARE(editor.isDefault(), which != QLatin1String("own"));
    editor.setThumbnail(picture(QSize(600, 300), Qt::blue));
    QVERIFY(!editor.isDefault());
    QVERIFY(editor.pictureControl()->isResetEnabled());
    // Held in memory until the user confirms.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("7.png")});
    // In the row "own" this file will be replaced, but it must still be the old one here.
    QCOMPARE(QImage(seven).size(), QSize(40, 40));

    // Building the fragment is what writes the picture to disk, so customXml belongs to the moment
    // of confirming and is not a mere query.
    const QString xml = editor.customXml();
    const QString path = QDir(folder).absoluteFilePath(file);
    QCOMPARE(valueOf(xml, QStringLiteral("thumbnail")), path);
    const QImage written(path);
    QCOMPARE(written.size(), stored);
    QCOMPARE(written.pixelColor(10, 10), QColor(Qt::blue));
    item->setCustomXml(xml);
    QCOMPARE(item->custom()->thumbnail(), path);
    // In the first two rows 7.png belongs to nobody here and must stay. In the row "own" the
    // fragment names the path the record already had, and applying it must not delete that file as
    // an old picture.
    QVERIFY(QFile::exists(seven));
}

void tst_KSharedCustom::untouchedThumbnailStays()
{
    Mine m;
    const QString made = KSharedCustom::createThumbnailFile(picture(QSize(40, 30), Qt::green), false);
    QVERIFY(!made.isEmpty());
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), made));
    // Contents and time are kept to prove that the file is not written again, not even with the
    // same picture.
    QFile before(made);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    const QDateTime when = modified(made);

    WSharedCustomize editor({m.song}, false);
    QVERIFY(!editor.isDefault());
    QVERIFY(editor.pictureControl()->isResetEnabled());
    clickStars(editor.ratingControl(), 5);
    const QString xml = editor.customXml();
    // The path travels with the rating, since an empty thumbnail element would delete the picture.
    QCOMPARE(valueOf(xml, QStringLiteral("thumbnail")), made);
    m.song->setCustomXml(xml);
    QCOMPARE(m.song->custom()->thumbnail(), made);
    QCOMPARE(m.song->custom()->rating(), 5);
    QFile after(made);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    QCOMPARE(modified(made), when);
    // No second copy was made under a new number.
    QCOMPARE(QDir(KSharedCustom::thumbnailsPath()).entryList(QDir::Files).size(), 1);
}

void tst_KSharedCustom::resetDeletesThePicture()
{
    Mine m;
    const QString made = KSharedCustom::createThumbnailFile(picture(QSize(40, 30), Qt::green), false);
    m.song->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), made));
    WSharedCustomize editor({m.song}, false);
    // A picture is chosen first, so that the reset has to drop both the one held in memory and the
    // stored one.
    editor.setThumbnail(picture(QSize(90, 90), Qt::blue));
    editor.resetThumbnail();
    QVERIFY(editor.isDefault());
    QVERIFY(editor.chosen().isNull());
    QVERIFY(!editor.pictureControl()->isResetEnabled());
    const QString xml = editor.customXml();
    // The element has to be present and empty. Were it left out, the record would keep its old
    // picture.
    QCOMPARE(elementsOf(xml).first(), QStringLiteral("thumbnail"));
    QCOMPARE(valueOf(xml, QStringLiteral("thumbnail")), QString());
    // The old picture goes when the fragment is applied, and no new one was written.
    QVERIFY(QFile::exists(made));
    m.song->setCustomXml(xml);
    QVERIFY(!m.song->custom()->hasThumbnail());
    QVERIFY(!QFile::exists(made));
    QCOMPARE(QDir(KSharedCustom::thumbnailsPath()).entryList(QDir::Files), QStringList());
}

void tst_KSharedCustom::folderBeingCreated()
{
    Mine m;
    // An empty list stands for a folder that does not exist yet. The editor then acts as for one
    // item: the picture can be chosen and each element goes into the fragment.
    WSharedCustomize editor({}, true);
    QVERIFY(!editor.pictureControl()->isReadOnly());
    QCOMPARE(editor.ratingControl()->rating(), 0);
    QCOMPARE(editor.tagsEdit()->text(), QString());
    QCOMPARE(editor.commentsEditor()->toPlainText(), QString());
    const QList<QLabel *> labels = editor.findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->text() == QLatin1String("<b>You can customize appearance of this element:</b>");
    }));
    editor.setThumbnail(picture(QSize(600, 300), Qt::blue));
    const QString xml = editor.customXml();
    QCOMPARE(elementsOf(xml), (QStringList{"thumbnail", "rating", "tags", "comments"}));
    // With no item to ask, the picture is prepared as for a folder: 600 by 300 is cropped to 256
    // by 256.
    QCOMPARE(QImage(valueOf(xml, QStringLiteral("thumbnail"))).size(), QSize(256, 256));
    QCOMPARE(valueOf(xml, QStringLiteral("comments")), QString());
}

void tst_KSharedCustom::lateItemThumbnail_data()
{
    // What happens before the item's thumbnail is made: "" nothing, "chosen" a picture is
    // dropped, "reset" the picture is reset, "before" it was made before the editor opened.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("made while open") << "" << QColor(Qt::green);
    QTest::newRow("picture chosen meanwhile") << "chosen" << QColor(Qt::blue);
    // This colour is not compared; the row is checked by the size of the placeholder instead.
    QTest::newRow("reset meanwhile") << "reset" << QColor();
    QTest::newRow("made before") << "before" << QColor(Qt::green);
}

void tst_KSharedCustom::lateItemThumbnail()
{
    QFETCH(QString, meanwhile);
    QFETCH(QColor, shown);
    Mine m;
    auto *clip = new PictureFile;
    m.live->addChild(clip);
    clip->setHasThumbnail(true);
    if (meanwhile == QLatin1String("before")) {
        // Asking for the thumbnail creates the LateThumbnail, so the next line has an object to
        // complete.
        clip->thumbnail();
        clip->late->make(picture(QSize(60, 60), Qt::green));
    }
    WSharedCustomize editor({clip}, false);
    // Unless it was made before, the thumbnail exists now because the editor asked for it.
    QVERIFY(clip->late);
    if (meanwhile.isEmpty())
        QVERIFY(!shownColour(editor.pictureControl()).isValid());
    if (meanwhile == QLatin1String("chosen"))
        editor.setThumbnail(picture(QSize(60, 60), Qt::blue));
    if (meanwhile == QLatin1String("reset"))
        editor.resetThumbnail();
    // The picture arrives after the user's choice or reset and must not replace what that left in
    // the control.
    if (meanwhile != QLatin1String("before"))
        clip->late->make(picture(QSize(60, 60), Qt::green));
    const QColor colour = shownColour(editor.pictureControl());
    if (meanwhile == QLatin1String("reset")) {
        // The placeholder: transparent in its middle but for its text.
        QCOMPARE(QImage::fromData(editor.pictureControl()->movieData()).size(), QSize(73, 73));
    } else {
        QCOMPARE(colour, shown);
    }
}

void tst_KSharedCustom::dialogAppliesToEachItem()
{
    Mine m;
    // Sets the next number for this folder, as the names 1.xml and 2.xml are expected below.
    KSharedCustom::loadAll();
    m.song->setCustomXml(QStringLiteral("<rating>1</rating><tags>a</tags>"));
    m.other->setCustomXml(QStringLiteral("<rating>2</rating><tags>b</tags>"));
    // The dialog deletes itself some time after it closes; the QPointer turns null then and so can
    // be waited for.
    QPointer<WSharedItemEdit> dialog = WSharedItemEdit::open({m.song, m.other}, nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->title(), QStringLiteral("Customization"));
    QCOMPARE(dialog->subTitle(), QStringLiteral("Customize appearance of these elements"));
    QVERIFY(dialog->minimumWidth() >= 400);
    clickStars(dialog->customize()->ratingControl(), 3);
    // The click applies and saves before it returns, so the records can be checked at once. Only
    // the deletion of the dialog needs the event loop.
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(m.song->custom()->rating(), 3);
    QCOMPARE(m.other->custom()->rating(), 3);
    // The tags differed and were not touched, so each item keeps its own.
    QCOMPARE(m.song->custom()->tags(), QStringLiteral("a"));
    QCOMPARE(m.other->custom()->tags(), QStringLiteral("b"));
    // Each record is saved.
    QCOMPARE(m.files(), (QStringList{QStringLiteral("1.xml"), QStringLiteral("2.xml")}));
    QTRY_VERIFY(!dialog);

    QPointer<WSharedItemEdit> one = WSharedItemEdit::open({m.song}, nullptr);
    QCOMPARE(one->subTitle(), QStringLiteral("Customize appearance of this element"));
    one->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!one);
}

void tst_KSharedCustom::dialogWithNothingToApply()
{
    Mine m;
    KSharedCustom::loadAll();
    QPointer<WSharedItemEdit> dialog = WSharedItemEdit::open({m.song, m.other}, nullptr);
    // Counts the signal, since a dialog on its way to closing could still be visible for a moment.
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    // Lets the event loop run long enough for a dialog that had started to close to finish doing
    // so.
    QTest::qWait(300);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.count(), 0);
    // OK without a change must not leave empty records behind, neither in memory nor on disk.
    QVERIFY(!m.song->custom());
    QCOMPARE(m.files(), QStringList());
    // The dialog is still open after that OK, and Cancel has to be able to close it.
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(m.files(), QStringList());
}

// The rows differ in who deletes the item: its directory, the folder above that directory, or a
// plain delete that tells no parent beforehand.
void tst_KSharedCustom::dialogClosesWhenAnItemGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted by its directory") << "child";
    QTest::newRow("its directory deleted") << "parent";
    QTest::newRow("deleted without a word") << "direct";
}

void tst_KSharedCustom::dialogClosesWhenAnItemGoes()
{
    QFETCH(QString, how);
    Mine m;
    KSharedCustom::loadAll();
    // Set but not saved, so a file found at the end could come only from the dialog.
    m.other->setCustomXml(QStringLiteral("<rating>2</rating>"));
    QPointer<WSharedItemEdit> dialog = WSharedItemEdit::open({m.song, m.other}, nullptr);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    // Gives a later OK something to apply: a rating of 5 reaching the other item would show
    // against its 2.
    clickStars(dialog->customize()->ratingControl(), 5);
    if (how == QLatin1String("child"))
        m.live->deleteChild(m.song);
    else if (how == QLatin1String("parent"))
        m.folder->deleteChild(m.live);
    else
        delete m.song;
    // An OK that still reaches the fading dialog applies nothing.
    if (dialog)
        dialog->acceptEdit();
    QTRY_VERIFY(!dialog);
    // Exactly one result, and it is Rejected: the late OK neither finishes the dialog again nor
    // turns the result into an acceptance.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // In the row "parent" the other file was deleted along with the directory, so it must not be
    // read.
    if (how != QLatin1String("parent"))
        QCOMPARE(m.other->custom()->rating(), 2);
    QCOMPARE(m.files(), QStringList());
}

void tst_KSharedCustom::customizeActionOpensTheDialog()
{
    Mine m;
    ChosenRowsModel model;
    model.items = {m.song, m.other};
    // The prompts are global. The action counts as connected only while they are set, so the test
    // starts from none.
    KMainServices::setPrompts(nullptr);
    QVERIFY(!KAbstractSharedItemModel::isActionConnected(ActionCustomize));
    KMainServices::setPrompts(&KAppLinks::windowPrompts());
    QVERIFY(KAbstractSharedItemModel::isActionConnected(ActionCustomize));
    QVERIFY(model.execAction(ActionCustomize, model.all(), nullptr));
    const QList<WSharedItemEdit *> editors = openEditors();
    // Exactly one, which also requires that earlier tests have closed their dialogs.
    QCOMPARE(editors.size(), 1);
    QPointer<WSharedItemEdit> editor = editors.first();
    QCOMPARE(editor->subTitle(), QStringLiteral("Customize appearance of these elements"));
    clickStars(editor->customize()->ratingControl(), 4);
    editor->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(m.song->custom()->rating(), 4);
    QCOMPARE(m.other->custom()->rating(), 4);
    QTRY_VERIFY(!editor);
    // Takes the global prompts away again, so that they do not stay set for whatever runs next.
    KMainServices::setPrompts(nullptr);
}

// The class with Q_OBJECT is declared in a source file, so its generated code has to be included
// below it.
QTEST_MAIN(tst_KSharedCustom)
#include "tst_ksharedcustom.moc"
