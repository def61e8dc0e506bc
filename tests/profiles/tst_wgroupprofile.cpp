#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "platform/kfilesystemwatcher.h"
#include "profiles/ui/wgroupprofile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/ui/wchoosesharedfolders.h"
#include "usersfixture.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
const QString kGroups = QStringLiteral("<group><id>4</id><name>Friends</name></group>"
                                       "<group><id>5</id><name>Family</name></group>");

struct ReadyWatcher : KFileSystemWatcher
{
    ReadyWatcher() { setReady(); }
    void stop() override { }
};

// Me (Alice) with the groups Friends (4) and Family (5), Bob in Friends, and folders of
// mine on a disk folder of my own.
class MyFolders
{
public:
    MyFolders()
    {
        services.dataDir = data.path();
        fixture = std::make_unique<UsersFixture>(kMe, kGroups);
        services.net = fixture->network();
        KFileSystemWatcher::setFactory([](const QString &, bool) -> KFileSystemWatcher * { return new ReadyWatcher; });
        fixture->network()->users()->createUser(fixture->element(
            QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>4</group></accepteduser>")));
    }
    ~MyFolders() { KFileSystemWatcher::setFactory({}); }

    KUserShare *root() const { return fixture->network()->users()->me()->share(); }
    KGroup *group(int id) const { return fixture->network()->groups()->groupById(id); }
    KUser *bob() const { return fixture->network()->users()->userById(7); }

    KSharedFolderMe *share(const QString &name, const QString &groups)
    {
        const QString source = disk.path() + QLatin1Char('/') + name;
        QDir().mkpath(source);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>%3"
                                      "</sharedfolder>")
                           .arg(name, source, groups));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        QSignalSpy read(folder, &KSharedFolderMe::readFinished);
        if (!read.wait(TestWait::ceiling())) {
            delete folder;
            return nullptr;
        }
        root()->addChild(folder);
        folder->save();
        return folder;
    }
    QString definition(const QString &name) const
    {
        QFile file(KSharedFolderMe::definitionsPath() + QLatin1Char('/') + name + QStringLiteral(".xml"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir data;
    QTemporaryDir disk;
    TestMainServices services;
    std::unique_ptr<UsersFixture> fixture;
    KTestSecretStore secrets;
};

QTreeWidgetItem *itemNamed(WChooseSharedFolders *list, const QString &name)
{
    QTreeWidgetItem *top = list->allFoldersItem();
    for (int i = 0; top && i < top->childCount(); ++i) {
        if (top->child(i)->text(0) == name)
            return top->child(i);
    }
    return nullptr;
}

} // namespace

// The group profile's folder ticks, written into my folder definitions at once.
class tst_WGroupProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void ticksFollowAndWriteTheFolders();
    void emptyTreeWithoutFolders();
};

void tst_WGroupProfile::ticksFollowAndWriteTheFolders()
{
    MyFolders mine;
    KSharedFolderMe *music = mine.share(QStringLiteral("Music"), QStringLiteral("<group>4</group><group>5</group>"));
    KSharedFolderMe *photos = mine.share(QStringLiteral("Photos"), QStringLiteral("<group>5</group>"));
    KSharedFolderMe *open = mine.share(QStringLiteral("Open"), QStringLiteral("<forallgroups>1</forallgroups>"));
    QVERIFY(music && photos && open);
    QVERIFY(music->accessFor(mine.bob()) > 0);

    WGroupProfile profile;
    profile.setPath(QStringLiteral("profile://?/4:Friends"));
    QCOMPARE(profile.group(), mine.group(4));
    WChooseSharedFolders *list = profile.folders();
    QCOMPARE(list->allFoldersItem()->text(0), QStringLiteral("All shared folders"));
    QCOMPARE(itemNamed(list, "Music")->checkState(0), Qt::Checked);
    QCOMPARE(itemNamed(list, "Photos")->checkState(0), Qt::Unchecked);
    QCOMPARE(itemNamed(list, "Open")->checkState(0), Qt::Checked);
    QCOMPARE(list->allFoldersItem()->checkState(0), Qt::PartiallyChecked);

    // Unticking Music takes Friends off it at once: saved, and Bob loses it.
    QSignalSpy changed(list, &WChooseSharedFolders::sharedFoldersChanged);
    list->toggleItem(itemNamed(list, "Music"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(music->groups(), QList<KGroup *>{mine.group(5)});
    QVERIFY(!mine.definition("Music").contains(QStringLiteral("<group>4</group>")));
    QVERIFY(mine.definition("Music").contains(QStringLiteral("<group>5</group>")));
    QCOMPARE(music->accessFor(mine.bob()), 0);
    // The folder for all groups, left ticked, is left alone.
    QVERIFY(open->isForAllGroups());

    // Ticking Photos gives it to Friends too.
    list->toggleItem(itemNamed(list, "Photos"));
    QCOMPARE(photos->groups(), (QList<KGroup *>{mine.group(5), mine.group(4)}));
    QVERIFY(photos->accessFor(mine.bob()) > 0);
    QVERIFY(open->isForAllGroups());

    // Unticking the folder for all groups keeps it for every other group.
    list->toggleItem(itemNamed(list, "Open"));
    QVERIFY(!open->isForAllGroups());
    QCOMPARE(open->groups().size(), mine.fixture->network()->groups()->groups().size() - 1);
    QVERIFY(!open->groups().contains(mine.group(4)));
    QVERIFY(open->groups().contains(mine.group(5)));
    QCOMPARE(open->accessFor(mine.bob()), 0);

    // Another group shows its own ticks.
    profile.setPath(QStringLiteral("profile://?/5:Family"));
    QCOMPARE(itemNamed(list, "Music")->checkState(0), Qt::Checked);
    QCOMPARE(itemNamed(list, "Open")->checkState(0), Qt::Checked);
}

void tst_WGroupProfile::emptyTreeWithoutFolders()
{
    MyFolders mine;
    WChooseSharedFolders list(mine.group(4));
    QVERIFY(!list.allFoldersItem());
    // A first folder brings the top item back.
    QVERIFY(mine.share(QStringLiteral("Music"), QString()));
    QVERIFY(list.allFoldersItem());
    QCOMPARE(list.allFoldersItem()->childCount(), 1);
    QCOMPARE(itemNamed(&list, "Music")->checkState(0), Qt::Unchecked);
}

QTEST_MAIN(tst_WGroupProfile)
#include "tst_wgroupprofile.moc"
