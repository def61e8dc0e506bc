/*
 * Exercises the editor of a shared folder on real temporary folders, with a signed-in user whose
 * groups, file watchers and stored passwords are under the test's control. Tests either build the
 * dialog directly and start the reading of its tree, or open it for a new or an existing folder,
 * and wait with waitRead() before they look at it. They change its fields and then compare three
 * things: the tree and totals on screen, the XML definition, and the folder that results. Class
 * Mine holds the surroundings of a test and must outlive the dialogs opened in it.
 */
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "platform/kfilesystemwatcher.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedfolderedit.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/ui/wgrouplist.h"
#include "usersfixture.h"
#include "widgets/kvalidator.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using TestWait::spin;

namespace {

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
// The group elements in the definitions below refer to these ids: 4 is Friends and 5 is Family.
const QString kGroups = QStringLiteral("<group><id>4</id><name>Friends</name></group>"
                                       "<group><id>5</id><name>Family</name></group>");

// The default of 4 bytes is part of the expected result in tree(), which computes the total size
// as the number of files times 4.
void makeFile(const QString &path, qint64 size = 4)
{
    // The parent folders are made as needed, so "A/B/f0" is enough to create A and B. A failed
    // QVERIFY leaves only this helper; the test is marked as failed, but its function goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Watchers that are ready at once, unless held: a held one keeps a new folder's first
// reading waiting.
struct HeldWatcher : KFileSystemWatcher
{
    explicit HeldWatcher(bool held)
    {
        // Readiness is given in the constructor, so whoever receives the watcher finds it ready
        // from the start.
        if (!held)
            setReady();
    }
    void release() { setReady(); }
    void stop() override { }
};

// Me (Alice) signed in with the groups Friends (4) and Family (5), a data folder and a
// disk folder of my own.
class Mine
{
public:
    // The data folder is set before the fixture is made, and the network afterwards, because the
    // fixture is what creates the network.
    Mine()
    {
        services.dataDir = data.path();
        fixture = std::make_unique<UsersFixture>(kMe, kGroups);
        services.net = fixture->network();
        // The factory is shared by the whole program and keeps a pointer to this object. The flag
        // is read at each call, so changing holdWatchers affects only watchers made from then on.
        KFileSystemWatcher::setFactory([this](const QString &, bool) -> KFileSystemWatcher * {
            auto *w = new HeldWatcher(holdWatchers);
            watchers.append(w);
            return w;
        });
    }
    // Without this the factory would go on using a destroyed object when the next watcher is made.
    ~Mine() { KFileSystemWatcher::setFactory({}); }

    KUserShare *root() const { return fixture->network()->users()->me()->share(); }
    // The text is appended as it is; a trailing slash, as in "Photos/", stays in the path, and one
    // of the proposals depends on that.
    QString path(const QString &relative) const { return disk.path() + QLatin1Char('/') + relative; }

    // My folder from a definition's inner elements, read and in my root.
    KSharedFolderMe *share(const QString &inner)
    {
        QDomDocument doc;
        // The inner elements are inserted as raw XML, so a caller must pass text that needs no
        // escaping.
        doc.setContent(QStringLiteral("<sharedfolder>%1</sharedfolder>").arg(inner));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        // The spy is attached right after construction, and the wait then runs the event loop
        // until the reading has ended. The source need not exist on disk: proposals() shares names
        // for which no folder was made.
        QSignalSpy read(folder, &KSharedFolderMe::readFinished);
        if (!read.wait(TestWait::ceiling())) {
            // The folder has no parent yet, so it has to be deleted here when the reading does not
            // end in time.
            delete folder;
            return nullptr;
        }
        // It joins the root only once it has been read, and its definition is saved after that.
        root()->addChild(folder);
        folder->save();
        return folder;
    }

    // Members are destroyed from the last to the first, so the fixture with its network goes
    // before the services and both temporary folders.
    QTemporaryDir data;
    QTemporaryDir disk;
    TestMainServices services;
    std::unique_ptr<UsersFixture> fixture;
    // Keeps the stored passwords where a test can look them up by a folder's secretKey(), or check
    // that there are none.
    KTestSecretStore secrets;
    bool holdWatchers = false;
    // Pointers for the test's use only; this list does not own the watchers.
    QList<HeldWatcher *> watchers;
};

// Every folder of the tree below the top item as "a/b", with "-" before an unchecked one.
QStringList shown(QTreeWidgetItem *item, const QString &prefix = QString())
{
    // A parent is listed before its children and the top item itself is left out, so an empty
    // source gives an empty list.
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const QString name = prefix + child->text(0);
        // The name handed down has no mark, so the minus stands only at the front of a path:
        // "-Music/Live" and never "-Music/-Live". A partly checked folder counts as checked.
        out << (child->checkState(0) == Qt::Unchecked ? QStringLiteral("-") : QString()) + name;
        out << shown(child, name + QLatin1Char('/'));
    }
    return out;
}

// Goes down one level for each part of the path, comparing names with their case. Returns null as
// soon as a part is not found, so callers that use the result directly rely on the folder being in
// the tree.
QTreeWidgetItem *find(QTreeWidgetItem *top, const QString &path)
{
    QTreeWidgetItem *item = top;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == part)
                next = item->child(i);
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

bool waitRead(WSharedFolderEdit *dialog)
{
    // Runs the event loop until the tree has been read and returns false if the ceiling is reached
    // first.
    return spin([&] { return dialog->isReadingDone(); }, TestWait::ceiling());
}

// Answers the next message box with the given button.
void answerBox(QMessageBox::StandardButton button)
{
    // Must be called before the code that opens the box: that call blocks, and the timer fires
    // inside the box's own event loop. Each call answers one box.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Until a message box is the active modal window the timer simply tries again, 10 ms
        // later.
        if (!box)
            return;
        timer->deleteLater();
        // Stopped before the click, so that no second timeout can act on a box that is closing.
        timer->stop();
        box->button(button)->click();
    });
    timer->start();
}

WError *balloon(QWidget *dialog)
{
    const QList<WError *> all = dialog->findChildren<WError *>();
    // The last child is the balloon added most recently; null means that none was shown.
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace

// The shared-folder editor over temporary folders: the subfolder tree and its totals,
// the proposals and refusals of a new share, what OK writes for a new and an edited
// folder, and the reading of a new folder, cancelled or finished.
class tst_WSharedFolderEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tree_data();
    void tree();
    void countColour_data();
    void countColour();
    void checksCascade();
    void proposals_data();
    void proposals();
    void pickerRefusals();
    void nameChecks();
    void editedValues();
    void escapedRoundTrip();
    void definitionBytes();
    void newFolderCancelled();
    void newFolderShared();
    void closingStopsReading();
};

void tst_WSharedFolderEdit::initTestCase()
{
    TestApp::useProgramSettings();
    // Refused input makes no sound during the run.
    KValidator::setBeep([] {});
}

void tst_WSharedFolderEdit::tree_data()
{
    // Folders to make (a name ending in "/" is a folder, "@name>target" a link), the stored
    // excluded folders (relative), whether sharing is recursive, then what the tree shows,
    // what OK writes back and the count line.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("files");

    // "Music" is also the beginning of "Musical", but only the whole folder name counts. The two
    // files are Musical/b and top.
    QTest::newRow("prefix is not a folder") << QStringList{"Music/a", "Musical/b", "top"} << QStringList{"Music"}
                                            << true << QStringList{"-Music", "Musical"} << QStringList{"Music"} << 2;
    // The stored "Music" does not match "music" on disk, so the folder stays checked, both files
    // count, and the stale entry is not written back.
    QTest::newRow("case differs") << QStringList{"music/a", "top"} << QStringList{"Music"} << true
                                  << QStringList{"music"} << QStringList{} << 2;
    // Live is unchecked through its parent and is not written separately. Only the file top is
    // left to count.
    QTest::newRow("below an excluded one") << QStringList{"Music/Live/a", "Music/b", "top"} << QStringList{"Music"}
                                           << true << QStringList{"-Music", "-Music/Live"} << QStringList{"Music"} << 1;
    // Excluded folders that are no longer on disk are dropped when writing, at the top as well as
    // further down.
    QTest::newRow("gone folder not written") << QStringList{"Docs/a"} << QStringList{"Old", "Docs/Gone"} << true
                                             << QStringList{"Docs"} << QStringList{} << 1;
    // Both folders disappear from the tree together with their contents, and the two files with
    // these endings are not counted, which leaves only e.
    QTest::newRow("links and partial downloads")
        << QStringList{"old.lnk/a", "x.downloading/b", "c.lnk", "d.downloading", "e"} << QStringList{} << true
        << QStringList{} << QStringList{} << 1;
    QTest::newRow("hidden folders shown")
        << QStringList{".hidden/a", ".dot"} << QStringList{} << true << QStringList{".hidden"} << QStringList{} << 2;
    // The link itself is not listed either, and the file behind it is counted once, through Real.
    QTest::newRow("linked folder not followed")
        << QStringList{"Real/a", "@Link>Real"} << QStringList{} << true << QStringList{"Real"} << QStringList{} << 1;
    // The subfolder is still shown, but only the file at the top counts; switching recursion on in
    // tree() then gives three.
    QTest::newRow("recursive off: top files")
        << QStringList{"Sub/a", "Sub/b", "top"} << QStringList{} << false << QStringList{"Sub"} << QStringList{} << 1;
    // With an empty layout nothing creates the source folder, so this is a path that does not
    // exist.
    QTest::newRow("missing source") << QStringList{} << QStringList{} << true << QStringList{} << QStringList{} << 0;
}

void tst_WSharedFolderEdit::tree()
{
    QFETCH(QStringList, layout);
    QFETCH(QStringList, excluded);
    QFETCH(bool, recursive);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, written);
    QFETCH(int, files);

    Mine mine;
    const QString source = mine.path(QStringLiteral("Share"));
    for (const QString &entry : layout) {
        if (entry.startsWith(u'@')) {
            // "@Link>Real" splits into the name of the link and its target. The target has to come
            // earlier in the layout if it is to exist when the link is made.
            const QStringList parts = entry.mid(1).split(u'>');
            QVERIFY(QFile::link(source + "/" + parts[1], source + "/" + parts[0]));
        } else {
            makeFile(source + "/" + entry);
        }
    }
    // The rows give excluded folders relative to the source, but the dialog works with full paths,
    // so they are extended here and cut back below.
    QStringList stored;
    for (const QString &e : excluded)
        stored << source + "/" + e;

    WSharedFolderEdit dialog(nullptr, nullptr);
    dialog.recursiveBox()->setChecked(recursive);
    dialog.setSource(source);
    // The tree is filled in the background; nothing in it may be checked before waitRead()
    // returns.
    dialog.startReadingFolders(dialog.source(), stored);
    QVERIFY(waitRead(&dialog));
    QCOMPARE(shown(dialog.topItem()), tree);
    QStringList back;
    for (const QString &e : dialog.collectExcludedFolders(source, dialog.topItem()))
        back << e.mid(source.size() + 1);
    QCOMPARE(back, written);
    QCOMPARE(dialog.countLabel()->text(),
             QStringLiteral("Total size: %1 files for %2.").arg(files).arg(KTranslator::formatSize(files * 4)));
    // The warning about the source must appear for the missing folder and for no other row.
    const bool missing = layout.isEmpty();
    QCOMPARE(dialog.warningLabel()->text().contains("The source path does not exist"), missing);
    // A missing source brings a warning but does not block OK.
    QCOMPARE(dialog.okButton()->isEnabled(), true);
    // Turned on, the count shows the checked totals.
    if (!recursive) {
        // The totals were already collected while recursion was off, so the label changes at once,
        // without another reading.
        dialog.recursiveBox()->setChecked(true);
        QVERIFY(dialog.countLabel()->text().contains(QStringLiteral("3 files")));
    }
}

void tst_WSharedFolderEdit::countColour_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("red");
    // The limit lies between these rows: 500 files are still shown in the normal colour and 501 in
    // red.
    QTest::newRow("500") << 500 << false;
    QTest::newRow("501") << 501 << true;
}

void tst_WSharedFolderEdit::countColour()
{
    QFETCH(int, count);
    QFETCH(bool, red);
    Mine mine;
    const QString source = mine.path(QStringLiteral("Many"));
    // Half in a subfolder: the totals add both levels.
    for (int i = 0; i < count; ++i)
        makeFile(source + (i % 2 ? "/Sub/f" : "/f") + QString::number(i), 1);
    WSharedFolderEdit dialog(nullptr, nullptr);
    // Recursion has to be on: of 501 files 251 lie at the top and 250 in Sub, so neither level
    // alone would pass 500.
    dialog.recursiveBox()->setChecked(true);
    dialog.setSource(source);
    dialog.startReadingFolders(dialog.source(), {});
    QVERIFY(waitRead(&dialog));
    QVERIFY(dialog.countLabel()->text().contains(QStringLiteral("%1 files").arg(count)));
    const QColor colour = dialog.countLabel()->palette().color(QPalette::WindowText);
    QCOMPARE(colour == QColor(Qt::red), red);
}

void tst_WSharedFolderEdit::checksCascade()
{
    Mine mine;
    const QString source = mine.path(QStringLiteral("Share"));
    // Files: 1 at the top, A 2, A/B 4, A/B/C 8, A/D 16, E 32.
    const QList<QPair<QString, int>> folders{{"", 1}, {"A", 2}, {"A/B", 4}, {"A/B/C", 8}, {"A/D", 16}, {"E", 32}};
    // The counts are powers of two, so a total tells which folders are in it: all of them give 1 +
    // 2 + 4 + 8 + 16 + 32 = 63.
    for (const auto &f : folders) {
        for (int i = 0; i < f.second; ++i)
            makeFile(source + "/" + f.first + "/f" + QString::number(i), 1);
    }
    WSharedFolderEdit dialog(nullptr, nullptr);
    dialog.recursiveBox()->setChecked(true);
    dialog.setSource(source);
    dialog.startReadingFolders(dialog.source(), {});
    QVERIFY(waitRead(&dialog));
    // The top item carries the sum over the checked folders, including the files directly in the
    // source.
    const auto total = [&] { return dialog.topItem()->data(0, WSharedFolderEdit::FileCountRole).toInt(); };
    QCOMPARE(total(), 63);

    // Unchecking A takes A, B, C and D out, with their icons.
    find(dialog.topItem(), "A")->setCheckState(0, Qt::Unchecked);
    QCOMPARE(shown(dialog.topItem()), (QStringList{"-A", "-A/B", "-A/B/C", "-A/D", "E"}));
    // A with everything below it holds 2 + 4 + 8 + 16 = 30 files, and 63 - 30 = 33.
    QCOMPARE(total(), 33);
    QVERIFY(dialog.countLabel()->text().contains("33 files"));
    // Copies of one icon share their cache key, so this tells whether the item shows the excluded
    // icon without comparing pixels.
    QCOMPARE(find(dialog.topItem(), "A/D")->icon(0).cacheKey(), dialog.excludedIcon().cacheKey());
    // One entry is enough for the whole branch: the folders under A are unchecked too but are not
    // listed.
    QCOMPARE(dialog.collectExcludedFolders(source, dialog.topItem()), QStringList{source + "/A"});

    // Checking C brings back B, A and through A its other child D.
    find(dialog.topItem(), "A/B/C")->setCheckState(0, Qt::Checked);
    // Checking works in both directions. C checks its parents up to A, and A, being checked again,
    // takes D along, although D was never touched.
    QCOMPARE(shown(dialog.topItem()), (QStringList{"A", "A/B", "A/B/C", "A/D", "E"}));
    QCOMPARE(total(), 63);
    QCOMPARE(find(dialog.topItem(), "A/D")->icon(0).cacheKey(), dialog.folderIcon().cacheKey());

    // Unchecking only B lists B alone: C goes with it.
    find(dialog.topItem(), "A/B")->setCheckState(0, Qt::Unchecked);
    QCOMPARE(dialog.collectExcludedFolders(source, dialog.topItem()), QStringList{source + "/A/B"});
    // B and C are out, 4 + 8 = 12 files, and 63 - 12 = 51.
    QCOMPARE(total(), 51);
}

void tst_WSharedFolderEdit::proposals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("proposal");
    // "Music" and "Music (2)" are both shared already, so the first free number is 3.
    QTest::newRow("third Music") << "Music"
                                 << "Music (3)";
    // The proposal compares names with their case, so "music" is offered beside "Music". OK
    // applies a stricter rule, which nameChecks() covers.
    QTest::newRow("other case") << "music"
                                << "music";
    // A name is cut to 64 characters.
    QTest::newRow("70 characters") << QString(70, u'm') << QString(64, u'm');
    // The 64 characters left after cutting are taken, so room is made for the suffix: 60
    // characters and the 4 of " (2)" make 64 again.
    QTest::newRow("70 characters taken") << QString(70, u'n') << QString(60, u'n') + " (2)";
    // The root has no folder name of its own, so a fixed text is proposed.
    QTest::newRow("root") << "/"
                          << "My shared folder";
    QTest::newRow("trailing slash") << "Photos/"
                                    << "Photos";
}

void tst_WSharedFolderEdit::proposals()
{
    QFETCH(QString, folder);
    QFETCH(QString, proposal);
    Mine mine;
    // The names in use are shared first; the third is exactly as long as the limit, which forces
    // the shortened case. Passing both arguments to one arg() call keeps text in the name from
    // being taken for a placeholder.
    for (const QString &name : {QStringLiteral("Music"), QStringLiteral("Music (2)"), QString(64, u'n')}) {
        QVERIFY(mine.share(QStringLiteral("<name>%1</name><source>%2</source><forallgroups>1</forallgroups>")
                               .arg(name, mine.path(name))));
    }
    const QString path = folder == "/" ? folder : mine.path(folder);
    QCOMPARE(WSharedFolderEdit::proposedName(path), proposal);
}

void tst_WSharedFolderEdit::pickerRefusals()
{
    Mine mine;
    const QString home = QDir::homePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(QDir().mkpath(home + "/Pictures"));
    // A link to the home folder, placed elsewhere, to see whether the check looks at the real
    // location or at the path as written.
    QVERIFY(QFile::link(home, mine.path("homelink")));

    QCOMPARE(WSharedFolderEdit::checkNewFolderPath("/"), WSharedFolderEdit::PathIsDrive);
    QCOMPARE(WSharedFolderEdit::checkNewFolderPath(home), WSharedFolderEdit::PathIsHome);
    // The path is resolved before it is compared: going into Pictures and back up is the home
    // folder again.
    QCOMPARE(WSharedFolderEdit::checkNewFolderPath(home + "/Pictures/.."), WSharedFolderEdit::PathIsHome);
    QCOMPARE(WSharedFolderEdit::checkNewFolderPath(mine.path("homelink")), WSharedFolderEdit::PathIsHome);
    // A slash at the end makes no difference to the comparison.
    QCOMPARE(WSharedFolderEdit::checkNewFolderPath(documents + "/"), WSharedFolderEdit::PathIsDocuments);
    // Only the home folder itself is refused, not a folder inside it.
    QCOMPARE(WSharedFolderEdit::checkNewFolderPath(home + "/Pictures"), WSharedFolderEdit::PathAllowed);

    // The refusals open no editor; the documents question opens it on Yes only.
    answerBox(QMessageBox::Ok);
    // A refusal returns null after its message has been answered; the answer is prepared first
    // because the call blocks until then.
    QVERIFY(!WSharedFolderEdit::shareChosenFolder("/", nullptr));
    answerBox(QMessageBox::Ok);
    QVERIFY(!WSharedFolderEdit::shareChosenFolder(home, nullptr));
    answerBox(QMessageBox::No);
    QVERIFY(!WSharedFolderEdit::shareChosenFolder(documents, nullptr));
    answerBox(QMessageBox::Yes);
    // After Yes the editor is open and owned by nobody here, so the test deletes it at the end.
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::shareChosenFolder(documents, nullptr);
    QVERIFY(dialog);
    QCOMPARE(dialog->nameEdit()->text(), QFileInfo(documents).fileName());
    QVERIFY(waitRead(dialog));
    delete dialog;
}

void tst_WSharedFolderEdit::nameChecks()
{
    Mine mine;
    // A share named "Music" has to exist already, so that "music" differs from a used name only in
    // its case.
    QVERIFY(mine.share(
        QStringLiteral("<name>Music</name><source>%1</source><forallgroups>1</forallgroups>").arg(mine.path("Music"))));
    QVERIFY(QDir().mkpath(mine.path("music")));
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::shareFolder(mine.path("music"), nullptr);
    QVERIFY(waitRead(dialog));
    QCOMPARE(dialog->title(), QStringLiteral("Shared folder: music"));
    // Another case of a name in use: refused under the field, nothing made.
    dialog->acceptSharedFolder();
    QVERIFY(balloon(dialog));
    QCOMPARE(balloon(dialog)->text(), QStringLiteral("This name is already used"));
    // The refusal comes before any folder is made, so the dialog stays open with its fields and
    // can be corrected.
    QVERIFY(!dialog->folderBeingCreated());
    QVERIFY(!dialog->isInProgress());

    // Blanks around the name go; the title follows OK, not the typing.
    dialog->nameEdit()->setText(QStringLiteral("  Tunes "));
    QCOMPARE(dialog->title(), QStringLiteral("Shared folder: music"));
    dialog->acceptSharedFolder();
    // OK writes the trimmed name back into the field and only then takes it over into the title.
    QCOMPARE(dialog->nameEdit()->text(), QStringLiteral("Tunes"));
    QCOMPARE(dialog->title(), QStringLiteral("Shared folder: Tunes"));
    // The new folder now exists but is still being read and is not yet a child of my root.
    QVERIFY(dialog->folderBeingCreated());
    QCOMPARE(dialog->folderBeingCreated()->name(), QStringLiteral("Tunes"));
    delete dialog;
    // Deleting the dialog during the reading gives the unfinished folder up; the one child left is
    // "Music" from the start.
    QCOMPARE(mine.root()->children().size(), 1);
}

void tst_WSharedFolderEdit::editedValues()
{
    Mine mine;
    QVERIFY(QDir().mkpath(mine.path("Music/Live")));
    // The quota is 500 * 1024 * 1024 = 524288000 bytes, which is no whole number of gigabytes, and
    // the access level is one that has no button. Both must survive an edit that does not touch
    // them.
    KSharedFolderMe *folder = mine.share(QStringLiteral("<name>Music</name><source>%1</source><access>4</access>"
                                                        "<quota>524288000</quota><password>pw</password>"
                                                        "<forallgroups>0</forallgroups><group>4</group>"
                                                        "<excludedfolder>%1/Live</excludedfolder>")
                                             .arg(mine.path("Music")));
    QVERIFY(folder);
    QCOMPARE(folder->password(), QStringLiteral("pw"));

    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::editFolder(folder, nullptr);
    // The reading may already be over at this point, so OK may be enabled only if it is.
    QVERIFY(!dialog->okButton()->isEnabled() || dialog->isReadingDone());
    QVERIFY(waitRead(dialog));
    QVERIFY(dialog->okButton()->isEnabled());
    // Access 4 is none of the buttons; 500 MiB shows as 1 GB; Friends alone.
    for (int level : {1, 3, 5, 7})
        QVERIFY(!dialog->accessButton(level)->isChecked());
    QVERIFY(dialog->quotaBox()->isChecked());
    QCOMPARE(dialog->quotaField()->value(), 1);
    QCOMPARE(dialog->passwordEdit()->text(), QStringLiteral("pw"));
    QVERIFY(!dialog->groupList()->isAllGroupsChecked());
    QCOMPARE(dialog->groupList()->checkedIds(), QList<qint32>{4});
    QCOMPARE(shown(dialog->topItem()), QStringList{"-Live"});

    // Emptied password, no group left, a name typed: the rest stays as stored.
    dialog->passwordEdit()->clear();
    dialog->groupList()->setCheckedIds({});
    dialog->nameEdit()->setText(QStringLiteral("Tunes"));
    // Builds the document from the fields and the name passed in; the folder is not changed until
    // OK.
    const QDomDocument doc = dialog->definition(QStringLiteral("Tunes"));
    const QDomElement e = doc.documentElement();
    // No access button is checked, so no level is written rather than a guessed one.
    QVERIFY(e.firstChildElement("access").isNull());
    QVERIFY(e.firstChildElement("password").isNull());
    QVERIFY(e.firstChildElement("group").isNull());
    // Without any group the zero is still written, so an empty selection means nobody and does not
    // turn into everybody.
    QCOMPARE(e.firstChildElement("forallgroups").text(), QStringLiteral("0"));
    // The field shows 1, but as it was not touched the stored number of bytes is written and not
    // 1073741824.
    QCOMPARE(e.firstChildElement("quota").text(), QStringLiteral("524288000"));
    dialog->acceptSharedFolder();
    QCOMPARE(folder->name(), QStringLiteral("Tunes"));
    QCOMPARE(folder->quota(), qint64(524288000));
    QVERIFY(!folder->hasPassword());
    QVERIFY(folder->groups().isEmpty());
    QVERIFY(!folder->isForAllGroups());
    QCOMPARE(folder->excludedFolders(), QStringList{mine.path("Music/Live")});
    // The editor closes and deletes itself after OK; the QPointer turning null is how the test
    // sees it.
    QVERIFY(spin([&] { return !dialog; }, TestWait::ceiling()));

    // 200 GiB shows the field's top; a changed field writes its own value.
    KSharedFolderMe *big = mine.share(QStringLiteral("<name>Big</name><source>%1</source><access>5</access>"
                                                     "<quota>214748364800</quota><forallgroups>1</forallgroups>")
                                          .arg(mine.path("Music")));
    QVERIFY(big);
    dialog = WSharedFolderEdit::editFolder(big, nullptr);
    QVERIFY(waitRead(dialog));
    // The stored quota is 200 * 1024 * 1024 * 1024 bytes, above what the field can show, so it
    // stands at its maximum.
    QCOMPARE(dialog->quotaField()->value(), 100);
    QVERIFY(dialog->accessButton(5)->isChecked());
    dialog->quotaField()->setValue(2);
    // 2 shifted left by 30 bits is 2147483648, one more than a 32-bit int can hold, hence the long
    // long literal.
    QCOMPARE(dialog->definition("Big").documentElement().firstChildElement("quota").text(), QString::number(2ll << 30));
    // The folder going closes the editor.
    big->unshare();
    // The open editor refers to this folder, so it has to go away together with it.
    mine.root()->deleteChild(big);
    QVERIFY(spin([&] { return !dialog; }, TestWait::ceiling()));
}

void tst_WSharedFolderEdit::escapedRoundTrip()
{
    Mine mine;
    // The name contains characters that have a meaning in XML, so it survives only if it is
    // escaped on writing and restored on reading.
    QVERIFY(QDir().mkpath(mine.path("Src/R&B <live>")));
    KSharedFolderMe *folder = mine.share(QStringLiteral("<name>Src</name><source>%1</source><access>3</access>"
                                                        "<forallgroups>1</forallgroups>")
                                             .arg(mine.path("Src")));
    QVERIFY(folder);
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::editFolder(folder, nullptr);
    QVERIFY(waitRead(dialog));
    find(dialog->topItem(), "R&B <live>")->setCheckState(0, Qt::Unchecked);
    dialog->passwordEdit()->setText(QStringLiteral("a&b<c>"));
    // Written out and read again, the texts come back unchanged.
    QDomDocument reread;
    // Going through text and a new parse is the point here: reading the values from the first
    // document would say nothing about escaping.
    QVERIFY(reread.setContent(dialog->definition("Src").toString(2)));
    QCOMPARE(reread.documentElement().firstChildElement("excludedfolder").text(), mine.path("Src/R&B <live>"));
    QCOMPARE(reread.documentElement().firstChildElement("password").text(), QStringLiteral("a&b<c>"));
    dialog->acceptSharedFolder();
    // OK passes through the same definition, so the folder itself must hold the plain texts too.
    QCOMPARE(folder->excludedFolders(), QStringList{mine.path("Src/R&B <live>")});
    QCOMPARE(folder->password(), QStringLiteral("a&b<c>"));
}

void tst_WSharedFolderEdit::definitionBytes()
{
    Mine mine;
    const QString source = mine.path("Music");
    QVERIFY(QDir().mkpath(source + "/Live"));
    // A checked neighbour whose name resembles others; it must not appear among the excluded
    // folders.
    QVERIFY(QDir().mkpath(source + "/Musical"));
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::shareFolder(source, nullptr);
    // The checks of the tree can be changed only after the folders have been read.
    QVERIFY(waitRead(dialog));
    dialog->recursiveBox()->setChecked(true);
    find(dialog->topItem(), "Live")->setCheckState(0, Qt::Unchecked);
    dialog->accessButton(5)->setChecked(true);
    dialog->privateAreaBox()->setChecked(true);
    dialog->quotaBox()->setChecked(true);
    // 3 gigabytes are written as 3 * 1073741824 = 3221225472 bytes.
    dialog->quotaField()->setValue(3);
    dialog->groupList()->setCheckedIds({5});
    dialog->passwordEdit()->setText(QStringLiteral("s3cret"));
    // Name, source, recursive, excluded folders, access, private area, quota, groups, password.
    const QString expected = QStringLiteral("<sharedfolder>\n"
                                            "  <name>Music</name>\n"
                                            "  <source>%1</source>\n"
                                            "  <recursive>1</recursive>\n"
                                            "  <excludedfolder>%1/Live</excludedfolder>\n"
                                            "  <access>5</access>\n"
                                            "  <availablefromhttp>1</availablefromhttp>\n"
                                            "  <quota>3221225472</quota>\n"
                                            "  <forallgroups>0</forallgroups>\n"
                                            "  <group>5</group>\n"
                                            "  <password>s3cret</password>\n"
                                            "</sharedfolder>\n")
                                 .arg(source);
    // Line by line, so that a difference shows where it is.
    const QString written = dialog->definition("Music").toString(2);
    // The comparison covers order, indentation and line ends; when it fails, the whole written
    // text is printed.
    QVERIFY2(written == expected, qPrintable(written));
    delete dialog;
}

void tst_WSharedFolderEdit::newFolderCancelled()
{
    Mine mine;
    makeFile(mine.path("Photos/a.jpg"));
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::shareFolder(mine.path("Photos"), nullptr);
    QVERIFY(waitRead(dialog));
    dialog->passwordEdit()->setText(QStringLiteral("pw"));
    // Set only after the dialog has read its tree, so the watcher held is the one for the folder
    // that OK creates, and its first reading cannot finish.
    mine.holdWatchers = true;
    dialog->acceptSharedFolder();
    QVERIFY(dialog->isInProgress());
    // While the folder is being read, cancelling is the only choice left.
    QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Cancel);
    QVERIFY(dialog->folderBeingCreated());
    // Gives the reading time to get as far as it can, so that the cancel meets work already begun.
    QTest::qWait(50);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    // Given up within the click, before the dialog has closed.
    QVERIFY(!dialog->folderBeingCreated());
    QVERIFY(spin([&] { return !dialog; }, TestWait::ceiling()));
    // Leaves time for anything still on its way from the stopped reading, which must not add the
    // folder afterwards.
    QTest::qWait(50);
    // A cancelled share leaves nothing behind: no folder in my root, no definition file and no
    // stored password, although one was typed.
    QVERIFY(mine.root()->children().isEmpty());
    QVERIFY(!QFileInfo::exists(KSharedFolderMe::definitionsPath() + "/Photos.xml"));
    QVERIFY(mine.secrets.secrets.isEmpty());
}

void tst_WSharedFolderEdit::newFolderShared()
{
    Mine mine;
    makeFile(mine.path("Photos/a.jpg"));
    makeFile(mine.path("Photos/2009/b.jpg"));
    QPointer<WSharedFolderEdit> dialog = WSharedFolderEdit::shareFolder(mine.path("Photos"), nullptr);
    QVERIFY(dialog);
    // OK stays disabled until the subfolders are known, since the excluded folders are collected
    // from the tree.
    QVERIFY(!dialog->okButton()->isEnabled());
    QCOMPARE(dialog->treeProgress()->text(), QStringLiteral("Calculating..."));
    QVERIFY(waitRead(dialog));
    QVERIFY(dialog->okButton()->isEnabled());
    dialog->passwordEdit()->setText(QStringLiteral("pw"));
    dialog->acceptSharedFolder();
    // The pointer is cleared when the new folder has been taken over, so this waits for the end of
    // the reading, not for the dialog to close.
    QVERIFY(spin([&] { return !dialog->folderBeingCreated(); }, TestWait::ceiling()));
    QCOMPARE(mine.root()->children().size(), 1);
    auto *folder = qobject_cast<KSharedFolderMe *>(mine.root()->children().first());
    QVERIFY(folder);
    QCOMPARE(folder->name(), QStringLiteral("Photos"));
    // Not recursive, as a new folder starts: its top files only.
    QVERIFY(folder->childByName("a.jpg"));
    QVERIFY(!folder->childByName("2009"));
    QVERIFY(QFileInfo::exists(KSharedFolderMe::definitionsPath() + "/Photos.xml"));
    // The typed password is in the secret store, under the key that the folder gives.
    QCOMPARE(mine.secrets.secrets.value(folder->secretKey()), QStringLiteral("pw"));
    QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Shared folder read"));
    QVERIFY(dialog->closeTimer()->isActive());
    // The dialog remains open for 1.2 seconds so that the final text can be read, and then closes
    // by itself.
    QCOMPARE(dialog->closeTimer()->interval(), 1200);
    QVERIFY(spin([&] { return !dialog; }, TestWait::ceiling()));
    // The folder now belongs to my root, so it stays when the dialog is gone.
    QCOMPARE(mine.root()->children().size(), 1);
}

void tst_WSharedFolderEdit::closingStopsReading()
{
    Mine mine;
    // A wide, deep tree: closing must not wait for all of it.
    const QString source = mine.path("Deep");
    // 60 branches, each a chain of 31 nested folders, make 1860 folders to visit.
    for (int i = 0; i < 60; ++i) {
        QString dir = source + "/d" + QString::number(i);
        for (int j = 0; j < 30; ++j)
            dir += "/s" + QString::number(j);
        QVERIFY(QDir().mkpath(dir));
    }
    // A plain pointer, because the deletion itself is what is timed.
    auto *dialog = new WSharedFolderEdit(nullptr, nullptr);
    dialog->setSource(source);
    dialog->startReadingFolders(dialog->source(), {});
    // Runs the event loop briefly so that the reading can get under way before the dialog is
    // deleted.
    QTest::qWait(5);
    QElapsedTimer clock;
    clock.start();
    delete dialog;
    // The destructor may only signal the reader to stop; waiting for it to finish the tree would
    // take the time past this limit.
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    // Told to stop, the reader ends by itself; what it read is dropped with it.
    QVERIFY(KSharePool::instance()->waitForDone(TestWait::ceiling()));
}

QTEST_MAIN(tst_WSharedFolderEdit)
#include "tst_wsharedfolderedit.moc"
