/*
 * Qt Test cases for the folders the local user shares, from definition XML to a tree of items read
 * from disk. Most tests build a Mine, whose temporary data folder and small network of users and
 * groups serve the folder code for as long as the object lives. A folder is made from XML
 * elements, alone or hung in the user's own tree, and is then saved, looked up by path, changed or
 * scanned. Scans and password reads end through the event loop, so those tests wait with a signal
 * spy or a timed wait before they look at the result. The _data slots hold the cases for the slot
 * of the same name.
 */
#include "spin.h"
#include "core/kmainservices.h"
#include "testmainservices.h"
#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharedindex.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The id 1 returns as the start of the secret keys ("1/..."), and the name Alice is the first part
// of the paths that lead to my folders.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
// groupsText() counts on there being exactly these three: a folder that lists ids 1, 2 and 3 reads
// "All". A fourth group here would change that result.
const QString kGroups = QStringLiteral("<group><id>1</id><name>Friends</name></group>"
                                       "<group><id>2</id><name>Band</name></group>"
                                       "<group><id>3</id><name>Work</name></group>");

// The application object as far as my folders need it: the data folder and the network.
using TestServices = TestMainServices;

// Me (Alice) with three groups; Bob is in Friends and Band, Dave in none.
struct Mine
{
    // The data folder and the network are in place before any folder is made, because a folder's
    // constructor already looks up its groups and may start to read its source and password.
    Mine()
    {
        // QTemporaryDir deletes the directory with its contents when the fixture goes, so each
        // test starts from an empty data folder.
        services.dataDir = dir.path();
        users = std::make_unique<UsersFixture>(kMe, kGroups);
        services.net = users->network();
        KUserList *list = users->network()->users();
        list->updateUser(users->element(
            QStringLiteral("<accepteduser><id>2</id><name>Bob</name><group>1</group><group>2</group></accepteduser>")));
        // With no group element Dave is a contact who belongs to no group, the case in which only
        // a folder for all groups gives access.
        list->updateUser(users->element(QStringLiteral("<accepteduser><id>4</id><name>Dave</name></accepteduser>")));
    }
    KUserShare *root() const { return users->network()->users()->me()->share(); }
    KUser *user(int id) const { return users->network()->users()->userById(id); }
    KGroup *group(int id) const { return users->network()->groups()->groupById(id); }
    // A folder from definition elements, made as the reading makes it.
    KSharedFolderMe *folder(const QString &elements)
    {
        // The elements go in as raw XML, so a caller must escape names and paths first. The new
        // folder has no parent yet: the caller owns it, through a unique_ptr or by adding it to
        // the tree as shared() does.
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder>%1</sharedfolder>").arg(elements));
        return new KSharedFolderMe(doc.documentElement());
    }
    // One of my folders in my tree, with the directory Live holding a.mp3.
    KSharedFolderMe *shared(const QString &name, const QString &source, const QString &more = QString())
    {
        // Name and source are plain text and are escaped here, while more is inserted as XML. The
        // arg() with three values replaces all places in one pass, so a percent sign in a name is
        // not taken for a place marker.
        KSharedFolderMe *f = folder(QStringLiteral("<name>%1</name><source>%2</source>%3")
                                        .arg(name.toHtmlEscaped(), source.toHtmlEscaped(), more));
        const QDateTime when(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        // The items exist in memory only. For the source /m the directory's path is the text
        // /m/Live, and nothing of that name has to be on the disk.
        auto *live = new KSharedDirectory(source + QStringLiteral("/Live"), QStringLiteral("Live"), when, when);
        live->addChild(new KSharedFile(QStringLiteral("a.mp3"), 10, when, when));
        f->addChild(live);
        // From here the folder belongs to my tree, which is what the lookups by path search. Tests
        // that use shared() therefore never delete the folder themselves.
        root()->addChild(f);
        return f;
    }
    // The name is the plain one, not the escaped one: the folder Rock & Roll is kept in "Rock &
    // Roll.xml".
    QString definitionFile(const QString &name) const
    {
        return KSharedFolderMe::definitionsPath() + QStringLiteral("/") + name + QStringLiteral(".xml");
    }

    // Members are destroyed in reverse order: first the users with their tree of folders, then the
    // services, and last the directory on the disk. Keep this order, as the folders use the other
    // two.
    QTemporaryDir dir;
    TestServices services;
    std::unique_ptr<UsersFixture> users;
};

// Makes the missing parent directories too, so a test can name a deep file at once. Returns true
// only when all the bytes were taken, and callers check it so that a failed setup is not mistaken
// for a failed scan.
bool writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Names of a tree below a container, "dir/" for directories, depth first in child order.
QStringList treeOf(const KSharedItem *item, const QString &prefix = QString())
{
    QStringList names;
    const QList<KSharedItem *> children = item->children();
    for (const KSharedItem *child : children) {
        if (child->isDirectory()) {
            names.append(prefix + child->name() + u'/');
            names += treeOf(child, prefix + child->name() + u'/');
        } else {
            names.append(prefix + child->name());
        }
    }
    return names;
}

// A file that cannot be opened gives the same empty array as an empty one. Comparing with a text
// that is not empty therefore also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Qt Test calls the private slots in the order of declaration, initTestCase() once before the
// others. A slot with a _data partner runs once for each row, and each run makes a new Mine, so no
// state passes from one row to the next.
class tst_KSharedFolderMe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void savedFile();
    void readingDefaults();
    void clearPasswordMovesToKeychain();
    void protectedRefusesUntilPasswordRead();
    void checkName_data();
    void checkName();
    void accessFor_data();
    void accessFor();
    void gate_data();
    void gate();
    void localPathFromPath_data();
    void localPathFromPath();
    void byLocalPath_data();
    void byLocalPath();
    void myFolderByPath();
    void groupsText();
    void itemChangeMarksAndNotifies();
    void customFragments_data();
    void customFragments();
    void customPictures();
    void shareableNames_data();
    void shareableNames();
    void firstScan();
    void firstScanOfAMissingSource();
    void cancelledScanLeavesNothing();
    void firstScanJoinsOnTheWindowThread();
    void firstScanReadsDirectoriesTogether();
    void definitionsReadOneByOne();
};

void tst_KSharedFolderMe::initTestCase()
{
    // Texts and numbers formatted through the default locale no longer depend on the settings of
    // the machine that runs the tests.
    QLocale::setDefault(QLocale::c());
}

void tst_KSharedFolderMe::savedFile()
{
    Mine m;
    KTestSecretStore store;
    // The elements stand in another order than save() writes them, and one has an unknown name.
    // The comparison below is byte for byte, so it also fixes the order of the elements and the
    // loss of the unknown one. The groups keep their given order, 2 before 1.
    std::unique_ptr<KSharedFolderMe> f(m.folder(
        QStringLiteral("<creationdate>2020-01-02T03:04:05</creationdate><name>Rock &amp; Roll</name>"
                       "<source>/data/a&amp;b&lt;c</source><excludedfolder>/data/a&amp;b&lt;c/Live</excludedfolder>"
                       "<excludedfolder>/data/x</excludedfolder><group>2</group><group>1</group><group>99</group>"
                       "<forallgroups>0</forallgroups><access>5</access><availablefromhttp>1</availablefromhttp>"
                       "<quota>0</quota><recursive>0</recursive><unknown>x</unknown>")));
    f->save();
    // Quota 0 and no password are left out; unknown group ids are dropped.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<sharedfolder>\n"
                                "  <name>Rock &amp; Roll</name>\n"
                                "  <source>/data/a&amp;b&lt;c</source>\n"
                                "  <recursive>0</recursive>\n"
                                "  <excludedfolder>/data/a&amp;b&lt;c/Live</excludedfolder>\n"
                                "  <excludedfolder>/data/x</excludedfolder>\n"
                                "  <forallgroups>0</forallgroups>\n"
                                "  <group>2</group>\n"
                                "  <group>1</group>\n"
                                "  <access>5</access>\n"
                                "  <availablefromhttp>1</availablefromhttp>\n"
                                "  <creationdate>2020-01-02T03:04:05</creationdate>\n"
                                "</sharedfolder>\n";
    const QString path = m.definitionFile(QStringLiteral("Rock & Roll"));
    QCOMPARE(readAll(path), expected);
    // Only I may read my definitions (the user, group and other bits).
    QCOMPARE(QFile::permissions(path) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    // The directory needs the execute bit as well, since without it its owner could not open the
    // files inside.
    QCOMPARE(QFile::permissions(KSharedFolderMe::definitionsPath()) & 0x0FFF,
             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    // Read back, the same folder; saved again, the same bytes.
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(path)));
    std::unique_ptr<KSharedFolderMe> again(new KSharedFolderMe(doc.documentElement()));
    QCOMPARE(again->name(), QStringLiteral("Rock & Roll"));
    QCOMPARE(again->source(), QStringLiteral("/data/a&b<c"));
    QCOMPARE(again->excludedFolders(), (QStringList{QStringLiteral("/data/a&b<c/Live"), QStringLiteral("/data/x")}));
    // The groups are compared as pointers: reading turns the ids back into the network's own group
    // objects, not into copies.
    QCOMPARE(again->groups(), (QList<KGroup *>{m.group(2), m.group(1)}));
    QVERIFY(!again->isRecursive());
    QVERIFY(again->isAvailableFromHttp());
    QCOMPARE(again->accessLevel(), 5);
    QCOMPARE(again->quota(), qint64(0));
    QVERIFY(!again->hasPassword());
    QVERIFY(!again->isAvailable());
    // Without this the second save could write nothing and the old file would still match.
    QFile::remove(path);
    again->save();
    QCOMPARE(readAll(path), expected);
    // A folder without a password leaves no entry in the secret store, neither when it is saved
    // nor when it is read.
    QVERIFY(store.secrets.isEmpty());

    // A name that could leave the folder writes nothing.
    std::unique_ptr<KSharedFolderMe> climbing(m.folder(QStringLiteral("<name>..</name>")));
    climbing->save();
    // The file name would be built from "/", ".." and ".xml", which together give "/...xml".
    QVERIFY(!QFile::exists(KSharedFolderMe::definitionsPath() + QStringLiteral("/...xml")));
}

void tst_KSharedFolderMe::readingDefaults()
{
    Mine m;
    // The import's form: no recursive element, all groups (the group elements then count
    // for nothing), a local creation date.
    std::unique_ptr<KSharedFolderMe> imported(m.folder(QStringLiteral(
        "<name>Music</name><source>/m</source><access>3</access><forallgroups>1</forallgroups><group>1</group>"
        "<quota>1048576</quota><creationdate>2019-05-06T07:08:09</creationdate>")));
    // A missing recursive element means yes. Only an explicit 0, as in savedFile(), turns the
    // subfolders off.
    QVERIFY(imported->isRecursive());
    QVERIFY(imported->isForAllGroups());
    QVERIFY(imported->groups().isEmpty());
    QCOMPARE(imported->quota(), qint64(1048576));
    // The date has no zone in the file and counts as local time. Formatting it without conversion
    // must give back the same digits on any machine.
    QCOMPARE(imported->creationDate().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")),
             QStringLiteral("2019-05-06T07:08:09"));
    imported->save();
    const QByteArray text = readAll(m.definitionFile(QStringLiteral("Music")));
    // The default becomes explicit once saved: the element that was missing from the input is now
    // written as 1.
    QVERIFY(text.contains("<recursive>1</recursive>"));
    QVERIFY(!text.contains("<group>"));
    QVERIFY(text.contains("<quota>1048576</quota>"));

    // Missing or bad values: no access, not recursive only when said, now as the date.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    std::unique_ptr<KSharedFolderMe> bare(
        m.folder(QStringLiteral("<name>B</name><access>x</access><creationdate>never</creationdate>")));
    // The text "x" is no number and gives level 0, so a damaged definition closes the folder and
    // does not open it.
    QCOMPARE(bare->accessLevel(), 0);
    QVERIFY(bare->isRecursive());
    QVERIFY(!bare->isForAllGroups());
    // The second taken off above leaves room for a date cut to whole seconds: at 12:00:00.700 a
    // stored 12:00:00 still lies after 11:59:59.700.
    QVERIFY(bare->creationDate() >= before);
}

void tst_KSharedFolderMe::clearPasswordMovesToKeychain()
{
    Mine m;
    KTestSecretStore store;
    std::unique_ptr<KSharedFolderMe> f(m.folder(
        QStringLiteral("<name>Private</name><source>/p</source><access>3</access><password>s&amp;cret</password>")));
    // The password can be used at once, before the secret store has taken it over.
    QCOMPARE(f->password(), QStringLiteral("s&cret"));
    // The test never calls save() here. The folder writes its definition by itself once the store
    // has the password, so the appearance of the file marks the end of the move, and the store can
    // be checked right after it.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m.definitionFile(QStringLiteral("Private"))); },
                            TestWait::ceiling()));
    QCOMPARE(store.secrets.value(f->secretKey()), QStringLiteral("s&cret"));
    QVERIFY(f->secretKey().startsWith(QStringLiteral("1/")));
    const QByteArray text = readAll(m.definitionFile(QStringLiteral("Private")));
    // The search is for "cret" because the ampersand would be escaped in XML. The tail is the same
    // in "s&cret" and "s&amp;cret", so either form would be found.
    QVERIFY(!text.contains("cret"));
    // The mark stays in the file in place of the password. It tells the next reading that there is
    // a password to fetch from the store.
    QVERIFY(text.contains("<protected>1</protected>"));

    // No keychain: the password stays where it was, and the file is not rewritten.
    Mine other;
    KTestSecretStore none;
    none.unavailable = true;
    std::unique_ptr<KSharedFolderMe> g(other.folder(QStringLiteral("<name>P2</name><password>x</password>")));
    // Nothing signals that a file will not be written, so the test gives the event loop 20 ms in
    // which a wrong save could happen.
    QTest::qWait(20);
    QVERIFY(!QFile::exists(other.definitionFile(QStringLiteral("P2"))));
    QCOMPARE(g->password(), QStringLiteral("x"));
}

void tst_KSharedFolderMe::protectedRefusesUntilPasswordRead()
{
    Mine m;
    KTestSecretStore store;
    // The secret has to be there before the folder is made, since the folder asks for it without
    // being told to. The key is made of my user id, "SharedFolders" and the folder's name.
    store.secrets.insert(QStringLiteral("1/SharedFolders/Private"), QStringLiteral("pw"));
    KSharedFolderMe *f = m.shared(QStringLiteral("Private"), QStringLiteral("/p"),
                                  QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"
                                                 "<protected>1</protected>"));
    qint32 result = -1;
    // Before the keychain has answered, even the right password is refused.
    QVERIFY(f->hasPassword());
    // The closing "\." makes the lookup test access to the folder itself. Level 7 for all groups
    // is above the wanted 3, so only the password can be the reason for the refusal. No event loop
    // has run since the folder was made, so the store's answer cannot have arrived.
    QVERIFY(!KSharedItem::findByPathForUser(QStringLiteral("\\\\Alice\\Private\\."), m.user(2), 3, QStringLiteral("pw"),
                                            &result));
    QCOMPARE(result, 2);
    // An empty password fails too: a password not yet read must not be taken for a folder that has
    // none.
    QVERIFY(!KSharedItem::findByPathForUser(QStringLiteral("\\\\Alice\\Private\\."), m.user(2), 3, QString(), &result));
    QCOMPARE(result, 2);
    // The wait runs the event loop, which delivers the store's answer. The same call as before
    // then succeeds with the same password.
    QVERIFY(QTest::qWaitFor([&] { return !f->isPasswordUnread(); }, TestWait::ceiling()));
    QCOMPARE(KSharedItem::findByPathForUser(QStringLiteral("\\\\Alice\\Private\\."), m.user(2), 3, QStringLiteral("pw"),
                                            &result),
             f);
    QCOMPARE(result, 0);

    // A keychain that holds nothing leaves the folder closed.
    KSharedFolderMe *g = m.shared(QStringLiteral("Closed"), QStringLiteral("/c"),
                                  QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"
                                                 "<protected>1</protected>"));
    QTest::qWait(20);
    // The store has no entry for Closed, so the password stays unread for good. Treating the
    // missing entry as "no password" would open a folder that is marked as protected.
    QVERIFY(g->isPasswordUnread());
    QVERIFY(!KSharedItem::findByPathForUser(QStringLiteral("\\\\Alice\\Closed\\."), m.user(2), 1, QString(), &result));
    QCOMPARE(result, 2);
}

void tst_KSharedFolderMe::checkName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("self");
    // The expected errors are the complete texts, and an empty one means that the name is
    // accepted.
    QTest::addColumn<QString>("error");
    const QString length = QStringLiteral("Name must have between 1 and 200 characters");
    const QString chars = QStringLiteral("The name cannot contain these characters: /\\:*?\"<>|");
    const QString ends = QStringLiteral("The name cannot begin or end with a blank or a dot");
    const QString used = QStringLiteral("This name is already used");
    QTest::newRow("free") << "Films" << false << QString();
    // The folder in the tree is called "music", so this and the next row differ from it only in
    // case. The second passes because the folder being renamed is left out of the comparison.
    QTest::newRow("taken, other case") << "MUSIC" << false << used;
    QTest::newRow("taken by the folder itself") << "Music" << true << QString();
    // Both limits belong to the allowed range: 200 characters pass and 201 do not.
    QTest::newRow("200") << QString(200, u'a') << false << QString();
    QTest::newRow("201") << QString(201, u'a') << false << length;
    // An empty name gets the error about the length, not the one about blanks and dots.
    QTest::newRow("empty") << QString() << false << length;
    // The last of these holds a tab. The message does not list it, but control characters are
    // refused with the same text.
    for (const char *bad : {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\tb"})
        QTest::newRow(bad) << QString::fromLatin1(bad) << false << chars;
    // The names "." and ".." fall under the rule about the first and last character. This matters
    // because the name becomes part of a file name and of the share paths.
    for (const char *bad : {".", "..", ".hidden", "dots.", " lead", "trail "})
        QTest::newRow(bad) << QString::fromLatin1(bad) << false << ends;
    QTest::newRow("inner dots and blanks") << "My.Music 2" << false << QString();
}

void tst_KSharedFolderMe::checkName()
{
    QFETCH(QString, name);
    QFETCH(bool, self);
    QFETCH(QString, error);
    Mine m;
    KSharedFolderMe *music = m.shared(QStringLiteral("music"), QStringLiteral("/m"));
    // The second argument is the folder that may keep its own name. With nullptr the name is
    // compared with those of all my folders.
    QCOMPARE(KSharedFolderMe::checkName(name, self ? music : nullptr), error);
}

void tst_KSharedFolderMe::accessFor_data()
{
    QTest::addColumn<QString>("groups");
    // In the rows user 0 stands for no user and without -1 for no group left out; accessFor()
    // below turns both into null pointers. The access is the folder's level 5 or 0 for none.
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("without");
    QTest::addColumn<int>("access");
    QTest::newRow("in a listed group") << "<group>1</group>" << 2 << -1 << 5;
    QTest::newRow("without that only group") << "<group>1</group>" << 2 << 1 << 0;
    // Bob is in groups 1 and 2 and the folder lists both. Without group 1 he still comes in
    // through group 2 and keeps level 5, while in the row above group 1 was his only way in.
    QTest::newRow("without one of two groups") << "<group>1</group><group>2</group>" << 2 << 1 << 5;
    QTest::newRow("in no listed group") << "<group>3</group>" << 2 << -1 << 0;
    QTest::newRow("in no group") << "<group>1</group>" << 4 << -1 << 0;
    QTest::newRow("no user") << "<group>1</group>" << 0 << -1 << 0;
    QTest::newRow("all groups") << "<forallgroups>1</forallgroups>" << 4 << -1 << 5;
    // A folder for all groups does not look at the user at all, so even a null user gets its
    // level.
    QTest::newRow("all groups, no user") << "<forallgroups>1</forallgroups>" << 0 << -1 << 5;
}

void tst_KSharedFolderMe::accessFor()
{
    QFETCH(QString, groups);
    QFETCH(int, user);
    QFETCH(int, without);
    QFETCH(int, access);
    Mine m;
    std::unique_ptr<KSharedFolderMe> f(m.folder(QStringLiteral("<name>F</name><access>5</access>") + groups));
    QCOMPARE(f->accessFor(user ? m.user(user) : nullptr, without >= 0 ? m.group(without) : nullptr), access);
}

void tst_KSharedFolderMe::gate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("found");
    // The results in these rows are 0 for found, 1 for not found or no access, 2 for a wrong
    // password and 3 for an access level below the minimum.
    QTest::addColumn<int>("result");
    // Private: level 5, password "pw", for Friends (Bob); Dave has no access.
    QTest::newRow("folder itself, untested") << "\\\\Alice\\Private" << 4 << 7 << ""
                                             << "\\\\Alice\\Private" << 0;
    QTest::newRow("user name without case") << "\\\\alice\\Private" << 4 << 7 << ""
                                            << "\\\\Alice\\Private" << 0;
    // The password is right, yet the result is 1 as for a folder that does not exist. Dave does
    // not learn from the code that the folder is there.
    QTest::newRow("tested folder, no access") << "\\\\Alice\\Private\\." << 4 << 1 << "pw"
                                              << "" << 1;
    QTest::newRow("wrong password") << "\\\\Alice\\Private\\." << 2 << 1 << "PW"
                                    << "" << 2;
    // The folder gives level 5 and the call wants 7. The row after the next one wants exactly 5
    // and passes, so the minimum itself is enough.
    QTest::newRow("access too low") << "\\\\Alice\\Private\\." << 2 << 7 << "pw"
                                    << "" << 3;
    QTest::newRow("tested folder") << "\\\\Alice\\Private\\." << 2 << 5 << "pw"
                                   << "\\\\Alice\\Private" << 0;
    QTest::newRow("file") << "\\\\Alice\\Private\\Live\\a.mp3" << 2 << 3 << "pw"
                          << "\\\\Alice\\Private\\Live\\a.mp3" << 0;
    // Each "." component is passed over, so this path comes to \\Alice\Private\Live.
    QTest::newRow("points skipped") << "\\\\Alice\\Private\\.\\Live\\." << 2 << 3 << "pw"
                                    << "\\\\Alice\\Private\\Live" << 0;
    // The path would end at the existing Live if ".." were resolved. It is instead looked up as a
    // name like others and not found.
    QTest::newRow("no climbing") << "\\\\Alice\\Private\\Live\\..\\Live" << 2 << 3 << "pw"
                                 << "" << 1;
    QTest::newRow("empty component") << "\\\\Alice\\Private\\\\Live" << 2 << 3 << "pw"
                                     << "" << 1;
    QTest::newRow("missing item") << "\\\\Alice\\Private\\Nope" << 2 << 3 << "pw"
                                  << "" << 1;
    QTest::newRow("missing folder") << "\\\\Alice\\Nope" << 2 << 3 << "pw"
                                    << "" << 1;
    // My root has no folder component, so there is nothing to test access against, and the root is
    // not handed out.
    QTest::newRow("root") << "\\\\Alice" << 2 << 1 << ""
                          << "" << 1;
    QTest::newRow("not mine") << "\\\\Bob\\Private" << 2 << 1 << ""
                              << "" << 1;
    QTest::newRow("no backslashes") << "Alice\\Private" << 2 << 1 << ""
                                    << "" << 1;
}

void tst_KSharedFolderMe::gate()
{
    QFETCH(QString, path);
    QFETCH(int, user);
    QFETCH(int, minimum);
    QFETCH(QString, password);
    QFETCH(QString, found);
    QFETCH(int, result);
    Mine m;
    KTestSecretStore store;
    KSharedFolderMe *f =
        m.shared(QStringLiteral("Private"), QStringLiteral("/p"), QStringLiteral("<access>5</access><group>1</group>"));
    // Unlike a password that comes from the store, one set here counts at once, so the lookup can
    // follow without waiting.
    f->setPassword(QStringLiteral("pw"));
    // The start value is none of the codes 0 to 3, so a call that fails to write its result shows
    // up.
    qint32 got = -1;
    KSharedItem *item = KSharedItem::findByPathForUser(path, m.user(user), minimum, password, &got);
    // The rows write "" for nothing found, which matches the empty text used here for a null item.
    QCOMPARE(item ? item->filePath() : QString(), found);
    QCOMPARE(got, result);
}

void tst_KSharedFolderMe::localPathFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("local");
    // An empty local column means the source itself and "!" means no path. The null column tells a
    // null text from an empty one.
    QTest::addColumn<bool>("null");
    QTest::newRow("folder") << "\\\\Alice\\Music"
                            << "" << false;
    // The conversion works on the text after it has found the folder: the rest is appended to the
    // source with slashes. It can therefore name a file that is still to be created.
    QTest::newRow("below, need not exist") << "\\\\alice\\Music\\Live\\new.mp3"
                                           << "/Live/new.mp3" << false;
    QTest::newRow("parent") << "\\\\Alice\\Music\\..\\secret"
                            << "!" << false;
    // Here a "." is refused, while the lookup in gate() passes over it. The two functions do not
    // accept the same paths.
    QTest::newRow("point") << "\\\\Alice\\Music\\."
                           << "!" << false;
    // A slash is no separator in a share path, so this is one component. Copied as it is,
    // Music/a/../../x would end beside Music and outside the shared folder.
    QTest::newRow("slash inside") << "\\\\Alice\\Music\\a/../../x"
                                  << "!" << false;
    QTest::newRow("empty component") << "\\\\Alice\\Music\\\\x"
                                     << "!" << false;
    // The closing backslash leaves an empty last component, which is refused like one in the
    // middle.
    QTest::newRow("trailing backslash") << "\\\\Alice\\Music\\"
                                        << "!" << false;
    QTest::newRow("user only") << "\\\\Alice"
                               << "!" << false;
    QTest::newRow("unknown folder") << "\\\\Alice\\Films"
                                    << "!" << false;
    QTest::newRow("a contact's") << "\\\\Bob\\Music"
                                 << "!" << false;
    // Text that does not start with two backslashes is no share path at all and gives a null text.
    // The refused share paths above give an empty one.
    QTest::newRow("no backslashes") << "Alice\\Music"
                                    << "!" << true;
}

void tst_KSharedFolderMe::localPathFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, local);
    QFETCH(bool, null);
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Music");
    m.shared(QStringLiteral("Music"), source);
    const QString got = KSharedItem::localPathFromPath(path);
    QCOMPARE(got, local == QLatin1String("!") ? QString() : source + local);
    // Qt treats a null and an empty text as equal, so the comparison above cannot tell them apart
    // and needs this second check.
    QCOMPARE(got.isNull(), null);
}

void tst_KSharedFolderMe::byLocalPath_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("found");
    QTest::newRow("file") << "/Music/Live/a.mp3"
                          << "\\\\Alice\\Music\\Live\\a.mp3";
    QTest::newRow("folder") << "/Music"
                            << "\\\\Alice\\Music";
    // The path begins with the same letters as the source /Music. Matching on the bare text would
    // leave "al/Live/a.mp3" for that folder, so the source must end at a slash or at the end of
    // the path.
    QTest::newRow("a longer name beside it") << "/Musical/Live/a.mp3"
                                             << "\\\\Alice\\Musical\\Live\\a.mp3";
    QTest::newRow("unknown") << "/Music/Nope"
                             << "";
    // The path is not tidied up first. The disk would take the doubled slash, but the lookup
    // compares the parts as they stand and finds nothing.
    QTest::newRow("doubled slash") << "/Music//Live"
                                   << "";
    QTest::newRow("trailing slash") << "/Music/Live/"
                                    << "";
    QTest::newRow("elsewhere") << "/Other/a.mp3"
                               << "";
}

void tst_KSharedFolderMe::byLocalPath()
{
    QFETCH(QString, local);
    QFETCH(QString, found);
    Mine m;
    const QString base = m.dir.path();
    m.shared(QStringLiteral("Music"), base + QStringLiteral("/Music"));
    m.shared(QStringLiteral("Musical"), base + QStringLiteral("/Musical"));
    KSharedItem *item = KSharedItem::findByLocalPath(base + local);
    QCOMPARE(item ? item->filePath() : QString(), found);
    if (item) {
        // The way back must give the same text, so the two directions agree on every row that
        // finds an item.
        QCOMPARE(item->localPath(), base + local);
        QCOMPARE(KSharedItem::urlForLocalPath(base + local), item->url());
    } else {
        // A path outside my folders has no address either, which a caller can tell by the empty
        // value.
        QVERIFY(KSharedItem::urlForLocalPath(base + local).isEmpty());
    }
}

void tst_KSharedFolderMe::myFolderByPath()
{
    Mine m;
    KSharedFolderMe *music = m.shared(QStringLiteral("Music"), QStringLiteral("/m"));
    QCOMPARE(KSharedFolder::findMyFolderByPath(QStringLiteral("\\\\Alice\\Music")), music);
    // Only the user and the folder part count. The user name is compared without case, and what
    // follows the folder need not exist.
    QCOMPARE(KSharedFolder::findMyFolderByPath(QStringLiteral("\\\\ALICE\\Music\\Live\\whatever")), music);
    // The folder name is compared with its case. checkName() is stricter and keeps "music" from
    // being added beside "Music".
    QVERIFY(!KSharedFolder::findMyFolderByPath(QStringLiteral("\\\\Alice\\music")));
    QVERIFY(!KSharedFolder::findMyFolderByPath(QStringLiteral("\\\\Alice")));
    QVERIFY(!KSharedFolder::findMyFolderByPath(QStringLiteral("\\\\Bob\\Music")));
    // My items give their place on disk; actions 0 and 5 are carried out where they apply.
    KSharedItem *file = KSharedItem::findByPath(QStringLiteral("\\\\Alice\\Music\\Live\\a.mp3"));
    QCOMPARE(file->localPath(), QStringLiteral("/m/Live/a.mp3"));
    QCOMPARE(music->localPath(), QStringLiteral("/m"));
    QVERIFY(file->hasAction(ActionOpenWithShell));
    QVERIFY(!file->hasAction(ActionDelete));
}

void tst_KSharedFolderMe::groupsText()
{
    Mine m;
    const auto text = [&](const QString &groups) {
        std::unique_ptr<KSharedFolderMe> f(m.folder(QStringLiteral("<name>F</name>") + groups));
        return f->groupsText();
    };
    QCOMPARE(text(QStringLiteral("<forallgroups>1</forallgroups>")), QStringLiteral("All"));
    // Listing each existing group reads the same as the mark for all groups, although the two are
    // stored differently.
    QCOMPARE(text(QStringLiteral("<group>1</group><group>2</group><group>3</group>")), QStringLiteral("All"));
    // The definition gives 3 before 1, but the text names Friends first: it does not follow the
    // order of the folder's own list.
    QCOMPARE(text(QStringLiteral("<group>3</group><group>1</group>")), QStringLiteral("Friends, Work"));
    QCOMPARE(text(QString()), QStringLiteral("None"));

    std::unique_ptr<KSharedFolderMe> f(m.folder(QStringLiteral("<name>F</name><access>3</access>")));
    QCOMPARE(f->data(AccessTextRole).toString(), QStringLiteral("Read only"));
    f->setAvailableFromHttp(true);
    // The private area is added in brackets to the text of the level, and the level stays as it
    // was.
    QCOMPARE(f->data(AccessTextRole).toString(), QStringLiteral("Read only (Available from private area)"));
}

void tst_KSharedFolderMe::itemChangeMarksAndNotifies()
{
    Mine m;
    KSharedFolderMe *music = m.shared(QStringLiteral("Music"), QStringLiteral("/m"));
    KSharedItem *live = music->childByName(QStringLiteral("Live"));
    KSharedItem *file = live->childByName(QStringLiteral("a.mp3"));
    const quint32 before = music->revision();
    // The change climbs from the file to the folder. Each container raises its revision, and the
    // item below takes that new number as its change revision. If Music stands at 4, it goes to 5
    // and Live's change revision becomes 5.
    KSharedFolderMe::notifyItemChanged(file);
    QCOMPARE(live->revision(), file->changeRevision());
    QCOMPARE(music->revision(), before + 1);
    QCOMPARE(live->changeRevision(), music->revision());
    // Nobody is connected: nobody to tell.
    QVERIFY(music->usersWithAccess().isEmpty());
    // The root lies above my folders and so has no folder to mark or users to tell. The call must
    // cope with that and return.
    KSharedFolderMe::notifyItemChanged(m.root());
}

void tst_KSharedFolderMe::customFragments_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("comments");
    // Each applies to a record that holds rating 2, tags "old", comments "c".
    QTest::newRow("tags trimmed, single-spaced, lower case")
        << "<tags>  Rock \t  LIVE  1999 </tags>" << 2 << "rock live 1999"
        << "c";
    // Ratings are kept between 0 and 5, so 9 becomes 5 and -2 becomes 0. Text that is no number
    // also gives 0 and does not keep the old 2.
    QTest::newRow("rating above") << "<rating>9</rating>" << 5 << "old"
                                  << "c";
    QTest::newRow("rating below") << "<rating>-2</rating>" << 0 << "old"
                                  << "c";
    QTest::newRow("rating not a number") << "<rating>x</rating>" << 0 << "old"
                                         << "c";
    // Once the XML is read, the comment is a paragraph element around "Great <b>gig</b>". Only the
    // outer paragraph with its style goes, and the markup inside stays.
    QTest::newRow("paragraph around a comment")
        << "<comments>&lt;p style=\"margin:0\"&gt;Great &lt;b&gt;gig&lt;/b&gt;&lt;/p&gt;</comments>" << 2 << "old"
        << "Great <b>gig</b>";
    // A complete document with its declaration and root is taken as well as loose elements. The
    // comment "c" survives here too, as the document does not name it.
    QTest::newRow("whole document")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><custom><rating>4</rating><tags>A</tags></custom>" << 4 << "a"
        << "c";
    QTest::newRow("first of a name counts") << "<rating>1</rating><rating>3</rating>" << 1 << "old"
                                            << "c";
    // What a fragment does not name keeps its value, so an empty one changes nothing. One that is
    // not well-formed is dropped whole: the 4 in the next row is not taken.
    QTest::newRow("nothing") << "" << 2 << "old"
                             << "c";
    QTest::newRow("not XML") << "<rating>4" << 2 << "old"
                             << "c";
}

void tst_KSharedFolderMe::customFragments()
{
    QFETCH(QString, fragment);
    QFETCH(int, rating);
    QFETCH(QString, tags);
    QFETCH(QString, comments);
    Mine m;
    KSharedFolderMe *music = m.shared(QStringLiteral("Music"), QStringLiteral("/m"));
    KSharedItem *file = music->childByName(QStringLiteral("Live"))->childByName(QStringLiteral("a.mp3"));
    file->setCustomXml(QStringLiteral("<rating>2</rating><tags>old</tags><comments>c</comments>"));
    // This second call is the one under test. It works on the record that the first call filled,
    // not on an empty one.
    file->setCustomXml(fragment);
    QCOMPARE(file->custom()->rating(), rating);
    QCOMPARE(file->custom()->tags(), tags);
    QCOMPARE(file->customTags(), tags);
    QCOMPARE(file->custom()->comments(), comments);
}

void tst_KSharedFolderMe::customPictures()
{
    Mine m;
    KSharedFolderMe *music = m.shared(QStringLiteral("Music"), QStringLiteral("/m"));
    KSharedItem *live = music->childByName(QStringLiteral("Live"));
    KSharedItem *song = live->childByName(QStringLiteral("a.mp3"));
    // The kind of a file comes from its extension, here in upper case. A picture has a thumbnail
    // without anyone choosing one, and an mp3 has none.
    auto *photo = new KSharedFile(QStringLiteral("cover.JPG"), 10, QDateTime(), QDateTime());
    live->addChild(photo);
    QVERIFY(photo->hasThumbnail());
    QVERIFY(!song->hasThumbnail());

    QVERIFY(QDir().mkpath(KSharedCustom::thumbnailsPath()));
    const QString picture = KSharedCustom::thumbnailsPath() + QStringLiteral("/1.png");
    const QString elsewhere = m.dir.path() + QStringLiteral("/mine.png");
    // Empty files are enough, since the test only asks later whether they still exist. One lies in
    // the thumbnails folder and the other beside it in the data folder.
    for (const QString &path : {picture, elsewhere}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // A chosen picture gives a thumbnail; taking it away gives back what the kind has.
    QSignalSpy modified(song, &KSharedItem::modified);
    const quint32 revision = live->revision();
    song->setCustomXml(QStringLiteral("<thumbnail>%1</thumbnail>").arg(picture));
    QVERIFY(song->hasThumbnail());
    // One call gives one signal, however much it changes in the record.
    QCOMPARE(modified.count(), 1);
    // The change is marked in the folder, so the contacts' next listing carries it.
    QCOMPARE(live->revision(), revision + 1);
    QCOMPARE(song->changeRevision(), live->revision());
    // Setting the same picture again must not delete it as the one being replaced, since it is
    // still in use.
    song->setCustomXml(QStringLiteral("<thumbnail>%1</thumbnail>").arg(picture));
    QVERIFY(QFile::exists(picture));
    // An empty element clears the picture, while a missing element would leave it alone. The file
    // goes as well, because it lies in the thumbnails folder.
    song->setCustomXml(QStringLiteral("<thumbnail></thumbnail>"));
    QVERIFY(!song->hasThumbnail());
    QVERIFY(!QFile::exists(picture));
    QVERIFY(song->custom()->thumbnail().isEmpty());

    photo->setCustomXml(QStringLiteral("<thumbnail>%1</thumbnail>").arg(elsewhere));
    photo->setCustomXml(QStringLiteral("<thumbnail/>"));
    QVERIFY(photo->hasThumbnail());
    // Only pictures of the thumbnails folder are ever deleted.
    QVERIFY(QFile::exists(elsewhere));
}

void tst_KSharedFolderMe::shareableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shared");
    QTest::newRow("plain") << "a.mp3" << true;
    // A file may start with a dot, although a shared folder's own name may not: this rule and
    // checkName() are separate.
    QTest::newRow("hidden") << ".hidden" << true;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    // The ending of links is compared without case, but the one of running downloads with case. So
    // X.LNK is left out and a.Downloading is shared.
    QTest::newRow("link") << "x.lnk" << false;
    QTest::newRow("link upper") << "X.LNK" << false;
    QTest::newRow("downloading") << "a.downloading" << false;
    QTest::newRow("Downloading") << "a.Downloading" << true;
    // Only the end of the name counts. This one ends in ".state" and is shared, though firstScan()
    // shows that it is marked as incomplete.
    QTest::newRow("download state") << "a.downloading.state" << true;
    // The backslash separates the parts of a share path, so a file with one in its name could not
    // be addressed.
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("delete") << QStringLiteral("a") + QChar(0x7F) << false;
    // The null character is added as a QChar, which makes it part of the text; in a plain C string
    // it would end the name after the "a".
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0)) << false;
    QTest::newRow("non-latin") << QStringLiteral("日本.txt") << true;
}

void tst_KSharedFolderMe::shareableNames()
{
    QFETCH(QString, name);
    QFETCH(bool, shared);
    QCOMPARE(KSharedFolderMe::isShareableName(name), shared);
}

void tst_KSharedFolderMe::firstScan()
{
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Source");
    const QString outside = m.dir.path() + QStringLiteral("/Outside");
    // The sizes differ so that a wrong total points to its cause: 40 too much would be the
    // excluded folder, 1000 the file behind the links, 5 the partial download.
    QVERIFY(writeFile(source + QStringLiteral("/a.txt"), 10));
    QVERIFY(writeFile(source + QStringLiteral("/Sub/b.mp3"), 20));
    QVERIFY(writeFile(source + QStringLiteral("/Sub/Deep/c.bin"), 30));
    QVERIFY(writeFile(source + QStringLiteral("/Skip/e.bin"), 40));
    QVERIFY(writeFile(source + QStringLiteral("/f.downloading.state"), 5));
    // These names are allowed on a Unix disk but are refused by isShareableName(). The files are
    // real, so the scan meets them and has to leave them out.
    for (const char *name : {"x.lnk", "Y.LNK", "g.downloading", "back\\slash", "tab\tname"})
        QVERIFY(writeFile(source + u'/' + QLatin1String(name), 1));
    QVERIFY(writeFile(outside + QStringLiteral("/secret.txt"), 1000));
    // Links are neither shared nor followed, to files or to directories.
    QVERIFY(QFile::link(outside, source + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), source + QStringLiteral("/filelink")));
    QVERIFY(QFile::link(outside, source + QStringLiteral("/Sub/Deep/up")));

    std::unique_ptr<KSharedFolderMe> f;
    // Making the folder already starts the scan. The spy can still be attached afterwards, because
    // the end is reported through the event loop, which first runs in wait(). The extra 20 ms
    // would show a second report, and just one is allowed.
    const auto scan = [&](const QString &more) {
        f.reset(m.folder(QStringLiteral("<name>S</name><source>%1</source>%2").arg(source.toHtmlEscaped(), more)));
        QSignalSpy read(f.get(), &KSharedFolderMe::readFinished);
        if (!read.wait(TestWait::ceiling()))
            return false;
        QTest::qWait(20);
        return read.count() == 1;
    };
    QVERIFY(scan(QStringLiteral("<excludedfolder>%1/Skip</excludedfolder>").arg(source.toHtmlEscaped())));
    QVERIFY(f->isAvailable());
    QStringList names = treeOf(f.get());
    // Children come in no promised order, so the names are sorted. The sort goes by character
    // code, capitals first: "Sub/Deep/" stands before "Sub/b.mp3", and both before "a.txt".
    names.sort();
    const QStringList expected{QStringLiteral("Sub/"),           QStringLiteral("Sub/Deep/"),
                               QStringLiteral("Sub/Deep/c.bin"), QStringLiteral("Sub/b.mp3"),
                               QStringLiteral("a.txt"),          QStringLiteral("f.downloading.state")};
    QCOMPARE(names, expected);
    // The partial download counts as a file without its size; everything is new.
    QCOMPARE(f->fileCount(), 4);
    // The sum is 10 + 20 + 30. The 5 bytes of f.downloading.state are missing from it, although
    // the file is one of the 4 counted above.
    QCOMPARE(f->size(), qint64(60));
    QCOMPARE(f->newFileCount(), 4);
    KSharedItem *deep = f->childByName(QStringLiteral("Sub"))->childByName(QStringLiteral("Deep"));
    QCOMPARE(deep->folder(), f.get());
    // Wherever the scan made them, the items must end up on the folder's thread, deep ones
    // included. Qt delivers an object's queued events on the thread it belongs to.
    QCOMPARE(deep->thread(), f->thread());
    KSharedItem *c = deep->childByName(QStringLiteral("c.bin"));
    QCOMPARE(c->thread(), f->thread());
    QCOMPARE(c->localPath(), source + QStringLiteral("/Sub/Deep/c.bin"));
    QVERIFY(f->childByName(QStringLiteral("f.downloading.state"))->testFlags(KSharedItem::Incomplete));
    QCOMPARE(qobject_cast<KSharedFile *>(c)->lastModified(),
             QFileInfo(source + QStringLiteral("/Sub/Deep/c.bin")).lastModified().toUTC());

    // A folder that does not share its subfolders holds its files only.
    QVERIFY(scan(QStringLiteral("<recursive>0</recursive>")));
    names = treeOf(f.get());
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("f.downloading.state")}));
}

void tst_KSharedFolderMe::firstScanOfAMissingSource()
{
    Mine m;
    // A source that does not exist and one that was never given take the same way. The end is
    // still reported, so nobody who waits for it hangs, and the folder stays unavailable and
    // empty.
    for (const QString &source : QStringList{m.dir.path() + QStringLiteral("/gone"), QString()}) {
        std::unique_ptr<KSharedFolderMe> f(
            m.folder(QStringLiteral("<name>S</name><source>%1</source>").arg(source.toHtmlEscaped())));
        QSignalSpy read(f.get(), &KSharedFolderMe::readFinished);
        QVERIFY(read.wait(TestWait::ceiling()));
        QVERIFY(!f->isAvailable());
        QCOMPARE(f->childCount(), 0);
    }
}

void tst_KSharedFolderMe::cancelledScanLeavesNothing()
{
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Source");
    // This makes 20 directories with 10 files each, enough for the scan to have work left when it
    // is stopped.
    for (int i = 0; i < 200; ++i)
        QVERIFY(writeFile(source + QStringLiteral("/d%1/f").arg(i % 20) + QString::number(i), 1));
    std::unique_ptr<KSharedFolderMe> f(
        m.folder(QStringLiteral("<name>S</name><source>%1</source>").arg(source.toHtmlEscaped())));
    QSignalSpy read(f.get(), &KSharedFolderMe::readFinished);
    // The stop comes before the event loop has run. Whatever the scan has found by then must not
    // join the tree, not even later.
    f->cancelRead();
    QCOMPARE(f->childCount(), 0);
    QCOMPARE(f->fileCount(), 0);
    // The pause gives a late report from the stopped scan the time to show itself.
    QTest::qWait(50);
    QCOMPARE(read.count(), 0);
    QVERIFY(!f->isAvailable());
}

void tst_KSharedFolderMe::firstScanJoinsOnTheWindowThread()
{
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Source");
    // The 300 files fall into 30 directories of 10. With the 30 files placed directly in the
    // source, the folder gets 60 children and 330 files in all.
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFile(source + QStringLiteral("/d%1/f").arg(i % 30) + QString::number(i), 1));
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(source + QStringLiteral("/top%1").arg(i), 1));
    // Folders deleted while their scan runs take what it found with them.
    for (int i = 0; i < 5; ++i)
        std::unique_ptr<KSharedFolderMe>(
            m.folder(QStringLiteral("<name>S</name><source>%1</source>").arg(source.toHtmlEscaped())));

    std::unique_ptr<KSharedFolderMe> f(
        m.folder(QStringLiteral("<name>S</name><source>%1</source>").arg(source.toHtmlEscaped())));
    int added = 0;
    int offThread = 0;
    bool finished = false;
    int addedAfterFinish = 0;
    // A direct connection runs the code on the thread that sends the signal. A queued one would
    // run it here in each case and hide an item that was added from another thread.
    connect(
        f.get(), &KSharedItem::childAdded, this,
        [&] {
            ++added;
            offThread += QThread::currentThread() != thread();
            // The flag counts as 0 or 1, so each child that arrives after the folder has reported
            // its end adds one.
            addedAfterFinish += finished;
        },
        Qt::DirectConnection);
    connect(f.get(), &KSharedFolderMe::readFinished, this, [&] { finished = true; });
    QSignalSpy read(f.get(), &KSharedFolderMe::readFinished);
    QVERIFY(read.wait(TestWait::ceiling()));
    // The whole first level joined at once, on this thread, before the folder said so.
    QCOMPARE(offThread, 0);
    // The 60 are the 30 directories and the 30 files of the first level. The 300 files below come
    // with their directories and send no signal of their own on the folder.
    QCOMPARE(added, 60);
    QCOMPARE(addedAfterFinish, 0);
    QCOMPARE(f->fileCount(), 330);
}

// Subdirectories are read on several threads at once: however they are shared out, every
// directory ends whole, with its own counts and index, and several scans at once (some
// stopped early) leave each its own tree.
void tst_KSharedFolderMe::firstScanReadsDirectoriesTogether()
{
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Source");
    // The directory b of each a holds b + 1 files of 1 to b + 1 bytes, and below it c with one
    // file of 7 bytes. As each b has its own count, a mix-up between directories shows.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            const QString dir = source + QStringLiteral("/a%1/b%2").arg(a).arg(b);
            for (int f = 0; f <= b; ++f)
                QVERIFY(writeFile(dir + QStringLiteral("/f%1").arg(f), f + 1));
            QVERIFY(writeFile(dir + QStringLiteral("/c/deep.bin"), 7));
        }
    }
    QStringList expected;
    for (QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        // Cuts off the source and the slash after it and marks directories with a closing slash,
        // the same form that treeOf() gives.
        expected.append(it.filePath().mid(source.size() + 1)
                        + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    expected.sort();

    // All folders share one source, but each gets a name of its own, S0, S1 and so on.
    const auto define = [&](int i) {
        return m.folder(QStringLiteral("<name>S%1</name><source>%2</source>").arg(i).arg(source.toHtmlEscaped()));
    };
    std::vector<std::unique_ptr<KSharedFolderMe>> folders;
    for (int i = 0; i < 4; ++i)
        folders.emplace_back(define(i));
    // Others stopped, or deleted at once, while these read on.
    for (int i = 4; i < 7; ++i) {
        // The stopped folder lives until the end of the round and the other is deleted in the
        // middle of its scan. Adding 10 keeps their names apart, S4 from S14.
        std::unique_ptr<KSharedFolderMe> stopped(define(i));
        stopped->cancelRead();
        std::unique_ptr<KSharedFolderMe>(define(i + 10));
    }
    for (const auto &f : folders) {
        // Waiting for one folder runs the event loop for all of them, so a later one may already
        // be done. Its signal would not come again and the wait would run out.
        if (f->isReading()) {
            QSignalSpy read(f.get(), &KSharedFolderMe::readFinished);
            QVERIFY(read.wait(TestWait::ceiling()));
        }
        QStringList names = treeOf(f.get());
        names.sort();
        QCOMPARE(names, expected);
        QCOMPARE(f->fileCount(), 6 * (21 + 6));
        for (int a = 0; a < 6; ++a) {
            KSharedItem *top = f->childByName(QStringLiteral("a%1").arg(a));
            QCOMPARE(top->fileCount(), 21 + 6);
            // The files of b = 0 to 5 hold 1, 3, 6, 10, 15 and 21 bytes, together 56, and the six
            // deep files add 7 each: 98 bytes. The count is 1 + 2 + ... + 6 = 21 files and the
            // same six.
            QCOMPARE(top->size(), qint64(56 + 6 * 7));
            for (int b = 0; b < 6; ++b) {
                const QString relative = QStringLiteral("a%1/b%2").arg(a).arg(b);
                KSharedItem *dir = top->childByName(QStringLiteral("b%1").arg(b));
                // These are the b + 1 files directly inside and the one in c, so the count
                // includes what lies deeper.
                QCOMPARE(dir->fileCount(), b + 2);
                QCOMPARE(dir->childByName(QStringLiteral("c"))->parentItem(), dir);
                // Each directory's index holds its own entries, written whole.
                const TSharedIndex index = KSharedIndex::read(f->indexFolder() + u'/' + relative);
                // Also b + 2, but for another reason: the index lists direct entries, so it has
                // the b + 1 files and c itself, not the file inside c.
                QCOMPARE(index.size(), b + 2);
                QVERIFY(index.contains({QStringLiteral("c"), true}));
                // The last file made in this directory is f0 for b = 0 and f5 for b = 5. The
                // second part of the key is true for directories, as with c.
                QVERIFY(index.contains({QStringLiteral("f%1").arg(b), false}));
            }
        }
    }
}

void tst_KSharedFolderMe::definitionsReadOneByOne()
{
    Mine m;
    const QString source = m.dir.path() + QStringLiteral("/Source");
    QVERIFY(writeFile(source + QStringLiteral("/a.txt"), 10));
    const QString definitions = KSharedFolderMe::definitionsPath();
    QVERIFY(QDir().mkpath(definitions));
    const auto define = [&](const QString &file, const QByteArray &text) {
        QFile out(definitions + u'/' + file);
        return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
    };
    const QByteArray music = "<sharedfolder><name>Music</name><source>" + source.toUtf8()
        + "</source><access>3</access><forallgroups>1</forallgroups></sharedfolder>";
    QVERIFY(define(QStringLiteral("Music.xml"), music));
    // XML that ends too early gives no folder, and it must not stop the reading of the definitions
    // after it.
    QVERIFY(define(QStringLiteral("Broken.xml"), "<sharedfolder><name>"));
    // A sound definition whose source is missing still gives a folder, only an unavailable one. It
    // does not vanish from the list.
    QVERIFY(define(QStringLiteral("Gone.xml"),
                   "<sharedfolder><name>Gone</name><source>/nowhere/at/all</source>"
                   "</sharedfolder>"));
    // The content would make a folder, but only files that end in .xml are read as definitions.
    QVERIFY(define(QStringLiteral("notes.txt"), "<sharedfolder><name>Txt</name></sharedfolder>"));

    KUserShare *root = m.root();
    // Both spies are set before the reading starts, so no signal can be missed.
    QSignalSpy done(root, &KUserShare::sharedFoldersRead);
    QSignalSpy added(root, &KSharedItem::childAdded);
    root->readSharedFolders();
    // The directory dbs is there as soon as the call returns, before the first folder has joined.
    QVERIFY(QFileInfo(definitions + QStringLiteral("/dbs")).isDir());
    QVERIFY(done.wait(TestWait::ceiling()));
    // There is one signal for the whole set, not one for each definition.
    QCOMPARE(done.count(), 1);
    // In the order of the folder's listing, each whole when it joins.
    QCOMPARE(added.count(), 2);
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->children().at(0)->name(), QStringLiteral("Gone"));
    QVERIFY(!qobject_cast<KSharedFolder *>(root->children().at(0))->isAvailable());
    QCOMPARE(root->children().at(1)->name(), QStringLiteral("Music"));
    // Music is already scanned when it joins, so its a.txt is there and also counts in the root's
    // total.
    QCOMPARE(root->children().at(1)->childCount(), 1);
    QCOMPARE(root->fileCount(), 1);
}

// Gives a main() with a QCoreApplication: the waits get their event loop and no display is needed.
// The moc file below is included because a class with Q_OBJECT that is declared in a .cpp needs
// its generated code in the same unit.
QTEST_GUILESS_MAIN(tst_KSharedFolderMe)
#include "tst_ksharedfolderme.moc"
