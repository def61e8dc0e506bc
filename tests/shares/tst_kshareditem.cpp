#include "core/kclock.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

// The application object as far as the share look-ups need it: the signed-in network.
class TestServices final : public KMainServices
{
public:
    explicit TestServices(KNetwork *network)
        : mNetwork(network)
    { }
    QString dataLocation() const override { return QString(); }
    QString kernelDirectory() const override { return QString(); }
    QString branding() const override { return QString(); }
    void setBranding(const QString &) override { }
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return nullptr; }
    KServerCommandList *commandList() const override { return nullptr; }
    KNetwork *network() const override { return mNetwork; }
    bool isPresent() const override { return true; }

private:
    KNetwork *mNetwork;
};

// Me (alice) and one contact (bob), each with a share root; carol is only invited.
struct Trees
{
    Trees()
        : users(kMe, QString())
        , services(users.network())
    {
        KUserList *list = users.network()->users();
        list->updateUser(users.element(QStringLiteral("<accepteduser><id>42</id><name>bob</name></accepteduser>")));
        list->updateUser(users.element(QStringLiteral("<inviteduser><id>43</id><name>carol</name></inviteduser>")));
        me = list->me();
        bob = qobject_cast<KUserMore *>(list->userById(42));
    }
    KUserShare *myRoot() const { return me->share(); }
    KUserShare *bobRoot() const { return bob->share(); }

    UsersFixture users;
    TestServices services;
    KUserMore *me = nullptr;
    KUserMore *bob = nullptr;
};

KSharedFile *file(const QString &name, qint64 size)
{
    return new KSharedFile(name, size, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
                           QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
}

// A contact's folder as a listing gives it.
KSharedFolder *contactFolder(const QString &name, qint32 id, qint32 level, const QString &password = QString())
{
    auto *folder = new KSharedFolder(name, id);
    folder->setAccessLevel(level);
    folder->setPassword(password);
    return folder;
}
} // namespace

class tst_KSharedItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idsAndRevisionsAtBirth();
    void countsTravelUpMyTree();
    void contactCountsStayAsListed();
    void silentRemovalEmitsNothing();
    void deleteChildTakesSubtreeFirst();
    void markModifiedWalksToRoot();
    void flagsSignalOnChangeOnly();
    void childLookups();
    void manyChildrenStayIndexed();
    void topLevelItems();
    void pathsAndLinks();
    void findByPath_data();
    void findByPath();
    void userFromPath_data();
    void userFromPath();
    void displayName_data();
    void displayName();
    void rootDisplayAndPictures();
    void sizeText_data();
    void sizeText();
    void actions_data();
    void actions();
    void folderTexts_data();
    void folderTexts();
    void accessOverlay_data();
    void accessOverlay();
    void directoryDates();
};

void tst_KSharedItem::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void tst_KSharedItem::idsAndRevisionsAtBirth()
{
    KSharedFolder mine(QStringLiteral("a"), 0);
    KSharedFolder next(QStringLiteral("b"), 0);
    QVERIFY(mine.id() > 0);
    QCOMPARE(next.id(), mine.id() + 1);
    QCOMPARE(mine.revision(), 1u);
    QCOMPARE(mine.changeRevision(), 1u);
    QCOMPARE(mine.folder(), &mine);

    KSharedDirectory theirs(QStringLiteral("c"), 77);
    QCOMPARE(theirs.id(), 77);
    QCOMPARE(theirs.revision(), 0u);
    QCOMPARE(theirs.changeRevision(), 0u);
}

void tst_KSharedItem::countsTravelUpMyTree()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    QCOMPARE(t.myRoot()->fileCount(), 0);

    // A scan builds a directory whole, then attaches it.
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    for (int i = 0; i < 3; ++i)
        live->addChild(file(QStringLiteral("t%1.mp3").arg(i), 10));
    QCOMPARE(live->fileCount(), 3);
    QCOMPARE(live->size(), 30);

    QSignalSpy folderModified(music, &KSharedItem::modified);
    QSignalSpy rootModified(t.myRoot(), &KSharedItem::modified);
    QSignalSpy added(music, &KSharedItem::childAdded);
    music->addChild(live);
    QCOMPARE(added.count(), 1);
    QCOMPARE(music->fileCount(), 3);
    QCOMPARE(music->size(), 30);
    QCOMPARE(t.myRoot()->fileCount(), 3);
    QCOMPARE(t.myRoot()->size(), 30);
    QCOMPARE(folderModified.count(), 1);
    QCOMPARE(rootModified.count(), 1);
    // The files below learn the folder they now sit in.
    QCOMPARE(live->children().first()->folder(), music);
    QCOMPARE(live->children().first()->owner(), t.me);

    // A child's change reaches its container as childModified.
    QSignalSpy childModified(music, &KSharedItem::childModified);
    live->emit_modified();
    QCOMPARE(childModified.count(), 1);
    QCOMPARE(childModified.at(0).at(0).value<KSharedItem *>(), live);
}

void tst_KSharedItem::contactCountsStayAsListed()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    music->setFileCount(10);
    music->setSize(1000);
    t.bobRoot()->addChild(music);
    // The root sums its folders.
    QCOMPARE(t.bobRoot()->fileCount(), 10);
    QCOMPARE(t.bobRoot()->size(), 1000);

    // Below the folder the listing's counts hold.
    auto *dir = new KSharedDirectory(QStringLiteral("Live"), 6);
    dir->setFileCount(4);
    dir->setSize(40);
    music->addChild(dir);
    QCOMPARE(music->fileCount(), 10);
    QCOMPARE(t.bobRoot()->fileCount(), 10);
    music->removeChild(dir);
    QCOMPARE(music->fileCount(), 10);
    delete dir;
}

void tst_KSharedItem::silentRemovalEmitsNothing()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    for (int i = 0; i < 3; ++i)
        live->addChild(file(QStringLiteral("t%1.mp3").arg(i), 10));
    music->addChild(live);

    QSignalSpy folderModified(music, &KSharedItem::modified);
    QSignalSpy rootModified(t.myRoot(), &KSharedItem::modified);
    QSignalSpy aboutToRemove(music, &KSharedItem::childAboutToBeRemoved);
    music->removeChild(live, true);
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(folderModified.count(), 0);
    QCOMPARE(rootModified.count(), 0);
    QCOMPARE(music->fileCount(), 0);
    QCOMPARE(t.myRoot()->size(), 0);
    QVERIFY(!live->parentItem());

    // A second removal is no removal.
    music->removeChild(live);
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(music->fileCount(), 0);
    delete live;

    // Loud removal of a new file: counts, modified and the new-file signal on each level.
    KSharedFile *fresh = new KSharedFile(QStringLiteral("new.txt"), 5, KClock::nowUtc(), KClock::nowUtc());
    music->addChild(fresh);
    QCOMPARE(t.myRoot()->newFileCount(), 1);
    QSignalSpy rootNew(t.myRoot(), &KSharedItem::newFileCountModified);
    rootModified.clear();
    music->removeChild(fresh);
    QCOMPARE(rootNew.count(), 1);
    QCOMPARE(rootModified.count(), 1);
    QCOMPARE(t.myRoot()->newFileCount(), 0);
    delete fresh;
}

void tst_KSharedItem::deleteChildTakesSubtreeFirst()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    KSharedFile *track = file(QStringLiteral("a.mp3"), 7);
    live->addChild(track);
    music->addChild(live);

    QStringList order;
    connect(track, &KSharedItem::aboutToBeDeleted, this, [&](KSharedItem *i) { order << i->name(); });
    connect(live, &KSharedItem::aboutToBeDeleted, this, [&](KSharedItem *i) { order << i->name(); });
    connect(music, &KSharedItem::childAboutToBeRemoved, this, [&](KSharedItem *i) {
        order << QStringLiteral("remove ") + i->name();
        // Views still find the child in its container at this point.
        QVERIFY(music->children().contains(i));
    });
    QSignalSpy liveModified(live, &KSharedItem::modified);
    music->deleteChild(live);
    QCOMPARE(order, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("Live"), QStringLiteral("remove Live")}));
    QCOMPARE(music->childCount(), 0);
    QCOMPARE(music->size(), 0);
    QCOMPARE(t.myRoot()->size(), 0);
}

void tst_KSharedItem::markModifiedWalksToRoot()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    music->addChild(live);
    KSharedFile *track = file(QStringLiteral("a.mp3"), 7);
    live->addChild(track);
    const quint32 rootBefore = t.myRoot()->revision();
    const quint32 musicBefore = music->revision();
    const quint32 liveBefore = live->revision();

    track->markModified();
    QCOMPARE(live->revision(), liveBefore + 1);
    QCOMPARE(track->changeRevision(), live->revision());
    QCOMPARE(music->revision(), musicBefore + 1);
    QCOMPARE(live->changeRevision(), music->revision());
    QCOMPARE(t.myRoot()->revision(), rootBefore + 1);
    QCOMPARE(music->changeRevision(), t.myRoot()->revision());

    live->resetRevision();
    QCOMPARE(live->revision(), 0u);
}

void tst_KSharedItem::flagsSignalOnChangeOnly()
{
    KSharedDirectory dir(QStringLiteral("d"), 3);
    QList<QByteArray> order;
    connect(&dir, &KItem::actionsChanged, this, [&] { order << "actions"; });
    connect(&dir, &KSharedItem::modified, this, [&] { order << "modified"; });

    dir.setFlags(KSharedItem::Renaming | KSharedItem::Deleting);
    QCOMPARE(order, (QList<QByteArray>{"actions", "modified"}));
    QVERIFY(dir.testFlags(KSharedItem::Renaming | KSharedItem::Deleting));
    // Any bit of the mask already set: nothing happens.
    dir.setFlags(KSharedItem::Renaming | KSharedItem::UpdatingContent);
    QVERIFY(!dir.testFlags(KSharedItem::UpdatingContent));
    QCOMPARE(order.size(), 2);
    dir.clearFlags(KSharedItem::CreatingFolder);
    QCOMPARE(order.size(), 2);
    dir.clearFlags(-1);
    QCOMPARE(dir.flags(), 0);
    QCOMPARE(order, (QList<QByteArray>{"actions", "modified", "actions", "modified"}));
}

void tst_KSharedItem::childLookups()
{
    KSharedFolder folder(QStringLiteral("F"), 1);
    auto *a = new KSharedDirectory(QStringLiteral("a"), 10);
    auto *b = new KSharedDirectory(QStringLiteral("b"), 11);
    auto *twin = new KSharedDirectory(QStringLiteral("a"), 12);
    auto *deep = new KSharedDirectory(QStringLiteral("deep"), 20);
    auto *shadow = new KSharedDirectory(QStringLiteral("shadow"), 20);
    a->addChild(deep);
    folder.addChild(a);
    folder.addChild(b);
    folder.addChild(twin);

    QCOMPARE(folder.childByName(QStringLiteral("a")), a); // the first of two namesakes
    QCOMPARE(folder.childByName(QStringLiteral("A")), nullptr);
    QCOMPARE(folder.childById(11), b);
    QCOMPARE(folder.childById(20), nullptr);
    QCOMPARE(folder.descendantById(20), deep);
    // A direct child wins over a grandchild met earlier in the walk.
    b->setId(99);
    folder.addChild(shadow);
    QCOMPARE(folder.descendantById(20), shadow);
    QCOMPARE(folder.childById(99), b);
    QCOMPARE(folder.childById(11), nullptr);

    // Renaming keeps the name look-up in step; after the first namesake leaves, the next one answers.
    folder.removeChild(a);
    QCOMPARE(folder.childByName(QStringLiteral("a")), twin);
    twin->setName(QStringLiteral("z"));
    QCOMPARE(folder.childByName(QStringLiteral("a")), nullptr);
    QCOMPARE(folder.childByName(QStringLiteral("z")), twin);
    QVERIFY(folder.isAncestorOf(twin));
    QVERIFY(!folder.isAncestorOf(deep));
    QVERIFY(!folder.isAncestorOf(&folder));
    delete a;

    // An item deleted behind its container's back leaves no dangling entry.
    delete b;
    QCOMPARE(folder.childById(99), nullptr);
    QCOMPARE(folder.childCount(), 2);
}

void tst_KSharedItem::manyChildrenStayIndexed()
{
    KSharedFolder folder(QStringLiteral("F"), 1);
    const int count = 10000;
    for (int i = 0; i < count; ++i)
        folder.addChild(new KSharedFile(QStringLiteral("f%1").arg(i), 1000 + i));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QVERIFY(folder.childByName(QStringLiteral("f%1").arg(i)));
        QVERIFY(folder.descendantById(1000 + i));
    }
    // A walk of the list for each look-up would take seconds here under the sanitizers.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void tst_KSharedItem::topLevelItems()
{
    KSharedFolder f1(QStringLiteral("f1"), 1);
    KSharedFolder f2(QStringLiteral("f2"), 2);
    auto *dir = new KSharedDirectory(QStringLiteral("d"), 3);
    KSharedFile *inside = file(QStringLiteral("x"), 1);
    dir->addChild(inside);
    f1.addChild(dir);
    QCOMPARE(KSharedItem::topLevelItems({inside, &f1, &f2}), (QList<KSharedItem *>{&f1, &f2}));
    QCOMPARE(KSharedItem::topLevelItems({inside, dir}), (QList<KSharedItem *>{dir}));
    QCOMPARE(KSharedItem::topLevelItems({&f2, inside}), (QList<KSharedItem *>{&f2, inside}));
}

void tst_KSharedItem::pathsAndLinks()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 6);
    music->addChild(live);
    auto *track = new KSharedFile(QStringLiteral("track #1.mp3"), 7);
    live->addChild(track);

    QCOMPARE(t.bobRoot()->filePath(), QStringLiteral("\\\\bob"));
    QCOMPARE(live->filePath(), QStringLiteral("\\\\bob\\Music\\Live"));
    QCOMPARE(track->filePath(), QStringLiteral("\\\\bob\\Music\\Live\\track #1.mp3"));
    QCOMPARE(live->url(), QUrl(QStringLiteral("tessaloom://bob/Music/Live/")));
    QCOMPARE(t.bobRoot()->url().toString(), QStringLiteral("tessaloom://bob"));
    QCOMPARE(music->url().toString(), QStringLiteral("tessaloom://bob/Music/"));
    // A "#" in a name is part of the name, not a fragment.
    QCOMPARE(track->url().path(), QStringLiteral("/Music/Live/track #1.mp3"));
    QVERIFY(track->url().fragment().isNull());
    QCOMPARE(track->owner(), t.bob);
    QCOMPARE(track->shareRoot(), t.bobRoot());
    QVERIFY(!track->isMine());
    QCOMPARE(KSharedItem::findById(t.bob, 7), track);
    QCOMPARE(KSharedItem::findById(t.bob, 8), nullptr);
    QCOMPARE(KSharedItem::findById(nullptr, 7), nullptr);
}

void tst_KSharedItem::findByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // share path of the hit, empty for none

    QTest::newRow("root") << "\\\\bob"
                          << "\\\\bob";
    QTest::newRow("folder") << "\\\\bob\\Music"
                            << "\\\\bob\\Music";
    QTest::newRow("user without case") << "\\\\BOB\\Music"
                                       << "\\\\bob\\Music";
    QTest::newRow("item with case") << "\\\\bob\\music"
                                    << "";
    QTest::newRow("trailing backslash") << "\\\\bob\\Music\\"
                                        << "";
    QTest::newRow("doubled backslash") << "\\\\bob\\\\Music"
                                       << "";
    QTest::newRow("file") << "\\\\bob\\Music\\Live\\a.mp3"
                          << "\\\\bob\\Music\\Live\\a.mp3";
    QTest::newRow("dot is a name") << "\\\\bob\\Music\\."
                                   << "";
    QTest::newRow("dot-dot is a name") << "\\\\bob\\Music\\Live\\..\\Live"
                                       << "";
    QTest::newRow("dot-dot named so") << "\\\\bob\\Music\\.."
                                      << "\\\\bob\\Music\\..";
    QTest::newRow("one backslash") << "\\bob\\Music"
                                   << "";
    QTest::newRow("mine") << "\\\\alice\\Docs"
                          << "\\\\Alice\\Docs";
    QTest::newRow("invited user") << "\\\\carol"
                                  << "";
    QTest::newRow("no such user") << "\\\\dave"
                                  << "";
}

void tst_KSharedItem::findByPath()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 6);
    music->addChild(live);
    live->addChild(new KSharedFile(QStringLiteral("a.mp3"), 7));
    music->addChild(new KSharedDirectory(QStringLiteral(".."), 8));
    t.myRoot()->addChild(new KSharedFolder(QStringLiteral("Docs"), 0));

    KSharedItem *item = KSharedItem::findByPath(path);
    QCOMPARE(item ? item->filePath() : QString(), found);
}

void tst_KSharedItem::userFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::newRow("contact") << "\\\\Bob\\x"
                             << "bob";
    QTest::newRow("me") << "\\\\ALICE"
                        << "Alice";
    QTest::newRow("invited") << "\\\\carol\\x"
                             << "";
    QTest::newRow("unknown") << "\\\\zed"
                             << "";
    QTest::newRow("no backslashes") << "bob"
                                    << "";
}

void tst_KSharedItem::userFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    Trees t;
    KUserMore *u = KSharedItem::userFromPath(path);
    QCOMPARE(u ? u->name() : QString(), user);
}

void tst_KSharedItem::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "x.avi" << 0 << "x.avi";
    QTest::newRow("incomplete") << "x.avi.downloading.state" << 0 << "x.avi (Incomplete)";
    QTest::newRow("renaming") << "x.avi" << int(KSharedItem::Renaming) << "Renaming...";
    QTest::newRow("deleting over incomplete")
        << "x.avi.downloading.state" << int(KSharedItem::Deleting) << "Deleting...";
    QTest::newRow("renaming before deleting")
        << "x" << int(KSharedItem::Renaming | KSharedItem::Deleting) << "Renaming...";
}

void tst_KSharedItem::displayName()
{
    QFETCH(QString, name);
    QFETCH(int, flags);
    QFETCH(QString, shown);
    KSharedFile f(name, 9);
    f.setFlags(flags);
    QCOMPARE(f.displayName(), shown);
}

void tst_KSharedItem::rootDisplayAndPictures()
{
    Trees t;
    t.bob->setSurname(QStringLiteral("Bobby"));
    for (int i = 0; i < 3; ++i)
        t.bobRoot()->addChild(contactFolder(QStringLiteral("f%1").arg(i), 10 + i, 3));
    QCOMPARE(t.bobRoot()->displayName(), QStringLiteral("Bobby (3)"));
    t.bobRoot()->setFlags(KSharedItem::UpdatingContent);
    QCOMPARE(t.bobRoot()->displayName(), QStringLiteral("Bobby (Updating content...)"));
    QCOMPARE(t.myRoot()->displayName(), QStringLiteral("Alice (0)"));
    QCOMPARE(t.bobRoot()->id(), -1);
    QVERIFY(t.myRoot()->id() > 0);
    QCOMPARE(t.myRoot()->type(), KSharedItem::UserRootType);
    QCOMPARE(t.myRoot()->owner(), t.me);
    QVERIFY(t.myRoot()->isMine());

    // Our own pictures load, at both sizes.
    QCOMPARE(t.myRoot()->icon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    const KSharedFolder folder(QStringLiteral("x"), 1);
    QCOMPARE(folder.icon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
}

void tst_KSharedItem::sizeText_data()
{
    QTest::addColumn<int>("kind"); // 0 my folder, 1 contact's protected folder, 2 file, 3 incomplete file
    QTest::addColumn<QString>("text");
    QTest::newRow("my protected folder") << 0 << KTranslator::formatSizeAndFileCount(2, 30);
    QTest::newRow("contact's protected folder") << 1 << KTranslator::formatSizeAndFileCount(-1, 30);
    QTest::newRow("file") << 2 << KTranslator::formatSize(30);
    QTest::newRow("incomplete file") << 3 << KTranslator::formatSize(-1);
}

void tst_KSharedItem::sizeText()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    Trees t;
    if (kind == 0 || kind == 1) {
        auto *folder = new KSharedFolder(QStringLiteral("P"), kind == 0 ? 0 : 4);
        folder->setPassword(QStringLiteral("secret"));
        (kind == 0 ? t.myRoot() : t.bobRoot())->addChild(folder);
        folder->setFileCount(2);
        folder->setSize(30);
        QCOMPARE(folder->sizeText(), text);
        QCOMPARE(KTranslator::formatSizeAndFileCount(-1, 30), QStringLiteral("Unknown"));
        return;
    }
    KSharedFile f(kind == 2 ? QStringLiteral("a.txt") : QStringLiteral("a.txt.downloading.state"), 30, KClock::nowUtc(),
                  KClock::nowUtc());
    QCOMPARE(f.sizeText(), text);
}

void tst_KSharedItem::actions_data()
{
    QTest::addColumn<QString>("owner"); // "me" or "bob"
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("item"); // folder, dir, image, file, incomplete
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<qint32>>("actions");

    using L = QList<qint32>;
    QTest::newRow("my folder") << "me" << 0 << "folder" << 0
                               << L{ActionOpenWithShell, ActionModifySharedFolder, ActionShareOnFacebook,
                                    ActionUnshareFolder};
    QTest::newRow("my picture") << "me" << 0 << "image" << 0
                                << L{ActionOpenWithShell, ActionCustomize, ActionSetAsFolderThumbnail,
                                     ActionShareOnFacebook};
    QTest::newRow("my directory") << "me" << 0 << "dir" << 0
                                  << L{ActionOpenWithShell, ActionCustomize, ActionShareOnFacebook};
    QTest::newRow("my incomplete file") << "me" << 0 << "incomplete" << 0 << L{};
    QTest::newRow("contact's folder, full access") << "bob" << 7 << "folder" << 0 << L{ActionStartDownload};
    QTest::newRow("contact's file, full access")
        << "bob" << 7 << "file" << 0 << L{ActionStartDownload, ActionRename, ActionDelete};
    QTest::newRow("contact's file, read/write") << "bob" << 5 << "file" << 0 << L{ActionStartDownload};
    QTest::newRow("contact's file, read only") << "bob" << 3 << "image" << 0 << L{ActionStartDownload};
    QTest::newRow("contact's file, only visible") << "bob" << 1 << "file" << 0 << L{};
    QTest::newRow("contact's incomplete file, full access") << "bob" << 7 << "incomplete" << 0 << L{ActionDelete};
    QTest::newRow("contact's incomplete file, read only") << "bob" << 3 << "incomplete" << 0 << L{};
    QTest::newRow("while renaming") << "bob" << 7 << "file" << int(KSharedItem::Renaming) << L{};
    QTest::newRow("while deleting") << "me" << 0 << "dir" << int(KSharedItem::Deleting) << L{};
    QTest::newRow("while listing") << "bob" << 3 << "dir" << int(KSharedItem::UpdatingContent)
                                   << L{ActionStartDownload};
}

void tst_KSharedItem::actions()
{
    QFETCH(QString, owner);
    QFETCH(int, level);
    QFETCH(QString, item);
    QFETCH(int, flags);
    QFETCH(QList<qint32>, actions);
    Trees t;
    const bool mine = owner == QLatin1String("me");
    auto *folder = new KSharedFolder(QStringLiteral("F"), mine ? 0 : 4);
    folder->setAccessLevel(level);
    (mine ? t.myRoot() : t.bobRoot())->addChild(folder);
    KSharedItem *subject = folder;
    if (item == QLatin1String("dir"))
        subject = new KSharedDirectory(QStringLiteral("d"), mine ? 0 : 5);
    else if (item == QLatin1String("image"))
        subject = new KSharedFile(QStringLiteral("p.png"), mine ? 0 : 5);
    else if (item == QLatin1String("file"))
        subject = new KSharedFile(QStringLiteral("a.txt"), mine ? 0 : 5);
    else if (item == QLatin1String("incomplete"))
        subject = new KSharedFile(QStringLiteral("a.txt.downloading.state"), mine ? 0 : 5);
    if (subject != folder)
        folder->addChild(subject);
    subject->setFlags(flags);
    QCOMPARE(subject->actions(), actions);
    // An action the item does not offer is not run.
    QVERIFY(!subject->execAction(ActionUnshareFolder + 100, nullptr));
    if (!actions.contains(ActionRename))
        QVERIFY(!subject->execAction(ActionRename, nullptr));
}

void tst_KSharedItem::folderTexts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("quotaText");
    const qint64 gib = qint64(1) << 30;
    QTest::newRow("read/write, protected, quota")
        << 5 << "SharedFolderIsProtected" << gib << "Read/write (Protected by password)"
        << KTranslator::formatSize(gib);
    QTest::newRow("read only hides the quota") << 3 << "" << gib << "Read only"
                                               << "";
    QTest::newRow("full access without quota") << 7 << "" << qint64(0) << "Full access"
                                               << "Unlimited";
    QTest::newRow("only visible") << 1 << "x" << qint64(0) << "Only visible (Protected by password)"
                                  << "";
    QTest::newRow("no access") << 0 << "" << qint64(0) << "Only visible"
                               << "";
}

void tst_KSharedItem::folderTexts()
{
    QFETCH(int, level);
    QFETCH(QString, password);
    QFETCH(qint64, quota);
    QFETCH(QString, access);
    QFETCH(QString, quotaText);
    KSharedFolder folder(QStringLiteral("F"), 3);
    folder.setAccessLevel(level);
    folder.setPassword(password);
    folder.setQuota(quota);
    QCOMPARE(folder.data(AccessTextRole).toString(), access);
    QCOMPARE(folder.data(QuotaTextRole).toString(), quotaText);
    QCOMPARE(folder.data(DescriptionRole).toString(), QStringLiteral("Shared folder"));
    QCOMPARE(folder.hasQuota(), quota != 0);
}

void tst_KSharedItem::accessOverlay_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("password");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("picture"); // empty: no overlay
    QTest::newRow("full access at 16") << 7 << false << 16 << ":/shareoverlays/write16";
    QTest::newRow("full access at 32") << 7 << false << 32 << ":/shareoverlays/write";
    QTest::newRow("read/write, protected") << 5 << true << 48 << ":/shareoverlays/writeprotected";
    QTest::newRow("read only, protected at 16") << 3 << true << 16 << ":/shareoverlays/protected16";
    QTest::newRow("only visible") << 1 << false << 16 << "";
    QTest::newRow("read only") << 3 << false << 32 << "";
}

void tst_KSharedItem::accessOverlay()
{
    QFETCH(int, level);
    QFETCH(bool, password);
    QFETCH(int, size);
    QFETCH(QString, picture);
    KSharedFolder folder(QStringLiteral("F"), 3);
    folder.setAccessLevel(level);
    folder.setPassword(password ? QStringLiteral("p") : QString());
    const QPixmap overlay = folder.accessOverlay(size);
    if (picture.isEmpty()) {
        QVERIFY(overlay.isNull());
        return;
    }
    QVERIFY2(!overlay.isNull(), qPrintable(picture));
    QCOMPARE(overlay.toImage(), QPixmap(picture).toImage());
}

void tst_KSharedItem::directoryDates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime utc(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    KSharedDirectory plain(dir.path(), QStringLiteral("d"), utc.toLocalTime(), utc);
    QCOMPARE(plain.lastModified().timeSpec(), Qt::UTC);
    QCOMPARE(plain.lastModified(), utc);
    QVERIFY(!plain.hasThumbnail());
    QCOMPARE(plain.data(DescriptionRole).toString(), QStringLiteral("Folder"));
    QVERIFY(plain.isBrowsable());

    QSignalSpy modified(&plain, &KSharedItem::modified);
    plain.setLastModified(utc.toLocalTime());
    plain.setLastModified(utc.toOffsetFromUtc(3600));
    QCOMPARE(modified.count(), 0);
    plain.setLastModified(utc.addSecs(1));
    QCOMPARE(modified.count(), 1);

    QFile picture(dir.filePath(QStringLiteral("folder.jpg")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    KSharedDirectory pictured(dir.path(), QStringLiteral("d"), utc, utc);
    QVERIFY(pictured.hasThumbnail());
    KSharedDirectory contacts(QStringLiteral("d"), 4);
    QVERIFY(contacts.lastModified().isNull());
    QVERIFY(!contacts.hasThumbnail());
}

QTEST_MAIN(tst_KSharedItem)
#include "tst_kshareditem.moc"
