/*
 * Runs KSharedItemModel and its helpers (the item delegate, the name validator, the drop and
 * action code) against a small tree made for each test. My side of the tree is built by
 * myFolder(); Bob's side comes from a scripted peer whose messages reach the model's items through
 * the event loop, so the tests send, spin until a condition holds, and then compare. init() builds
 * the fixture afresh and cleanup() takes it down in reverse order. Bob has to be connected before
 * his folders can be listed, and a folder has to be listed before its content can be. Questions
 * and windows go through the handlers of mPrompts, which the tests replace to record calls and to
 * choose the answer.
 */
#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditemmodel.h"
#include "shares/kusershare.h"
#include "shares/ui/kshareditemdelegate.h"
#include "shares/ui/kshareditemvalidator.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficuserupload.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "testprompts.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDomDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace WireBytes;

namespace {

using namespace ShareRecords;
using ShareContacts::kMe;

// The group has id 1, which is also the group element of Bob's and Carol's records and the segment
// 1:Friends in the paths. A change here has to be made in those strings too.
const QString kGroups = QStringLiteral("<group><id>1</id><name>Friends</name></group>");
// Bob calls in from 127.0.0.1; Carol is a contact who is not connected.
const QString kBob =
    QStringLiteral("<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><group>1</group><address>"
                   "<publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key>"
                   "</address></accepteduser>");
// This record has no address element, unlike Bob's. init() adds it for each test, and it serves
// the cases where the user is known but has no connection.
const QString kCarol = QStringLiteral("<accepteduser><id>3</id><name>Carol</name><group>1</group></accepteduser>");

// Each segment is an id, a colon and a name, and tests append folder names such as /W5/Live. The
// model hands this same spelling back in pathRequested, so the tests compare it as text.
const QString kBobPath = QStringLiteral("folders://-1:All/1:Friends/2:Bob");
// Question marks stand in the two segments before the user, where Bob's path has -1:All and
// 1:Friends. The model opens my folders from it all the same.
const QString kMyPath = QStringLiteral("folders://?/?/1:Alice");

// Only the root's own change may break the tester's rule that changed cells are valid:
// the views read it from the source model directly.
QStringList gTesterFailures;
// Null until initTestCase() has stored the handler it replaced.
QtMessageHandler gPreviousHandler = nullptr;
// Appends to gTesterFailures the messages of the category qt.modeltest that contain FAIL, except
// those naming one of the two index checks below. cleanup() reads the list at the end of each test
// and fails the test when it is not empty.
void collectTesterFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest" && message.contains(QLatin1String("FAIL"))
        && !message.contains(QLatin1String("topLeft.isValid()"))
        && !message.contains(QLatin1String("bottomRight.isValid()")))
        gTesterFailures.append(message);
    // Handing the message on, collected or not, keeps the normal log output. Without this call the
    // output of the whole run would stop here.
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

// Gives the labels in the order of the actions, so a comparison with a list checks the order of
// the menu as well as its content.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions)
        result.append(action->text());
    return result;
}

} // namespace

// Test class whose members are made new for each test function and each data row. A slot ending in
// _data supplies the rows for the slot of the same name. The smart pointers are filled only
// between init() and cleanup(), so the helpers may be called only from inside a test.
class tst_KSharedItemModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rolesOfMyItems();
    void rolesOfAContactsItems();
    void contactsCommentsAreReduced_data();
    void contactsCommentsAreReduced();
    void columnsPerPlace_data();
    void columnsPerPlace();
    void sortKeys();
    void statusLine_data();
    void statusLine();
    void rowsFollowTheTree();
    void selectItem();
    void contactsFolderIsListedOnOpening();
    void passwordRelay();
    void vanishedFolderLeavesForTheContact();
    void nothingShownForAnUnknownPath();
    void flagsByAccess_data();
    void flagsByAccess();
    void parentFolder();
    void renaming();
    void ratingAndPictureOnlyForMine();
    void actionsOfOneRow();
    void actionsOfSeveralRows_data();
    void actionsOfSeveralRows();
    void deleteSendsOneRequestForTheTop();
    void noToDeleteSkipsUnshare();
    void unshareAsksOnce();
    void goToLocation();
    void unconnectedActionsAreNotRun();
    void validatorCharacters_data();
    void validatorCharacters();
    void validatorFolderNames_data();
    void validatorFolderNames();
    void editorHasTheValidator();
    void newPictures();
    void dropsOnMyPlaces();
    void dropPushesAFolder();
    void dropOnAProtectedFolder();
    void manyPushesAsk();

private:
    // The pushes the transfer manager holds, ordered by destination then file.
    QStringList pushes() const;
    // Drag data of local paths (and other URLs as given).
    static QMimeData *uriList(const QList<QUrl> &urls);
    // Null when the id does not lead to a KUserAccepted.
    KUserAccepted *contact(int id) const;
    KUserShare *myRoot() const { return mFix->network()->users()->me()->share(); }
    // Needs connectBob() first: init() adds only Carol's record, and the result of contact(2) is
    // used here without a test for null.
    KUserShare *bobRoot() const { return contact(2)->share(); }
    bool connectBob();
    // Sends one message from Bob and spins until applied returns true. A signal spy read by
    // applied must be made before the call, or a signal could pass uncounted.
    bool bobSends(const QByteArray &body, const std::function<bool()> &applied);
    // Bob's folders F1 (access 3), W5 (5) and W7 (7), listed.
    bool listBobsFolders();
    // The content of one of Bob's folders: the directory Live holding track.mp3, and a.mp3.
    bool listBobsFolder(const QString &name);
    // Bob connected, his folders and his folder W7 listed.
    bool bobsW7Listed();
    // The model on Bob's folder W7, once it shows its two rows.
    bool showsBobsW7(KSharedItemModel *model);
    // Builds a shared folder of mine with fixed content: a directory Live holding track.mp3 (10
    // bytes), then cover.jpg (2048 bytes). The items exist only in the tree; the source directory
    // on disk stays empty.
    KSharedFolderMe *myFolder(const QString &name, qint32 access = 3);
    // A model with a tester that stays on it for the whole test.
    KSharedItemModel *newModel();
    // Row of the first item with that name in the first column, or -1 when there is none.
    int rowOf(KSharedItemModel *model, const QString &name) const;
    // Titles of the columns that have one, from left to right. Columns that the place does not use
    // have an empty title and are left out.
    QStringList columnTitles(KSharedItemModel *model) const;

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<KActionList> mActions;
    std::unique_ptr<TestPrompts> mPrompts;
    // Holding the models by pointer keeps the address returned by newModel() valid when the vector
    // grows.
    std::vector<std::unique_ptr<KSharedItemModel>> mModels;
    // Each tester watches the model at the same position in mModels and is destroyed before it.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> mTesters;
    // The questions asked so far, in order, each as title, a bar and the text. Tests check both
    // the count and the wording.
    QStringList mQuestions;
    // What the share question returns. The handler reads it at the moment of the question, so a
    // test can switch from yes to no between two actions.
    bool mAnswer = true;
};

void tst_KSharedItemModel::initTestCase()
{
    TestApp::useProgramSettings();
    // Fixes the number format, since expected texts such as "1.0 MB" in statusLine_data() would
    // differ under a locale with a decimal comma.
    QLocale::setDefault(QLocale::c());
    // Installed once and left in place for the run; init() empties the collected list for each
    // test instead.
    gPreviousHandler = qInstallMessageHandler(collectTesterFailures);
}

void tst_KSharedItemModel::init()
{
    // The directory comes first because dataDir and the sources made by myFolder() lie in it. The
    // network of mFix comes next, as the services and the hand-over below are built on it.
    mDir = std::make_unique<QTemporaryDir>();
    mFix = std::make_unique<UsersFixture>(kMe, kGroups);
    mServices = std::make_unique<TestMainServices>(mFix->network());
    mServices->dataDir = mDir->path();
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    mBob = std::make_unique<ScriptedPeer>();
    mActions = std::make_unique<KActionList>(nullptr);
    mQuestions.clear();
    mAnswer = true;
    mPrompts = std::make_unique<TestPrompts>();
    // Stands in for the question dialog: it records the question and answers at once, so no test
    // waits for a user. Text is kept with its markup, which lets tests see whether names were
    // escaped.
    mPrompts->onAskShare = [this](const QString &title, const QString &text, QWidget *) {
        mQuestions.append(title + u'|' + text);
        return mAnswer;
    };
    gTesterFailures.clear();
}

void tst_KSharedItemModel::cleanup()
{
    // The exact reverse of init(), after the testers and the models. A tester goes before its
    // model, and the models go while the users and items they show still exist.
    mTesters.clear();
    mModels.clear();
    mPrompts.reset();
    mActions.reset();
    mBob.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    mDir.reset();
    // Runs the deletions that deleteLater() left waiting, because no event loop turns between two
    // tests. Objects of this test would otherwise be deleted in the middle of the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Stands last because a failing QVERIFY2 returns from the function, which would skip any
    // teardown placed after it.
    QVERIFY2(gTesterFailures.isEmpty(), qPrintable(gTesterFailures.join(u'\n')));
}

KUserAccepted *tst_KSharedItemModel::contact(int id) const
{
    // The cast turns a user of another type into null, as it does a null pointer.
    return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
}

bool tst_KSharedItemModel::connectBob()
{
    // The 2 is the id inside kBob and the one bobRoot() looks up, so the three have to agree.
    return ShareContacts::connect(*mFix, *mHandOver, *mBob, kBob, 2);
}

bool tst_KSharedItemModel::bobSends(const QByteArray &body, const std::function<bool()> &applied)
{
    mBob->send(body);
    return TestWait::spin(applied);
}

bool tst_KSharedItemModel::listBobsFolders()
{
    // The spy is made before the first message so that the signal of this listing cannot be
    // missed.
    QSignalSpy updated(bobRoot(), &KSharedItem::childrenUpdated);
    // The arguments of each record are name, id and access level. Id 2 for W5 is used again in
    // contactsFolderIsListedOnOpening(), which announces a change of that folder by its id.
    mBob->send(listing(5, QStringLiteral("\\\\Bob"),
                       {folderRecord(QStringLiteral("F1"), 1, 3), folderRecord(QStringLiteral("W5"), 2, 5),
                        folderRecord(QStringLiteral("W7"), 3, 7)}));
    // An empty listing with the same number and path follows the one with the records. The other
    // helpers and tests that fill a folder of Bob's play the answer in the same two parts.
    return bobSends(listing(5, QStringLiteral("\\\\Bob"), {}), [&] { return updated.count() == 1; });
}

bool tst_KSharedItemModel::listBobsFolder(const QString &name)
{
    KSharedItem *folder = bobRoot()->childByName(name);
    // The folder is found only after listBobsFolders(), and F1, W5 and W7 are the names it
    // provides. Returning false makes the caller's QVERIFY fail instead of crashing on a null
    // item.
    if (!folder)
        return false;
    const QString path = QStringLiteral("\\\\Bob\\") + name;
    QSignalSpy updated(folder, &KSharedItem::childrenUpdated);
    mBob->send(
        listing(7, path, {directoryRecord(QStringLiteral("Live"), 10), fileRecord(QStringLiteral("a.mp3"), 11)}));
    mBob->send(listing(7, path, {}));
    if (!TestWait::spin([&] { return updated.count() == 1; }))
        return false;
    // Live becomes an item only when the listing above has been applied, so its own content has to
    // be listed in a second step. Its listing carries the number 3, a different one from the 7 of
    // the folder, and the next request for Live will quote it.
    KSharedItem *live = folder->childByName(QStringLiteral("Live"));
    QSignalSpy liveUpdated(live, &KSharedItem::childrenUpdated);
    mBob->send(listing(3, path + QStringLiteral("\\Live"), {fileRecord(QStringLiteral("track.mp3"), 12)}));
    mBob->send(listing(3, path + QStringLiteral("\\Live"), {}));
    return TestWait::spin([&] { return liveUpdated.count() == 1; });
}

bool tst_KSharedItemModel::bobsW7Listed()
{
    // The order matters, and the chain stops at the first step that fails: without a connection
    // there is no listing, and without the listing there is no W7 to fill.
    return connectBob() && listBobsFolders() && listBobsFolder(QStringLiteral("W7"));
}

bool tst_KSharedItemModel::showsBobsW7(KSharedItemModel *model)
{
    // The two rows are Live and a.mp3 from listBobsFolder(), so bobsW7Listed() has to have
    // succeeded before this call.
    model->setPath(kBobPath + QStringLiteral("/W7"));
    return TestWait::spin([&] { return model->rowCount() == 2; });
}

KSharedFolderMe *tst_KSharedItemModel::myFolder(const QString &name, qint32 access)
{
    // The folder is made from the same kind of element its constructor reads. Name and source are
    // escaped because a name such as "Music & Co" would otherwise break the XML and leave an empty
    // element.
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>%3</access>"
                                  "<forallgroups>1</forallgroups></sharedfolder>")
                       .arg(name.toHtmlEscaped(), QString(mDir->path() + u'/' + name).toHtmlEscaped())
                       .arg(access));
    // The source has to exist before the folder object does, since the folder's first scan reads
    // it.
    QDir().mkpath(mDir->path() + u'/' + name);
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // Its first scan reads the empty source; the items below are the test's.
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    TestWait::spin([&] { return read.count() == 1; });
    // Never rescanned: a rescan reads the empty source and drops the test's items, and the
    // folder above changes as the test makes its neighbours (seen under a loaded machine).
    folder->stopUpdate();
    // A fixed moment in UTC, so the date text expected in rolesOfMyItems() depends on neither the
    // clock nor the day of the run.
    const QDateTime when(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    auto *live = new KSharedDirectory(folder->source() + QStringLiteral("/Live"), QStringLiteral("Live"), when, when);
    // The sizes 10 here and 2048 below add up to the 2058 bytes and 2 files that rolesOfMyItems()
    // expects of the folder.
    live->addChild(new KSharedFile(QStringLiteral("track.mp3"), 10, when, when));
    folder->addChild(live);
    folder->addChild(new KSharedFile(QStringLiteral("cover.jpg"), 2048, when, when));
    // The folder joins my root only when its content is complete, so a model already showing the
    // root sees one new row with its final size and count.
    myRoot()->addChild(folder);
    return folder;
}

KSharedItemModel *tst_KSharedItemModel::newModel()
{
    mModels.push_back(std::make_unique<KSharedItemModel>());
    KSharedItemModel *model = mModels.back().get();
    // The tester checks the model's signals and indexes at each change from now on, so a broken
    // insert or removal shows up in tests that look at something else.
    mTesters.push_back(
        std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    return model;
}

int tst_KSharedItemModel::rowOf(KSharedItemModel *model, const QString &name) const
{
    // Compares the text shown in the first column, so a row that is being renamed is not found by
    // its name: it shows "Renaming..." instead.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(TextRole).toString() == name)
            return row;
    }
    return -1;
}

QStringList tst_KSharedItemModel::columnTitles(KSharedItemModel *model) const
{
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c) {
        // Only the columns of the current place give a title. The column count is 9 everywhere, so
        // counting columns would tell nothing about the place.
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (!title.isEmpty())
            titles.append(title);
    }
    return titles;
}

void tst_KSharedItemModel::rolesOfMyItems()
{
    KSharedFolderMe *music = myFolder(QStringLiteral("Music & Co"), 5);
    KSharedItemModel *model = newModel();
    model->setPath(kMyPath);
    // Rows arrive through the event loop and not inside setPath(), so the test has to spin before
    // it asks for an index.
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    const QModelIndex row = model->index(0, 0);
    QCOMPARE(row.data(SharedItemRole).value<KSharedItem *>(), music);
    QCOMPARE(row.data(ItemRole).value<KItem *>(), music);
    QCOMPARE(row.data(Qt::EditRole).toString(), QStringLiteral("Music & Co"));
    // The name in the first column is the only editable text, and the icon also belongs to that
    // column alone. The second column therefore gives no value for either role.
    QVERIFY(!model->index(0, 1).data(Qt::EditRole).isValid());
    QVERIFY(!row.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!model->index(0, 1).data(Qt::DecorationRole).isValid());
    QCOMPARE(row.data(TextRole).toString(), QStringLiteral("Music & Co"));
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral("Music & Co"));
    QCOMPARE(row.data(UrlRole).toUrl(), music->url());
    QCOMPARE(row.data(IsContainerRole).toBool(), true);
    QCOMPARE(row.data(TypeTextRole).toString(), QStringLiteral("Shared folder"));
    // 10 bytes of track.mp3 and 2048 of cover.jpg make 2058. The size and the file count of a
    // folder go down into its directories, and the directory Live itself is not counted as a file.
    QCOMPARE(row.data(SizeRole).toLongLong(), qint64(2058));
    QCOMPARE(row.data(FileCountRole).toInt(), 2);
    QCOMPARE(row.data(HasNewFilesRole).toBool(), false);
    QCOMPARE(row.data(DisabledRole).toBool(), false);
    QCOMPARE(row.data(SizeTextRole).toString(), music->sizeText());
    // A shared folder gives no date, whereas the directory inside it does further down.
    QVERIFY(!row.data(DateTextRole).isValid());
    QCOMPARE(row.data(SourceRole).toString(), music->source());
    QCOMPARE(row.data(GroupsTextRole).toString(), music->groupsText());
    QCOMPARE(row.data(AccessTextRole).toString(), music->data(AccessTextRole).toString());
    QVERIFY(!row.data(OverlayRole).value<QPixmap>().isNull());
    QCOMPARE(row.data(SmallOverlayRole).value<QPixmap>().size(), QSize(16, 16));
    // The folder offers "Modify shared folder": its rating and picture may change.
    QCOMPARE(row.data(CustomizableRole).toBool(), true);
    QCOMPARE(row.data(RatingEditableRole).toBool(), true);
    QCOMPARE(row.data(ThumbnailEditableRole).toBool(), true);
    // An item nobody has rated or tagged gives an invalid value, which a view can tell from a
    // rating of 0 or an empty text.
    QVERIFY(!row.data(RatingRole).isValid());
    QVERIFY(!row.data(TagsRole).isValid());
    QVERIFY(!row.data(TransferStateRole).isValid());
    QVERIFY(!row.data(TransferIconRole).isValid());

    // A folder whose source is missing shows the invalid overlay in both sizes.
    music->setAvailable(false);
    QCOMPARE(row.data(OverlayRole).value<QPixmap>().toImage(),
             QPixmap(QStringLiteral(":/shareoverlays/invalid")).toImage());
    QCOMPARE(row.data(SmallOverlayRole).value<QPixmap>().toImage(),
             QPixmap(QStringLiteral(":/shareoverlays/invalid16")).toImage());
    // Needed for the comparison above to mean anything: if the resource were missing, both sides
    // would be null images and would compare equal.
    QVERIFY(!QPixmap(QStringLiteral(":/shareoverlays/invalid16")).isNull());

    // Inside: a directory has a date and no overlay; a picture file's thumbnail is not
    // editable (the picture is its own), its rating is.
    model->setPath(kMyPath + QStringLiteral("/Music & Co"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    const QModelIndex live = model->index(rowOf(model, QStringLiteral("Live")), 0);
    QCOMPARE(live.data(DateTextRole).toString(),
             KTranslator::dateTimeText(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)));
    QVERIFY(live.data(OverlayRole).value<QPixmap>().isNull());
    QVERIFY(live.data(SmallOverlayRole).value<QPixmap>().isNull());
    QVERIFY(!live.data(GroupsTextRole).isValid());
    const QModelIndex cover = model->index(rowOf(model, QStringLiteral("cover.jpg")), 0);
    // cover.jpg exists only as an item, with no file on disk, and gives no dimensions. As a file
    // it also has no source, a value that belongs to shared folders.
    QCOMPARE(cover.data(IsContainerRole).toBool(), false);
    QCOMPARE(cover.data(RatingEditableRole).toBool(), true);
    QCOMPARE(cover.data(ThumbnailEditableRole).toBool(), false);
    QVERIFY(!cover.data(DimensionsRole).isValid());
    QVERIFY(!cover.data(SourceRole).isValid());
}

void tst_KSharedItemModel::rolesOfAContactsItems()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 3; }));
    // Only visible: greyed; no custom data: no rating, tags or comments; no rights to
    // customize.
    auto *f1 = static_cast<KSharedFolder *>(bobRoot()->childByName(QStringLiteral("F1")));
    // Overrides the level 3 from Bob's listing. Level 1 is the one for which statusLine() expects
    // "This folder is only visible".
    f1->setAccessLevel(1);
    const QModelIndex row = model->index(rowOf(model, QStringLiteral("F1")), 0);
    QCOMPARE(row.data(DisabledRole).toBool(), true);
    QVERIFY(!row.data(SourceRole).isValid());
    QVERIFY(!row.data(RatingRole).isValid());
    QVERIFY(!row.data(CommentsRole).isValid());
    QCOMPARE(row.data(CustomizableRole).toBool(), false);
    QCOMPARE(row.data(ThumbnailEditableRole).toBool(), false);
    // The comparison case: W5 has level 5, so it is not greyed and carries the overlay for
    // writing.
    const QModelIndex w5 = model->index(rowOf(model, QStringLiteral("W5")), 0);
    QCOMPARE(w5.data(DisabledRole).toBool(), false);
    QCOMPARE(w5.data(OverlayRole).value<QPixmap>().toImage(),
             QPixmap(QStringLiteral(":/shareoverlays/write")).toImage());
    // An incomplete file is greyed in any folder.
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    // Looked up after the listing, because a.mp3 becomes an item only then. The flag is set on the
    // item before the model opens W5.
    KSharedItem *a = bobRoot()->childByName(QStringLiteral("W5"))->childByName(QStringLiteral("a.mp3"));
    a->setFlags(KSharedItem::Incomplete);
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    QCOMPARE(model->index(rowOf(model, QStringLiteral("a.mp3")), 0).data(DisabledRole).toBool(), true);
}

void tst_KSharedItemModel::contactsCommentsAreReduced_data()
{
    // The first column is what Bob sends with a file, the second what the model may show. The rows
    // together describe the filter: simple styles, line breaks and web links stay, and other
    // elements go, with or without their text.
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Live at <b>home</b>") << QStringLiteral("Live at <b>home</b>");
    QTest::newRow("styles") << QStringLiteral("<i>a</i><u>b</u><span style=\"color:#ff0000\">c</span>")
                            << QStringLiteral("<i>a</i><u>b</u><span style=\"color:#ff0000\">c</span>");
    QTest::newRow("web link") << QStringLiteral("<a href=\"https://example.org/x?a=1&amp;b=2\">site</a>")
                              << QStringLiteral("<a href=\"https://example.org/x?a=1&amp;b=2\">site</a>");
    // Neither a file: nor a javascript: address may become a link in the view. Only the anchors
    // are dropped and their text stays, so f and j are left and join to "fj".
    QTest::newRow("other links are text")
        << QStringLiteral("<a href=\"file:///etc/passwd\">f</a><a href=\"javascript:x()\">j</a>")
        << QStringLiteral("fj");
    // What happens to the text depends on the element: the table goes but its cell text t stays,
    // while the script goes together with its content s().
    QTest::newRow("no pictures, tables or scripts")
        << QStringLiteral("<img src=\"file:///etc/hosts\"><table><tr><td>t</td></tr></table><script>s()</script>")
        << QStringLiteral("t");
    // The entities have to come out still escaped. If they were decoded on the way, a contact
    // could write &lt;img&gt; and have it turn into a real element.
    QTest::newRow("escaped text") << QStringLiteral("1 &lt; 2 &amp; 3") << QStringLiteral("1 &lt; 2 &amp; 3");
    QTest::newRow("lines") << QStringLiteral("a<br>b") << QStringLiteral("a<br>b");
}

void tst_KSharedItemModel::contactsCommentsAreReduced()
{
    QFETCH(QString, comments);
    QFETCH(QString, shown);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedItem *w5 = bobRoot()->childByName(QStringLiteral("W5"));
    QSignalSpy updated(w5, &KSharedItem::childrenUpdated);
    // The part after the id holds rating, tags and comments, in that order. Each is read back
    // below through its own role, so a shifted field would show in at least one of them.
    mBob->send(
        listing(7, QStringLiteral("\\\\Bob\\W5"),
                {fileRecord(QStringLiteral("a.mp3"), 11, i32(3) + utf16(QStringLiteral("live")) + utf16(comments))}));
    QVERIFY(bobSends(listing(7, QStringLiteral("\\\\Bob\\W5"), {}), [&] { return updated.count() == 1; }));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    const QModelIndex row = model->index(0, 0);
    QCOMPARE(row.data(CommentsRole).toString(), shown);
    QCOMPARE(row.data(RatingRole).toInt(), 3);
    QCOMPARE(row.data(TagsRole).toString(), QStringLiteral("live"));
    // The rating column gives the number itself for the default role, equal to what RatingRole
    // gives for the row.
    QCOMPARE(model->index(0, KSharedItemModel::RatingColumn).data().toInt(), 3);
}

void tst_KSharedItemModel::columnsPerPlace_data()
{
    // The expected titles depend on the kind of place. A list of shared folders shows access and
    // quota, mine also groups and source; inside a folder the modification date appears instead.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("my folders") << kMyPath
                                << QStringList{"Name", "Size", "Type", "Rating", "Access", "Quota", "Groups", "Source"};
    QTest::newRow("a contact's folders") << kBobPath
                                         << QStringList{"Name", "Size", "Type", "Rating", "Access", "Quota"};
    QTest::newRow("my folder") << kMyPath + QStringLiteral("/Music")
                               << QStringList{"Name", "Size", "Type", "Modification date", "Rating"};
    QTest::newRow("a contact's directory")
        << kBobPath + QStringLiteral("/W5/Live") << QStringList{"Name", "Size", "Type", "Modification date", "Rating"};
    QTest::newRow("nothing") << QStringLiteral("folders://?/?/99:Nobody") << QStringList();
}

void tst_KSharedItemModel::columnsPerPlace()
{
    QFETCH(QString, path);
    QFETCH(QStringList, titles);
    // My folder and Bob's are both prepared for every row of the table, so each path except the
    // one of Nobody leads to a real place.
    myFolder(QStringLiteral("Music"));
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    KSharedItemModel *model = newModel();
    model->setPath(path);
    // Nine is the number of different titles in the table above: Name, Size, Type, Modification
    // date, Rating, Access, Quota, Groups and Source. The count stays 9 even when nothing is
    // shown, so a change of place never adds or removes columns.
    QCOMPARE(model->columnCount(), 9);
    // Read straight after setPath() without spinning: the titles follow from the place and do not
    // wait for the rows.
    QCOMPARE(columnTitles(model), titles);
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void tst_KSharedItemModel::sortKeys()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    KSharedItem *w5 = bobRoot()->childByName(QStringLiteral("W5"));
    // Files named to come first by name alone, and a directory after them.
    QSignalSpy updated(w5, &KSharedItem::childrenUpdated);
    // A later listing adds to what is known and does not replace it: Live and a.mp3 remain, and
    // with 0.txt and zz the folder has four rows.
    mBob->send(listing(8, QStringLiteral("\\\\Bob\\W5"),
                       {fileRecord(QStringLiteral("0.txt"), 20), directoryRecord(QStringLiteral("zz"), 21)}));
    QVERIFY(bobSends(listing(8, QStringLiteral("\\\\Bob\\W5"), {}), [&] { return updated.count() == 1; }));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 4; }));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model);
    // Sorting by SortRole keeps directories ahead of files. By shown text alone 0.txt would come
    // first; with the key it lands behind zz, because the key of a file starts with 3_.
    proxy.setSortRole(SortRole);
    proxy.sort(KSharedItemModel::NameColumn);
    QStringList order;
    for (int row = 0; row < proxy.rowCount(); ++row)
        order.append(proxy.index(row, 0).data(TextRole).toString());
    QCOMPARE(order, (QStringList{"Live", "zz", "0.txt", "a.mp3"}));
    const QModelIndex a = model->index(rowOf(model, QStringLiteral("a.mp3")), 0);
    QCOMPARE(a.siblingAtColumn(KSharedItemModel::NameColumn).data(SortRole).toString(), QStringLiteral("3_a.mp3"));
    // The size key is the plain number, since shown size texts would sort wrongly: as text, "9"
    // comes after "10".
    QCOMPARE(a.siblingAtColumn(KSharedItemModel::SizeColumn).data(SortRole).toLongLong(), qint64(10));
    QCOMPARE(a.siblingAtColumn(KSharedItemModel::DateColumn).data(SortRole).toDateTime(),
             static_cast<KSharedFile *>(w5->childByName(QStringLiteral("a.mp3")))->lastModified());
    QCOMPARE(a.siblingAtColumn(KSharedItemModel::SizeColumn).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    const QModelIndex live = model->index(rowOf(model, QStringLiteral("Live")), 0);
    // A directory shows no size but still has the number 0 as its key, so the column compares
    // numbers with numbers.
    QCOMPARE(live.siblingAtColumn(KSharedItemModel::SizeColumn).data().toString(), QString());
    QCOMPARE(live.siblingAtColumn(KSharedItemModel::SizeColumn).data(SortRole).toLongLong(), qint64(0));
    // The key is the type text, an underscore and the name, which puts items of one type in the
    // order of their names.
    QCOMPARE(live.siblingAtColumn(KSharedItemModel::TypeColumn).data(SortRole).toString(),
             live.siblingAtColumn(KSharedItemModel::TypeColumn).data().toString() + QStringLiteral("_Live"));
    // The root's own name and key stand at the invalid index.
    QCOMPARE(model->data(QModelIndex(), SortRole).toString(), QStringLiteral("1_W5"));
    // The invalid index stands for the folder being shown. Views read its name, and its key with
    // the prefix 1_ of a shared folder, from there.
    QCOMPARE(model->data(QModelIndex()).toString(), QStringLiteral("W5"));

    // Folders by their access level.
    model->setPath(kBobPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 3; }));
    // The key of the access column is the level as a number, here the 7 given by
    // listBobsFolders().
    QCOMPARE(model->index(rowOf(model, QStringLiteral("W7")), KSharedItemModel::AccessColumn).data(SortRole).toInt(),
             7);
}

void tst_KSharedItemModel::statusLine_data()
{
    // The state column names a change the test makes after opening the path and before reading the
    // line. An empty state means the place is looked at as it is. The marker in square brackets is
    // part of the expected text.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("nothing") << QStringLiteral("folders://?/?/99:Nobody") << QString()
                             << QStringLiteral("[WARNING]The path doesn't exist");
    QTest::newRow("updating") << kBobPath + QStringLiteral("/W5") << QStringLiteral("updating")
                              << QStringLiteral("[UPDATING]Updating content...");
    QTest::newRow("creating") << kBobPath + QStringLiteral("/W5") << QStringLiteral("creating")
                              << QStringLiteral("[UPDATING]Creating new directory...");
    QTest::newRow("source missing") << kMyPath + QStringLiteral("/Music") << QStringLiteral("unavailable")
                                    << QStringLiteral("[WARNING]The source path doesn't exist");
    // 1.0 MB is the quota of 1024 * 1024 bytes that the test sets. W5 has level 5, so the line
    // tells of writing and of the limit together.
    QTest::newRow("quota") << kBobPath + QStringLiteral("/W5") << QStringLiteral("quota")
                           << QStringLiteral("[INFO]This folder can be written to but is limited at 1.0 MB");
    // The directory Live has no access level of its own in the listing; the line comes from the
    // level 7 of W7 around it.
    QTest::newRow("writable") << kBobPath + QStringLiteral("/W7/Live") << QString()
                              << QStringLiteral("[INFO]This folder can be written to");
    QTest::newRow("only visible") << kBobPath + QStringLiteral("/F1") << QStringLiteral("visible")
                                  << QStringLiteral("[WARNING]This folder is only visible");
    QTest::newRow("not connected") << QStringLiteral("folders://-1:All/1:Friends/3:Carol") << QString()
                                   << QStringLiteral("[WARNING]This user is not connected");
    // The same folder as in "only visible", but with its listed level 3: a place that can simply
    // be read has nothing to report.
    QTest::newRow("read only") << kBobPath + QStringLiteral("/F1") << QString() << QString();
    QTest::newRow("my folders") << kMyPath << QString() << QString();
}

void tst_KSharedItemModel::statusLine()
{
    QFETCH(QString, path);
    QFETCH(QString, state);
    QFETCH(QString, line);
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    QVERIFY(listBobsFolder(QStringLiteral("W7")));
    KSharedItemModel *model = newModel();
    model->setPath(path);
    // The listing asked for on opening is answered unless the test wants it pending.
    if (path.startsWith(kBobPath) && state != QLatin1String("updating")) {
        KSharedItem *root = model->root();
        QVERIFY(root);
        // First waits for the update to begin, because the flag does not have to be set yet when
        // setPath() returns. Waiting only for its end could succeed before the request had even
        // started.
        QVERIFY(TestWait::spin([&] { return root->testFlags(KSharedItem::UpdatingContent); }));
        // An empty listing closes the request without changing the rows. It has to be applied
        // before the states below are set, since a pending update shows "Updating content..." in
        // place of the line under test.
        mBob->send(listing(9, root->filePath(), {}));
        QVERIFY(TestWait::spin([&] { return !root->testFlags(KSharedItem::UpdatingContent); }));
    }
    // The shared folder around the place, or null when no place is shown. Quota and access level
    // are set on this folder, not on the place itself.
    auto *folder = model->root() ? model->root()->folder() : nullptr;
    if (state == QLatin1String("creating"))
        model->root()->setFlags(KSharedItem::CreatingFolder);
    else if (state == QLatin1String("unavailable"))
        music->setAvailable(false);
    else if (state == QLatin1String("quota"))
        folder->setQuota(1024 * 1024);
    else if (state == QLatin1String("visible"))
        folder->setAccessLevel(1);
    // Made after the state has been changed, so it counts only what emit_modified() causes. The
    // signal is expected at once, with no spinning in between.
    QSignalSpy changed(model, &KItemModel::rootChanged);
    if (model->root())
        model->root()->emit_modified();
    QCOMPARE(model->data(QModelIndex(), SummaryRole).toString(), line);
    // Each change of the place reaches the views as a change of the root.
    if (model->root()) {
        QVERIFY(!changed.isEmpty());
    } else {
        // With no place there is still a picture for the view to show, always 81 by 81, and no
        // action is offered.
        QVERIFY(!model->data(QModelIndex(), PictureRole).value<QPixmap>().isNull());
        QCOMPARE(model->data(QModelIndex(), PictureRole).value<QPixmap>().size(), QSize(81, 81));
        QVERIFY(model->rootActions().isEmpty());
    }
}

void tst_KSharedItemModel::rowsFollowTheTree()
{
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    const QDateTime when(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    // Added after Live and cover.jpg in this order. By name they would sort before cover.jpg,
    // which is how the test tells tree order from sorted order.
    for (const char *name : {"c0", "c1", "c2"})
        music->addChild(new KSharedFile(QString::fromLatin1(name), 1, when, when));
    KSharedItemModel *model = newModel();
    model->setPath(kMyPath + QStringLiteral("/Music"));
    // My place fills through the event loop.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 5; }));
    QStringList before;
    for (int row = 0; row < 5; ++row)
        before.append(model->index(row, 0).data(TextRole).toString());
    // The rows keep the order in which the children were added. Sorting is left to a proxy, as in
    // sortKeys().
    QCOMPARE(before, (QStringList{"Live", "cover.jpg", "c0", "c1", "c2"}));

    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    music->deleteChild(music->childByName(QStringLiteral("c0")));
    // Once the place is shown, a change of the tree reaches the model inside the call, so there is
    // no spinning here. The removed row is 2: Live is 0, cover.jpg is 1 and c0 is 2.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QStringList after;
    for (int row = 0; row < model->rowCount(); ++row)
        after.append(model->index(row, 0).data(TextRole).toString());
    QCOMPARE(after, (QStringList{"Live", "cover.jpg", "c1", "c2"}));

    // A new child is the last row; a changed one tells its whole row.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    music->addChild(new KSharedFile(QStringLiteral("new"), 1, when, when));
    QCOMPARE(inserted.count(), 1);
    // Four rows were left after the removal, so the new child gets row 4.
    QCOMPARE(model->index(4, 0).data(TextRole).toString(), QStringLiteral("new"));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    music->childByName(QStringLiteral("c1"))->emit_modified();
    QCOMPARE(changed.count(), 1);
    // c1 moved up to row 2 when c0 went. The range runs from column 0 to column 8, which is the
    // whole row of nine columns.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(2, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(2, 8));
}

void tst_KSharedItemModel::selectItem()
{
    myFolder(QStringLiteral("Music"));
    KSharedItemModel *model = newModel();
    QSignalSpy select(model, &KItemModel::selectRequested);
    // The part after "selectitem:" is the name of a child. The request to select comes only when
    // the rows are there, because a view cannot select a row that it does not have yet.
    model->setPath(kMyPath + QStringLiteral("/Music"), QStringLiteral("selectitem:cover.jpg"));
    QVERIFY(TestWait::spin([&] { return select.count() == 1; }));
    QCOMPARE(select.at(0).at(0).toString(), QStringLiteral("cover.jpg"));
    // No such child, or a differently spelt argument: nothing is selected.
    model->setPath(kMyPath + QStringLiteral("/Music"), QStringLiteral("selectitem:nothing"));
    model->setPath(kMyPath + QStringLiteral("/Music"), QStringLiteral("SelectItem:cover.jpg"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    // Gives a wrongly queued selection the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    QCOMPARE(select.count(), 1);
    // A path naming a file shows its folder and selects only what the argument names.
    model->setPath(kMyPath + QStringLiteral("/Music/Live/track.mp3"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    // track.mp3 is a file and has no content to show, so the place becomes the directory that
    // holds it, with track.mp3 as its one row.
    QCOMPARE(model->root()->name(), QStringLiteral("Live"));
    QCOMPARE(select.count(), 1);
}

void tst_KSharedItemModel::contactsFolderIsListedOnOpening()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedItemModel *model = newModel();
    QSignalSpy select(model, &KItemModel::selectRequested);
    // Forgets the messages of the set-up, so the waits and counts below see only requests caused
    // by this model.
    mBob->clearReceived();
    // A folder not listed yet: placeholders stand in and the listing fills the rows.
    model->setPath(kBobPath + QStringLiteral("/W5/Live"), QStringLiteral("selectitem:track.mp3"));
    QVERIFY(model->root());
    // Live is unknown so far, because only Bob's top folders were listed. The placeholder has the
    // id -1, as no record has given it one yet.
    QCOMPARE(model->root()->id(), -1);
    // The request holds its code, the number of the last listing (0, as there is none), the path,
    // the password (empty here) and the number that goes with a password. passwordRelay() shows
    // the last two filled in.
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\W5\\Live")) + utf16(QString()) + i32(0))
                 .toHex(' '));
    QCOMPARE(model->data(QModelIndex(), SummaryRole).toString(), QStringLiteral("[UPDATING]Updating content..."));
    mBob->send(listing(3, QStringLiteral("\\\\Bob\\W5\\Live"), {fileRecord(QStringLiteral("track.mp3"), 12)}));
    QVERIFY(bobSends(listing(3, QStringLiteral("\\\\Bob\\W5\\Live"), {}), [&] { return model->rowCount() == 1; }));
    // The selection asked for on opening waited for the listing, which came in only after
    // setPath() had returned.
    QCOMPARE(select.count(), 1);

    // Opened again once listed: the rows come at once, and the request asks since then.
    mBob->clearReceived();
    model->setPath(kBobPath + QStringLiteral("/W5/Live"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    // Bytes 0 and 1 are the code and the next four the number of the last listing. It is 3, the
    // number that Bob's listing of this directory carried above, where the first request had 0.
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).mid(2, 4), u32(3));

    // A path naming a file of a contact asks nothing.
    mBob->clearReceived();
    model->setPath(kBobPath + QStringLiteral("/W5/Live/track.mp3"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    // A request that should not exist cannot be waited for, so the test allows it 50 ms to arrive
    // before it counts none.
    QTest::qWait(50);
    QCOMPARE(mBob->countOf(KUserShare::ShareListRequest), 0);

    // A change of the folder in Bob's root asks again for the place shown below it.
    mBob->send(i16(KUserShare::ShareFolderChanged) + i32(2));
    QVERIFY(TestWait::spin([&] { return mBob->countOf(KUserShare::ShareListRequest) == 2; }));
    QList<QByteArray> paths;
    for (const QByteArray &message : mBob->received()) {
        if (ScriptedPeer::codeOf(message) == KUserShare::ShareListRequest)
            paths.append(message);
    }
    // Of the two requests, the first has to be for the place on screen. The list holds whole
    // messages, so the path is searched for inside one.
    QVERIFY(paths.at(0).contains(utf16(QStringLiteral("\\\\Bob\\W5\\Live"))));
}

void tst_KSharedItemModel::passwordRelay()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedItemModel *model = newModel();
    QSignalSpy asked(model, &KItemModel::passwordRequested);
    mBob->clearReceived();
    model->setPath(kBobPath + QStringLiteral("/W7"));
    QVERIFY(mBob->waitFor(KUserShare::ShareListRequest).contains(utf16(QStringLiteral("\\\\Bob\\W7"))));
    mBob->clearReceived();
    // Bob answers the request with the path and a number, here 4. Both are passed on in the signal
    // and have to come back through setPassword().
    mBob->send(i16(KUserShare::SharePasswordRequired) + utf16(QStringLiteral("\\\\Bob\\W7")) + i32(4));
    QVERIFY(TestWait::spin([&] { return asked.count() == 1; }));
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("\\\\Bob\\W7"));
    QCOMPARE(asked.at(0).at(1).toInt(), 4);

    // A password for another place is ignored; the right one repeats the request with it.
    model->setPassword(QStringLiteral("\\\\Bob\\W5"), QStringLiteral("pw"), 4);
    // The path has to match the place shown. The 4 returns to Bob in the last field of the
    // repeated request, next to the password.
    model->setPassword(QStringLiteral("\\\\Bob\\W7"), QStringLiteral("secret"), 4);
    QCOMPARE(
        mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
        padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\W7")) + utf16(QStringLiteral("secret")) + i32(4))
            .toHex(' '));
    QTest::qWait(50);
    // The received messages were cleared before both calls, so a single request shows that the
    // password for W5 sent nothing.
    QCOMPARE(mBob->countOf(KUserShare::ShareListRequest), 1);
}

void tst_KSharedItemModel::vanishedFolderLeavesForTheContact()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    KSharedItemModel *model = newModel();
    const QString path = kBobPath + QStringLiteral("/W5/Live");
    model->setPath(path);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    QSignalSpy requested(model, &KItemModel::pathRequested);
    // Bob says the folder is gone: the view goes to Bob's folders and forgets the path.
    mBob->send(i16(KUserShare::ShareNotFound) + utf16(QStringLiteral("\\\\Bob\\W5\\Live")));
    QVERIFY(TestWait::spin([&] { return requested.count() == 1; }));
    // The request leads to Bob's list of folders and not to W5, the folder above Live. Its
    // argument names the lost path, so the view can drop it.
    QCOMPARE(requested.at(0).at(0).toString(), kBobPath);
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("removepath:") + path);
    QCOMPARE(model->rowCount(), 0);
    // Nothing dangles even when no view follows the request.
    QVERIFY(!model->root());
    QCOMPARE(model->data(QModelIndex(), SummaryRole).toString(), QStringLiteral("[WARNING]The path doesn't exist"));
}

void tst_KSharedItemModel::nothingShownForAnUnknownPath()
{
    KSharedItemModel *model = newModel();
    QSignalSpy requested(model, &KItemModel::pathRequested);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // Carol is known but not connected: no place, then her folders with the path dropped.
    model->setPath(QStringLiteral("folders://-1:All/1:Friends/3:Carol/Music"));
    // Nothing is shown as soon as setPath() returns. The request to go elsewhere follows through
    // the event loop, which is why only the next line spins.
    QVERIFY(!model->root());
    QVERIFY(TestWait::spin([&] { return requested.count() == 1; }));
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("removepath:folders://-1:All/1:Friends/3:Carol/Music"));
    // A path of nobody ends with nothing shown.
    model->setPath(QStringLiteral("folders://?/?/99:Nobody/x"));
    // For an unknown user there is no folder list to fall back on. The path is emptied instead and
    // no further request is made, so the count below stays at 1.
    QVERIFY(TestWait::spin([&] { return model->currentPath().isEmpty(); }));
    QCOMPARE(requested.count(), 1);
    QVERIFY(!model->root());
    QCOMPARE(model->rowCount(), 0);
}

void tst_KSharedItemModel::flagsByAccess_data()
{
    // The folders have levels 3, 5 and 7. Taking drops begins at 5 and renaming at 7, and the test
    // expects the content of a folder to follow the level of that folder.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<bool>("renames");
    QTest::newRow("read only") << QStringLiteral("F1") << false << false;
    QTest::newRow("read/write") << QStringLiteral("W5") << true << false;
    QTest::newRow("full access") << QStringLiteral("W7") << true << true;
}

void tst_KSharedItemModel::flagsByAccess()
{
    QFETCH(QString, folder);
    QFETCH(bool, drops);
    QFETCH(bool, renames);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(folder));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath + u'/' + folder);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    // The invalid index is the background of the view, that is, the folder itself. A drop there
    // goes into the folder.
    QCOMPARE(bool(model->flags(QModelIndex()) & Qt::ItemIsDropEnabled), drops);
    QCOMPARE(bool(model->rootFlags() & Qt::ItemIsDropEnabled), drops);
    QCOMPARE(bool(model->rootFlags() & Qt::ItemIsEditable), renames);
    const QModelIndex live = model->index(rowOf(model, QStringLiteral("Live")), 0);
    const QModelIndex file = model->index(rowOf(model, QStringLiteral("a.mp3")), 0);
    QCOMPARE(bool(model->flags(live) & Qt::ItemIsDropEnabled), drops);
    QCOMPARE(bool(model->flags(live) & Qt::ItemIsEditable), renames);
    QCOMPARE(bool(model->flags(file) & Qt::ItemIsEditable), renames);
    // A file takes no drop whatever the level, since nothing can be put into it. Only the first
    // column, which holds the name, can be edited.
    QVERIFY(!(model->flags(file) & Qt::ItemIsDropEnabled));
    QVERIFY(!(model->flags(file.siblingAtColumn(1)) & Qt::ItemIsEditable));
    // "Create new directory" where drops are taken; "Upload files" waits for its window.
    QStringList expected{"Parent folder"};
    if (drops)
        expected.append(QStringLiteral("Create new directory"));
    QCOMPARE(texts(model->rootActions()), expected);
    // An action that needs a window is offered only while a handler for that window is set.
    // Setting it makes "Upload files" appear, at the end, without opening the folder again.
    mPrompts->onUploadFiles = [](KSharedItem *, QWidget *) {};
    if (drops)
        expected.append(QStringLiteral("Upload files"));
    QCOMPARE(texts(model->rootActions()), expected);

    // A row waiting for its renaming can be neither selected nor edited.
    KSharedItem *a = model->sharedItem(file);
    // The flag says that a renaming is still waiting for its answer, so a second one must not be
    // started on the same row.
    a->setFlags(KSharedItem::Renaming);
    QVERIFY(!(model->flags(file) & (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable)));
}

void tst_KSharedItemModel::parentFolder()
{
    myFolder(QStringLiteral("Music"));
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedItemModel *model = newModel();
    QSignalSpy requested(model, &KItemModel::pathRequested);
    model->setPath(kBobPath);
    QVERIFY(texts(model->rootActions()).contains(QStringLiteral("Parent folder")));
    QVERIFY(model->execAction(ActionParentFolder, {}, nullptr));
    // Above a user stands the group, so the last path segment is dropped. The argument names Bob
    // without his id, the form that selectitem expects.
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("folders://-1:All/1:Friends"));
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("selectitem:Bob"));

    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(model->execAction(ActionParentFolder, {}, nullptr));
    QCOMPARE(requested.at(1).at(0).toString(), kBobPath);
    QCOMPARE(requested.at(1).at(1).toString(), QStringLiteral("selectitem:W5"));

    // My own list of folders has no parent to go to; "Share new folder" waits for its window.
    model->setPath(kMyPath);
    QVERIFY(model->rootActions().isEmpty());
    QVERIFY(!model->execAction(ActionShareNewFolder, {}, nullptr));
}

void tst_KSharedItemModel::renaming()
{
    QVERIFY(bobsW7Listed());
    KSharedItemModel *model = newModel();
    QVERIFY(showsBobsW7(model));
    const QModelIndex a = model->index(rowOf(model, QStringLiteral("a.mp3")), 0);
    mBob->clearReceived();
    // Same name, blanks around it, nothing, another column, a refused character: nothing goes out.
    QVERIFY(model->setData(a, QStringLiteral("a.mp3"), Qt::EditRole));
    QVERIFY(model->setData(a, QStringLiteral("  a.mp3 "), Qt::EditRole));
    QVERIFY(!model->setData(a, QStringLiteral("   "), Qt::EditRole));
    QVERIFY(!model->setData(a.siblingAtColumn(2), QStringLiteral("b.mp3"), Qt::EditRole));
    QVERIFY(!model->setData(a, QStringLiteral("b/c.mp3"), Qt::EditRole));
    QVERIFY(!model->setData(a, QStringLiteral("b?.mp3"), Qt::EditRole));
    QVERIFY(model->setData(a, QStringLiteral(" b.mp3 "), Qt::EditRole));
    // The name goes out trimmed, as b.mp3. The message holds its code, the full old path, the
    // password (empty) and the new name.
    QCOMPARE(mBob->waitFor(KUserShare::ShareRenameRequest).toHex(' '),
             padded(i16(0x308) + utf16(QStringLiteral("\\\\Bob\\W7\\a.mp3")) + utf16(QString())
                    + utf16(QStringLiteral("b.mp3")))
                 .toHex(' '));
    // One request in total shows that the six calls before the last one sent nothing.
    QCOMPARE(mBob->countOf(KUserShare::ShareRenameRequest), 1);
    // A contact's file keeps its old name until the answer comes. Meanwhile the flag is set and
    // the row shows a text in place of the name.
    QVERIFY(model->sharedItem(a)->testFlags(KSharedItem::Renaming));
    QCOMPARE(a.data().toString(), QStringLiteral("Renaming..."));

    // One of my folders is held to its name rules.
    myFolder(QStringLiteral("Music"));
    myFolder(QStringLiteral("Films"));
    model->setPath(kMyPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    const QModelIndex music = model->index(rowOf(model, QStringLiteral("Music")), 0);
    // The name is already taken by Films, as case makes no difference here. The next line fails
    // for length: 201 characters, one more than allowed.
    QVERIFY(!model->setData(music, QStringLiteral("films"), Qt::EditRole));
    QVERIFY(!model->setData(music, QString(201, u'x'), Qt::EditRole));
    KSharedItem *folder = model->sharedItem(music);
    QVERIFY(model->setData(music, QStringLiteral(" Tunes "), Qt::EditRole));
    // My own folder is renamed within the call, with the blanks removed, as there is nobody to
    // ask.
    QCOMPARE(folder->name(), QStringLiteral("Tunes"));
}

void tst_KSharedItemModel::ratingAndPictureOnlyForMine()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 3; }));
    const QModelIndex w5 = model->index(rowOf(model, QStringLiteral("W5")), 0);
    // Both calls return true for a contact's folder, yet its custom data stays null. The change is
    // dropped without an error, so the return value does not tell whether something was stored.
    QVERIFY(model->setData(w5, 4, RatingRole));
    QVERIFY(model->setData(w5, QImage(10, 10, QImage::Format_ARGB32), PictureRole));
    QVERIFY(!model->sharedItem(w5)->custom());

    model->setPath(kMyPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    QVERIFY(model->setData(model->index(0, 0), 4, RatingRole));
    QCOMPARE(music->custom()->rating(), 4);
    QCOMPARE(model->index(0, KSharedItemModel::RatingColumn).data().toInt(), 4);
    QCOMPARE(model->index(0, 0).data(RatingRole).toInt(), 4);
    // A picture is stored as the folder's own, reduced, and the record is saved.
    QImage picture(400, 300, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(model->setData(model->index(0, 0), picture, PictureRole));
    QVERIFY(music->custom()->hasThumbnail());
    // Kept in a variable because the record forgets the path once the picture is cleared, and the
    // test then checks that the file is gone as well.
    const QString stored = music->custom()->thumbnail();
    QCOMPARE(QImage(stored).size(), QSize(256, 256));
    QVERIFY(!QDir(KSharedCustom::customsPath()).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
    // A null picture clears the chosen one and its file.
    QVERIFY(model->setData(model->index(0, 0), QImage(), PictureRole));
    QVERIFY(!music->custom()->hasThumbnail());
    QVERIFY(!QFile::exists(stored));
    // Clearing the picture must leave the rest of the record alone, here the rating of 4 given
    // earlier.
    QCOMPARE(music->custom()->rating(), 4);
}

void tst_KSharedItemModel::actionsOfOneRow()
{
    QVERIFY(bobsW7Listed());
    KSharedItemModel *model = newModel();
    QVERIFY(showsBobsW7(model));
    const QModelIndex live = model->index(rowOf(model, QStringLiteral("Live")), 0);
    const QModelIndex a = model->index(rowOf(model, QStringLiteral("a.mp3")), 0);
    // "Start download" waits for the downloads dialog.
    QCOMPARE(texts(model->actions({live})), (QStringList{"Browse folder", "Rename", "Delete"}));
    QCOMPARE(texts(model->actions({a})), (QStringList{"Rename", "Delete"}));
    QVERIFY(model->actions({}).isEmpty());
    QList<KSharedItem *> downloaded;
    // The lambda refers to a local list, so it may be called only while this test runs. cleanup()
    // drops mPrompts with it.
    mPrompts->onStartDownloads = [&](const QList<KSharedItem *> &items, QWidget *) { downloaded = items; };
    QCOMPARE(texts(model->actions({a})), (QStringList{"Start download", "Rename", "Delete"}));
    QVERIFY(model->execAction(ActionStartDownload, {a}, nullptr));
    QCOMPARE(downloaded, QList<KSharedItem *>{model->sharedItem(a)});

    QSignalSpy requested(model, &KItemModel::pathRequested);
    QVERIFY(model->execAction(ActionBrowseFolder, {live}, nullptr));
    QCOMPARE(requested.at(0).at(0).toString(), kBobPath + QStringLiteral("/W7/Live"));
    // Entering a folder selects nothing, so the request has a path and no argument.
    QVERIFY(!requested.at(0).at(1).isValid());

    // Renaming opens the editor of the row in the view.
    QModelIndex edited;
    mPrompts->onEditInPlace = [&](QWidget *, const QModelIndex &index) { edited = index; };
    QVERIFY(model->execAction(ActionRename, {a}, nullptr));
    // The edit handler gets the index as it was given to execAction(), which lets the view open
    // its editor on the right row.
    QCOMPARE(edited, a);
    // An id the item does not offer is not handled.
    QVERIFY(!model->execAction(ActionOpenWithShell, {a}, nullptr));
}

void tst_KSharedItemModel::actionsOfSeveralRows_data()
{
    // The column "connected" says whether the windows for customizing and downloading have
    // handlers. Actions for a single item, such as "Rename" and "Browse folder", are missing from
    // the expected lists because two rows are chosen.
    QTest::addColumn<bool>("mine");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("my folders") << true << false << QStringList{"Unshare folder"};
    QTest::newRow("my folders, customizing") << true << true << QStringList{"Customize", "Unshare folder"};
    QTest::newRow("a contact's items") << false << false << QStringList{"Delete"};
    QTest::newRow("a contact's items, downloading") << false << true << QStringList{"Start download", "Delete"};
}

void tst_KSharedItemModel::actionsOfSeveralRows()
{
    QFETCH(bool, mine);
    QFETCH(bool, connected);
    QFETCH(QStringList, offered);
    if (connected) {
        mPrompts->onCustomize = [](const QList<KSharedItem *> &, QWidget *) {};
        mPrompts->onStartDownloads = [](const QList<KSharedItem *> &, QWidget *) {};
    }
    KSharedItemModel *model = newModel();
    if (mine) {
        myFolder(QStringLiteral("Music"));
        myFolder(QStringLiteral("Films"));
        model->setPath(kMyPath);
    } else {
        QVERIFY(bobsW7Listed());
        model->setPath(kBobPath + QStringLiteral("/W7"));
    }
    // Two rows serve both cases: my list has Music and Films, and W7 has Live and a.mp3.
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    QCOMPARE(texts(model->actions({model->index(0, 0), model->index(1, 0)})), offered);
}

void tst_KSharedItemModel::deleteSendsOneRequestForTheTop()
{
    QVERIFY(bobsW7Listed());
    KSharedItem *w7 = bobRoot()->childByName(QStringLiteral("W7"));
    KSharedItem *live = w7->childByName(QStringLiteral("Live"));
    ChosenRowsModel model;
    // track.mp3 lies inside Live, and both are chosen. Deleting Live takes the file with it, so
    // only Live may be named to Bob.
    model.items = {live, live->childByName(QStringLiteral("track.mp3"))};
    mBob->clearReceived();
    QVERIFY(model.execAction(ActionDelete, model.all(), nullptr));
    QCOMPARE(mQuestions.size(), 1);
    // The question counts what the user chose, 2 elements, even though the request below names
    // one.
    QVERIFY(mQuestions.first().contains(QStringLiteral("these 2 elements")));
    // The path is that of the folder holding the items, followed by an empty password, the count 1
    // and the id 10 of Live. The id 12 of track.mp3 must not appear.
    QCOMPARE(
        mBob->waitFor(KUserShare::ShareDeleteRequest).toHex(' '),
        padded(i16(0x307) + utf16(QStringLiteral("\\\\Bob\\W7")) + utf16(QString()) + i32(1) + i32(10)).toHex(' '));
    QTest::qWait(50);
    QCOMPARE(mBob->countOf(KUserShare::ShareDeleteRequest), 1);

    // One item: its name in the question, escaped.
    KSharedItem *a = w7->childByName(QStringLiteral("a.mp3"));
    // The question is rich text, so a name that looks like markup has to be escaped or it would be
    // shown as bold text.
    a->setName(QStringLiteral("<b>a</b>.mp3"));
    model.items = {a};
    mAnswer = false;
    // Still true after a no: the action was handled, and the refusal shows in the missing Deleting
    // flag.
    QVERIFY(model.execAction(ActionDelete, model.all(), nullptr));
    QCOMPARE(mQuestions.last(),
             QStringLiteral("${FULLPRODUCTNAME}|If you delete &lt;b&gt;a&lt;/b&gt;.mp3, you will "
                            "<b>not</b> be able to recover it.<br>Are you sure you want to delete it ?"));
    QVERIFY(!a->testFlags(KSharedItem::Deleting));
}

void tst_KSharedItemModel::noToDeleteSkipsUnshare()
{
    QVERIFY(bobsW7Listed());
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    ChosenRowsModel model;
    // A mixed choice, one item to delete and one folder to unshare, as only a list gathered from
    // several places can hold.
    model.items = {bobRoot()->childByName(QStringLiteral("W7"))->childByName(QStringLiteral("a.mp3")), music};
    QCOMPARE(texts(model.actions(model.all())), (QStringList{"Delete", "Unshare folder"}));
    mAnswer = false;
    // Although "Unshare folder" was the action, the question about deleting a.mp3 comes first, and
    // a no there ends the whole thing. The one recorded question shows that Music was not asked
    // about.
    QVERIFY(model.execAction(ActionUnshareFolder, model.all(), nullptr));
    QCOMPARE(mQuestions.size(), 1);
    QVERIFY(mQuestions.first().contains(QStringLiteral("If you delete a.mp3")));
    // Yes to both: the delete question, then the unshare one.
    mAnswer = true;
    QVERIFY(model.execAction(ActionDelete, model.all(), nullptr));
    // One question from the refused round and two from this one.
    QCOMPARE(mQuestions.size(), 3);
    QCOMPARE(mQuestions.last(), QStringLiteral("${FULLPRODUCTNAME}|Are you sure you want to unshare Music ?"));
}

void tst_KSharedItemModel::unshareAsksOnce()
{
    myFolder(QStringLiteral("A"));
    myFolder(QStringLiteral("B"));
    myFolder(QStringLiteral("C"));
    KSharedItemModel *model = newModel();
    model->setPath(kMyPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 3; }));
    // Three folders lead to one question that gives their number. A question for each would leave
    // three entries in the list.
    QVERIFY(
        model->execAction(ActionUnshareFolder, {model->index(0, 0), model->index(1, 0), model->index(2, 0)}, nullptr));
    QCOMPARE(
        mQuestions,
        QStringList{QStringLiteral("${FULLPRODUCTNAME}|Are you sure you want to unshare these 3 shared folders ?")});
}

void tst_KSharedItemModel::goToLocation()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    // Search results offer it.
    KSharedItem *track = bobRoot()
                             ->childByName(QStringLiteral("W5"))
                             ->childByName(QStringLiteral("Live"))
                             ->childByName(QStringLiteral("track.mp3"));
    // Shows freely chosen items, as search results do, so an item need not lie directly in the
    // current path.
    ChosenRowsModel model;
    model.setCurrentPath(kBobPath);
    model.items = {track};
    QSignalSpy requested(&model, &KItemModel::pathRequested);
    QVERIFY(model.execAction(ActionGoToLocation, model.all(), nullptr));
    QCOMPARE(requested.count(), 1);
    // The request names the directory that holds the file, two levels below the current path, and
    // asks for the file to be selected there.
    QCOMPARE(requested.at(0).at(0).toString(), kBobPath + QStringLiteral("/W5/Live"));
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("selectitem:track.mp3"));
}

void tst_KSharedItemModel::unconnectedActionsAreNotRun()
{
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    ChosenRowsModel model;
    model.items = {music};
    // Without a handler the action must not only be absent from the menu but also refuse to run,
    // since execAction() can be called with an id directly.
    QVERIFY(!model.execAction(ActionCustomize, model.all(), nullptr));
    QVERIFY(!model.execAction(ActionModifySharedFolder, model.all(), nullptr));
    QVERIFY(!texts(model.actions(model.all())).contains(QStringLiteral("Modify shared folder")));
    KSharedFolderMe *edited = nullptr;
    mPrompts->onEditFolder = [&](KSharedFolderMe *folder, QWidget *) { edited = folder; };
    QVERIFY(texts(model.actions(model.all())).contains(QStringLiteral("Modify shared folder")));
    QVERIFY(model.execAction(ActionModifySharedFolder, model.all(), nullptr));
    QCOMPARE(edited, music);
}

void tst_KSharedItemModel::validatorCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("mine");
    // Nine characters with two rows each make 18 cases. The bad character stands at the end for a
    // folder and at the start for a directory, so its position is varied too.
    for (const QChar c : QStringLiteral("/\\:*?\"<>|")) {
        QTest::addRow("%c in my folder", c.toLatin1()) << QStringLiteral("ab") + c << true;
        QTest::addRow("%c in a directory", c.toLatin1()) << c + QStringLiteral("ab") << false;
    }
}

void tst_KSharedItemModel::validatorCharacters()
{
    QFETCH(QString, typed);
    QFETCH(bool, mine);
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    // Static so that the lambda can count without capturing anything. It outlives the call, so it
    // is set to 0 again for each data row.
    static int beeps = 0;
    beeps = 0;
    KValidator::setBeep([] { ++beeps; });
    QLineEdit edit;
    // Declared after the line edit that is its parent, so it is destroyed first and the line edit
    // does not try to delete it again.
    KSharedItemValidator validator(
        mine ? static_cast<KSharedItem *>(music) : music->childByName(QStringLiteral("Live")), &edit);
    QSignalSpy invalid(&validator, &KValidator::invalid);
    int position = typed.size();
    // Invalid, not Intermediate: no further typing could make the name good, so a line edit
    // rejects the key. One such call gives one signal and one beep.
    QCOMPARE(validator.validate(typed, position), QValidator::Invalid);
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(beeps, 1);
    QCOMPARE(validator.invalidText(QValidator::Invalid),
             QStringLiteral("The name cannot contain these characters: /\\:*?\"<>|"));
    // The beep is set for the class and not for this validator, so it would stay in force for the
    // tests that follow.
    KValidator::setBeep(nullptr);
}

void tst_KSharedItemModel::validatorFolderNames_data()
{
    // The item column says what is being renamed. Only a shared folder of mine is held to the
    // rules on length and on names in use; the last rows give a directory and a file names that a
    // folder would not get.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    const QString used = QStringLiteral("This name is already used");
    const QString length = QStringLiteral("Name must have between 1 and 200 characters");
    // FILMS clashes with Films because case is ignored. The state is Intermediate, as more typing
    // can still lead to a free name such as FILMS2.
    QTest::newRow("another folder's name") << "Music"
                                           << "FILMS" << int(QValidator::Intermediate) << used;
    QTest::newRow("its own name") << "Music"
                                  << "Music" << int(QValidator::Acceptable) << QString();
    // The folder being renamed is left out of the comparison, so changing only the case of its own
    // name is allowed.
    QTest::newRow("its own name in other case") << "Music"
                                                << "music" << int(QValidator::Acceptable) << QString();
    QTest::newRow("201 characters") << "Music" << QString(201, u'x') << int(QValidator::Intermediate) << length;
    QTest::newRow("200 characters") << "Music" << QString(200, u'x') << int(QValidator::Acceptable) << QString();
    QTest::newRow("a directory") << "Live"
                                 << "Films" << int(QValidator::Acceptable) << QString();
    QTest::newRow("a file") << "cover.jpg" << QString(201, u'x') << int(QValidator::Acceptable) << QString();
    // Nothing typed yet is not an error to report: the name cannot be accepted, but there is no
    // message either.
    QTest::newRow("empty") << "Live" << QString() << int(QValidator::Intermediate) << QString();
}

void tst_KSharedItemModel::validatorFolderNames()
{
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(QString, message);
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    myFolder(QStringLiteral("Films"));
    KSharedItem *renamed = item == QLatin1String("Music") ? music : music->childByName(item);
    QVERIFY(renamed);
    QLineEdit edit;
    // Created with the line edit as parent, which deletes it at the end of the test.
    auto *validator = new KSharedItemValidator(renamed, &edit);
    // The blanks show that the message is worked out from the trimmed text. A name of 200
    // characters is 202 long in the line edit and still has to pass.
    edit.setText(QStringLiteral(" ") + typed + QStringLiteral(" "));
    int position = 0;
    QString input = typed;
    QCOMPARE(int(validator->validate(input, position)), state);
    // Return asks with the text trimmed.
    QCOMPARE(validator->invalidText(QValidator::Acceptable), message);
}

void tst_KSharedItemModel::editorHasTheValidator()
{
    myFolder(QStringLiteral("Music"));
    KSharedItemModel *model = newModel();
    model->setPath(kMyPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    KSharedItemDelegate delegate;
    QWidget parent;
    QStyleOptionViewItem option;
    // The editor has two owners, this pointer and the parent widget. It is declared later than the
    // parent and so is destroyed first, which removes it from the parent's children.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model->index(0, 0)));
    auto *edit = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(edit);
    // The line edit itself stops at the length limit for folder names, before the validator has to
    // object.
    QCOMPARE(edit->maxLength(), 200);
    QVERIFY(qobject_cast<const KSharedItemValidator *>(edit->validator()));
    QCOMPARE(edit->validator()->parent(), edit);
    // A refused character can never be typed in.
    edit->setText(QStringLiteral("Mu"));
    KValidator::setBeep([] {});
    // Continues after "Mu": the s is taken, the slash refused, and i and c follow, which gives
    // "Music". The refused key would beep, hence the silent function set above.
    QTest::keyClicks(edit, QStringLiteral("s/ic"));
    KValidator::setBeep(nullptr);
    QCOMPARE(edit->text(), QStringLiteral("Music"));
}

void tst_KSharedItemModel::newPictures()
{
    QCOMPARE(KSharedItemDelegate::newMarkPixmap().size(), QSize(8, 8));
    QCOMPARE(KSharedItemDelegate::newBadgePixmap().height(), 10);
    QVERIFY(KSharedItemDelegate::newBadgePixmap().width() > 8);
}

QStringList tst_KSharedItemModel::pushes() const
{
    QStringList out;
    // Traffic of other kinds is skipped by the cast. Each entry is the destination, the file name
    // and the password with bars between, so an entry ending in a bar has no password.
    for (KTrafficItem *item : mFix->network()->traffic()->trafficItems()) {
        if (auto *push = qobject_cast<KTrafficUserUpload *>(item))
            out << push->destination() + u'|' + QFileInfo(push->localPath()).fileName() + u'|' + push->password();
    }
    // Sorts by the whole text. A backslash comes before a bar, so entries of a subfolder stand
    // ahead of those of the folder itself, as in the list expected by dropPushesAFolder().
    out.sort();
    return out;
}

QMimeData *tst_KSharedItemModel::uriList(const QList<QUrl> &urls)
{
    // The caller owns the result; the tests keep it in a unique_ptr and replace it with reset().
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void tst_KSharedItemModel::dropsOnMyPlaces()
{
    QStringList shared;
    mPrompts->onShareFolder = [&](const QString &path) { shared << path; };
    KSharedFolderMe *music = myFolder(QStringLiteral("Music"));
    KSharedItemModel *model = newModel();
    QCOMPARE(model->mimeTypes(), QStringList{"text/uri-list"});
    QCOMPARE(model->supportedDropActions(), Qt::CopyAction);
    model->setPath(kMyPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));

    const QString photos = mDir->filePath(QStringLiteral("Photos"));
    const QString other = mDir->filePath(QStringLiteral("Other"));
    QVERIFY(QDir().mkpath(photos) && QDir().mkpath(other));
    const QString picture = mDir->filePath(QStringLiteral("bay.png"));
    // A real image is saved because the picture has to be read to become a thumbnail.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture, "PNG"));
    const QUrl photosUrl = QUrl::fromLocalFile(photos);
    const QUrl pictureUrl = QUrl::fromLocalFile(picture);

    // My list of folders: one folder opens the editor; two, a file, or a web address do not.
    std::unique_ptr<QMimeData> data(uriList({photosUrl, QUrl::fromLocalFile(other)}));
    // Row and column -1 with an invalid parent mean a drop on the background. Two folders are
    // refused because the editor handles one folder at a time.
    QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    data.reset(uriList({pictureUrl}));
    QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    data.reset(uriList({QUrl(QStringLiteral("https://example.org/Photos"))}));
    QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    QVERIFY(shared.isEmpty());
    data.reset(uriList({photosUrl}));
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(shared, QStringList{photos});

    // In my folder: a picture on the directory Live is its thumbnail; on the background
    // nothing, and neither are two pictures at once.
    model->setPath(kMyPath + QStringLiteral("/Music"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    KSharedItem *live = music->childByName(QStringLiteral("Live"));
    // Given as the parent of a drop, this index means a drop on the row of Live.
    const QModelIndex liveRow = model->index(rowOf(model, QStringLiteral("Live")), 0);
    data.reset(uriList({pictureUrl}));
    QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    // An item has no custom data until something is stored for it, so a null pointer counts as no
    // thumbnail.
    QVERIFY(!music->custom() || !music->custom()->hasThumbnail());
    data.reset(uriList({pictureUrl, pictureUrl}));
    QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, liveRow));
    QVERIFY(!live->custom() || !live->custom()->hasThumbnail());
    data.reset(uriList({pictureUrl}));
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, liveRow));
    QVERIFY(live->custom() && live->custom()->hasThumbnail());
    // Not a picture: still taken, the thumbnail stays.
    const QString thumbnail = live->custom()->thumbnail();
    data.reset(uriList({QUrl::fromLocalFile(mDir->filePath(QStringLiteral("Music")))}));
    // A drop on the directory is reported as taken even when it is no picture; what matters is
    // that the thumbnail set before survives it.
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, liveRow));
    QCOMPARE(live->custom()->thumbnail(), thumbnail);
    // An ignored drop returns true as well and changes nothing: no further folder has been handed
    // to the share editor.
    QVERIFY(model->dropMimeData(data.get(), Qt::IgnoreAction, -1, -1, liveRow));
    QCOMPARE(shared, QStringList{photos});
}

void tst_KSharedItemModel::dropPushesAFolder()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));

    // Photos: a.jpg, 2009/b.jpg, a hidden file and folder, a link to a file and to a folder.
    const QString photos = mDir->filePath(QStringLiteral("Photos"));
    QVERIFY(QDir().mkpath(photos + QStringLiteral("/2009")));
    QVERIFY(QDir().mkpath(photos + QStringLiteral("/.cache")));
    QVERIFY(QDir().mkpath(mDir->filePath(QStringLiteral("Elsewhere"))));
    // Names starting with ../ put the file next to Photos. They serve as the target of a link and
    // as files dropped on their own later.
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("2009/b.jpg"), QStringLiteral(".hidden"),
                                QStringLiteral(".cache/c.jpg"), QStringLiteral("../Elsewhere/d.jpg"),
                                QStringLiteral("../loose.txt"), QStringLiteral("../.dotted")}) {
        // Closed at the end of each round, so the content is on disk before the drop reads the
        // folder.
        QFile file(photos + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    // Links are not followed. If they were, link.jpg would be pushed as a second copy and d.jpg
    // would come in from outside the dropped folder.
    QVERIFY(QFile::link(photos + QStringLiteral("/a.jpg"), photos + QStringLiteral("/link.jpg")));
    QVERIFY(QFile::link(mDir->filePath(QStringLiteral("Elsewhere")), photos + QStringLiteral("/2009/Elsewhere")));

    std::unique_ptr<QMimeData> data(uriList({QUrl::fromLocalFile(photos)}));
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    // The dropped folder keeps its name and its subfolders under the destination, so b.jpg goes to
    // Photos\2009. The hidden files and the links are missing, which leaves two of the entries
    // made above.
    QCOMPARE(pushes(), (QStringList{"\\\\Bob\\W5\\Photos\\2009|b.jpg|", "\\\\Bob\\W5\\Photos|a.jpg|"}));
    // The contact is offered exactly these two.
    KNetworkTraffic *traffic = mFix->network()->traffic();
    // More rounds than there are pushes, so a third push, if one had been queued, would be started
    // and would show in the count.
    for (int i = 0; i < 4; ++i)
        traffic->startNextQueuedItem();
    QVERIFY(TestWait::spin([&] { return mBob->countOf(1039) == 2; }));
    QTest::qWait(50);
    QCOMPARE(mBob->countOf(1039), 2);

    // Files and a hidden one dropped by themselves on the directory Live, a web address
    // and a missing file ignored; a file row takes nothing.
    data.reset(uriList({QUrl::fromLocalFile(mDir->filePath(QStringLiteral("loose.txt"))),
                        QUrl::fromLocalFile(mDir->filePath(QStringLiteral(".dotted"))),
                        QUrl(QStringLiteral("https://example.org/x.jpg")),
                        QUrl::fromLocalFile(mDir->filePath(QStringLiteral("missing.txt")))}));
    const QModelIndex live = model->index(rowOf(model, QStringLiteral("Live")), 0);
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, live));
    // The two from before and two new ones. The hidden file .dotted is pushed this time because it
    // was dropped itself; hidden files are passed over only when a folder is searched.
    QCOMPARE(pushes().size(), 4);
    QVERIFY(pushes().contains("\\\\Bob\\W5\\Live|loose.txt|"));
    QVERIFY(pushes().contains("\\\\Bob\\W5\\Live|.dotted|"));
    QVERIFY(!(model->flags(model->index(rowOf(model, QStringLiteral("a.mp3")), 0)) & Qt::ItemIsDropEnabled));
    // No URLs on a contact's place: refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Returns false, unlike the drop with some unusable addresses above: here there is no address
    // at all.
    QVERIFY(!model->dropMimeData(&text, Qt::CopyAction, -1, -1, live));
}

void tst_KSharedItemModel::dropOnAProtectedFolder()
{
    QList<QPair<QList<TRequestPasswordFile>, QString>> prompted;
    mPrompts->onRequestPushPassword = [&](const QList<TRequestPasswordFile> &files, const QString &destination) {
        prompted.append({files, destination});
    };
    QVERIFY(connectBob());
    // Bob's folder Vault (access 5) is protected.
    QSignalSpy updated(bobRoot(), &KSharedItem::childrenUpdated);
    // The record is written out field by field, and order and widths have to fit what the reader
    // expects. The i32(5) is the access level; hasPassword() below confirms that the folder was
    // read as protected.
    const QByteArray vault = i32(4) + i32(1) + utf16(QStringLiteral("Vault")) + i32(1) + i64(10)
        + utf16(QStringLiteral("*")) + i32(5) + i64(0) + recordTail();
    mBob->send(listing(5, QStringLiteral("\\\\Bob"), {vault}));
    QVERIFY(bobSends(listing(5, QStringLiteral("\\\\Bob"), {}), [&] { return updated.count() == 1; }));
    auto *folder = qobject_cast<KSharedFolder *>(bobRoot()->childByName(QStringLiteral("Vault")));
    QVERIFY(folder && folder->hasPassword());

    KSharedItemModel *model = newModel();
    model->setPath(kBobPath);
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 1; }));
    const QString file = mDir->filePath(QStringLiteral("song.mp3"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("mp3");
    // Closed by hand because the file object lives until the end of the test and the bytes have to
    // be on disk before the drop.
    f.close();
    std::unique_ptr<QMimeData> data(uriList({QUrl::fromLocalFile(file)}));
    const QModelIndex row = model->index(0, 0);
    QVERIFY(model->flags(row) & Qt::ItemIsDropEnabled);
    // The drop counts as taken although nothing is pushed yet; the files are handed to the
    // password prompt instead.
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, row));
    // The prompt holds the records; refused, nothing goes.
    QCOMPARE(prompted.size(), 1);
    QCOMPARE(prompted.first().second, QStringLiteral("\\\\Bob\\Vault"));
    // Each record pairs a local file with its destination folder, which is what uploadItems()
    // needs to go on once a password has been typed.
    QCOMPARE(prompted.first().first, (QList<TRequestPasswordFile>{{file, QStringLiteral("\\\\Bob\\Vault")}}));
    QVERIFY(pushes().isEmpty());
    // Accepted: pushed with the typed password.
    KAbstractSharedItemModel::uploadItems(prompted.first().first, prompted.first().second, QStringLiteral("typed"));
    QCOMPARE(pushes(), QStringList{"\\\\Bob\\Vault|song.mp3|typed"});

    // Unlocked and open, its background pushes at once with the stored password.
    folder->setPassword(QStringLiteral("stored"));
    model->setPath(kBobPath + QStringLiteral("/Vault"));
    // Waits for the place itself, since Vault is empty and would show no rows to wait for.
    QVERIFY(TestWait::spin([&] { return model->root() == folder; }));
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    // Still the one prompt from before: the stored password was used without asking.
    QCOMPARE(prompted.size(), 1);
    // The same file is now queued twice for the same folder, once with each password; the second
    // push does not replace the first.
    QCOMPARE(pushes(), (QStringList{"\\\\Bob\\Vault|song.mp3|stored", "\\\\Bob\\Vault|song.mp3|typed"}));

    // A destination that is no longer a contact's pushes nothing.
    KAbstractSharedItemModel::uploadItems(prompted.first().first, QStringLiteral("\\\\Nobody\\Vault"), QString());
    // The user is looked up again from the destination when the upload starts, so a contact lost
    // while the prompt was open leads to no push. The count of 2 is unchanged.
    QCOMPARE(pushes().size(), 2);
}

void tst_KSharedItemModel::manyPushesAsk()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders());
    QVERIFY(listBobsFolder(QStringLiteral("W5")));
    KSharedItemModel *model = newModel();
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    const QString many = mDir->filePath(QStringLiteral("Many"));
    QVERIFY(QDir().mkpath(many));
    // The loop includes the limit, so it makes one file more than may go without a question: 1001,
    // f0 to f1000.
    for (int i = 0; i <= KAbstractSharedItemModel::kManyPushes; ++i) {
        QFile file(many + QStringLiteral("/f%1").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<QMimeData> data(uriList({QUrl::fromLocalFile(many)}));
    mAnswer = false;
    // Refusing the question still counts as a handled drop, and none of the files is queued, not
    // even the first thousand.
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(mQuestions.size(), 1);
    QVERIFY(mQuestions.first().contains(QStringLiteral("<b>1001</b>")));
    QVERIFY(pushes().isEmpty());
    mAnswer = true;
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(mQuestions.size(), 2);
    // A yes sends them all; the limit decides only whether to ask and does not cut the list.
    QCOMPARE(pushes().size(), 1001);
    // Exactly the limit goes without a question.
    QFile::remove(many + QStringLiteral("/f0"));
    // Opens the same place again before the last drop, with f0 removed so that 1000 files are
    // left.
    model->setPath(kBobPath + QStringLiteral("/W5"));
    QVERIFY(TestWait::spin([&] { return model->rowCount() == 2; }));
    QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    // Unchanged at 2, so 1000 files went without a question and it is asked only above the limit.
    QCOMPARE(mQuestions.size(), 2);
    // 1001 from the accepted drop and 1000 from this one. Files already waiting are queued again.
    QCOMPARE(pushes().size(), 2001);
}

// The tests use widgets and pixmaps, which need the application object that this macro creates.
// The generated file is included below because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_MAIN(tst_KSharedItemModel)
#include "tst_kshareditemmodel.moc"
