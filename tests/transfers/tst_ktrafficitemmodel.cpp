/*
 * Runs the transfer tree model against a real network object and checks its rows, roles, signals,
 * actions and questions. Each test function starts from a fresh fixture made by init(), builds its
 * own model over traffic(), changes transfers through the download(), upload() and addSource()
 * helpers or the traffic object, and then reads the model back. Confirmations and password prompts
 * go to hooks that init() installs: they record what was asked in mQuestions and mPrompts, and
 * mAnswer decides the reply. The hooks must therefore be in place before an action runs, and
 * cleanup() takes everything down in a fixed order.
 */
#include "core/kactionlist.h"
#include "network/knetwork.h"
#include "testapp.h"
#include "testtrafficitem.h"
#include "testmainservices.h"
#include "testprompts.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficitemmodel.h"
#include "transfers/ktrafficitemproxymodel.h"
#include "transfers/ktrafficuserupload.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

using TestTraffic::kBob;
using TestTraffic::kMe;

using TestTraffic::Item;

// The windows' password prompt as far as the model sees it.
class Prompt : public KPasswordRequest
{
public:
    // The withdraw signal is only noted in a flag here, so a test can tell a prompt that was
    // called back from one still waiting for its answer. The object stays alive until cleanup()
    // deletes it.
    Prompt()
    {
        connect(this, &KPasswordRequest::withdraw, this, [this] { rejected = true; });
    }
    QString path;
    bool rejected = false;
};

// Reads one level of the tree in row order. An invalid parent gives the top level, which is the
// four categories. The model can be the source or a proxy, since only the general item model
// interface is used.
QStringList texts(const QAbstractItemModel &model, const QModelIndex &parent, int column = 0)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(parent); ++row)
        result << model.index(row, column, parent).data().toString();
    return result;
}

// Turns actions into their texts, so that one list comparison checks both which actions are
// offered and their order, and a failure prints something readable.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions)
        result << action->text();
    return result;
}

} // namespace

// The tree of every transfer: its shape while transfers and sources come and go, sort and
// filter keys, the cached columns, the actions of a selection and the questions asked
// before they run.
class TestKTrafficItemModel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once, before the first test function, so the program settings are chosen
    // before a fixture exists.
    void initTestCase() { TestApp::useProgramSettings(); }
    // QtTest runs init() before and cleanup() after each test function, and again for every row of
    // a data table. Slots ending in _data only supply rows to the function of the same name.
    void init();
    void cleanup();
    void categoriesAreAlwaysThere();
    void sourcesShowFromTwoOn();
    void transfersComeAndGo();
    void folderFilesComeAndGoInOrder();
    void rowsOfSameNamesSayTheirFolder();
    void categoriesKeepTheirOrderInBothOrders();
    void equalValuesKeepTheirOrderById_data();
    void equalValuesKeepTheirOrderById();
    void filterKeys_data();
    void filterKeys();
    void completedFileWithoutSourcesIsHidden();
    void cachedColumnsWaitForTheManager();
    void toolTips_data();
    void toolTips();
    void actionsOfASelection_data();
    void actionsOfASelection();
    void refusedPasswordOpensThePrompt();
    void deleteQuestion_data();
    void deleteQuestion();
    void bulkDeleteAsksOnceAndRuns();
    void goToLocationOpensTheFolder();
    void refusedPushAsksAgain();
    void writeProblemNamesTheCause_data();
    void writeProblemNamesTheCause();
    void writeFailureSaysWhyAndWhere();
    void httpUploadsByWhereTheyGo_data();
    void httpUploadsByWhereTheyGo();

private:
    // Both lookups go through mFix on every call and keep no pointer, so they stay right when a
    // test replaces the fixture, as goToLocationOpensTheFolder() does.
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2)); }
    // The remote file lies in the contact's share, and one source comes with it. The local path
    // lies in mDir.
    KTrafficDownloadFile *download(const QString &name, qint64 size = 1000);
    Item *upload(const QString &name, bool push = false);
    KTrafficDownloadSource *addSource(KTrafficDownloadFile *file, const QString &path);

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<KActionList> mActions;
    std::unique_ptr<TestPrompts> mTestPrompts;
    // Texts of the confirmations asked so far, in order; its size tells whether an action asked at
    // all. mAnswer is the reply given to each of them and starts as no.
    QStringList mQuestions;
    bool mAnswer = false;
    // Guarded pointers, because a prompt may be gone before cleanup() reaches it; a deleted one
    // then reads as null.
    QList<QPointer<Prompt>> mPrompts;
};

// Builds the state that the tests share. A failed check in here makes QtTest skip the test
// function itself, so the tests can use bob() without testing it for null.
void TestKTrafficItemModel::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    // The contact is added by feeding his XML to the network. Until this has run, bob() finds no
    // user with id 2.
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    QVERIFY(bob());
    // Source of the expected texts in actionsOfASelection(), which looks the actions up here by
    // their ids.
    mActions = std::make_unique<KActionList>(nullptr);
    mQuestions.clear();
    mAnswer = false;
    mTestPrompts = std::make_unique<TestPrompts>();
    TestPrompts &prompts = *mTestPrompts;
    // The hooks capture this test object and write into its members, which is why cleanup()
    // removes them before it touches those members.
    prompts.onConfirmTraffic = [this](const QString &, const QString &text, QWidget *) {
        mQuestions << text;
        return mAnswer;
    };
    // Returns at once with an unanswered prompt. The test gives the answer later by emitting
    // accepted() on the recorded object, so no window or event loop is involved.
    prompts.onRequestPassword = [this](const QString &path, qint32, QWidget *) -> KPasswordRequest * {
        auto *prompt = new Prompt;
        prompt->path = path;
        mPrompts << prompt;
        return prompt;
    };
}

// The order matters: the hooks go first so that nothing can add a prompt any more, then the
// prompts, then the network with its transfers, and last the directory that the local paths of
// those transfers lie in.
void TestKTrafficItemModel::cleanup()
{
    mTestPrompts.reset();
    // Deleting a null pointer does nothing, so prompts that are already gone need no check.
    for (const QPointer<Prompt> &prompt : std::as_const(mPrompts))
        delete prompt.data();
    mPrompts.clear();
    mFix.reset();
    mActions.reset();
    mDir.reset();
}

// Creates a download of the contact's file with a fixed date, so runs do not depend on the clock.
// create() also enters it in the traffic: callers find it in a model without a further call.
KTrafficDownloadFile *TestKTrafficItemModel::download(const QString &name, qint64 size)
{
    // A slash in the name would make a subfolder locally, so it becomes an underscore: "<b>x</b>"
    // is stored as "<b>x<_b>". The remote path keeps the name as given.
    const QString local = mDir->filePath(QString(name).replace(u'/', u'_'));
    auto *file = KTrafficDownloadFile::create(local, QStringLiteral("\\\\bob\\share\\") + name, bob(), size,
                                              QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC), QString(), traffic());
    return file;
}

Item *TestKTrafficItemModel::upload(const QString &name, bool push)
{
    auto *item = new Item(KTrafficItem::Upload, push, QStringLiteral("\\\\alice\\share\\") + name, bob(), traffic());
    traffic()->addTrafficItem(item);
    return item;
}

// Gives the file one more place to load from. The source belongs to the same contact and takes the
// file's own date, so it differs from the first one by its path.
KTrafficDownloadSource *TestKTrafficItemModel::addSource(KTrafficDownloadFile *file, const QString &path)
{
    auto *source = new KTrafficDownloadSource(path, bob(), file->date(), QString(), file);
    file->addSource(source);
    return source;
}

void TestKTrafficItemModel::categoriesAreAlwaysThere()
{
    KTrafficItemModel model(traffic(), nullptr);
    // In this mode a breach of the item model rules, such as a row change without its begin and
    // end calls, fails the running test. The tester listens to the model's signals, so it has to
    // exist before the transfers change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(texts(model, QModelIndex()),
             QStringList({"Downloads (0)", "Uploads (0)", "Uploads to private area (0)", "Audio/video preview (0)"}));
    upload(QStringLiteral("a.txt"));
    upload(QStringLiteral("b.txt"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Uploads (2)"));
    QCOMPARE(model.index(1, 0).data(DescriptionRole).toString(), QStringLiteral("Uploads"));
    // The key of a category holds both letters, so its row passes the filter "B" as well as "Q"
    // and stays visible even when its children are filtered out.
    QCOMPARE(model.index(1, 0).data(FilterTextRole).toString(), QStringLiteral("BQ"));
    // A category has text in its first column only; the value columns return an invalid variant.
    QVERIFY(!model.index(1, 3).data().isValid());
    // The invalid index stands for the root and still answers the title role.
    QCOMPARE(model.data(QModelIndex(), TitleRole).toString(), QStringLiteral("All transfers"));
    QCOMPARE(texts(model, model.index(1, 0)), QStringList({"a.txt", "b.txt"}));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Remaining time"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

// A single source is not shown as a row, because the file's row already stands for it. The test
// walks the count from one to three and back to one, and checks that the signals match the rows at
// both crossings of that border.
void TestKTrafficItemModel::sourcesShowFromTwoOn()
{
    KTrafficItemModel model(traffic(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KTrafficDownloadFile *file = download(QStringLiteral("a.avi"));
    // A plain index, not a persistent one. It stays usable throughout because only rows below the
    // file come and go, never rows beside it.
    const QModelIndex fileIndex = model.indexOfObject(file);
    QVERIFY(fileIndex.isValid());
    QCOMPARE(fileIndex.parent(), model.index(0, 0));
    QCOMPARE(file->sources().size(), 1);
    QCOMPARE(model.rowCount(fileIndex), 0);
    // The only source exists but has no place in the tree, so looking it up gives an invalid
    // index.
    QVERIFY(!model.indexOfObject(file->sources().first()).isValid());

    // Created after the file's own row was inserted, so the counts below concern source rows
    // alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    KTrafficDownloadSource *second = addSource(file, QStringLiteral("\\\\bob\\other\\a.avi"));
    // Both sources appear at once.
    QCOMPARE(inserted.size(), 1);
    // Arguments 1 and 2 of the signal are the first and last row. The range 0 to 1 covers the
    // source that was hidden so far together with the new one.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 1);
    QCOMPARE(model.rowCount(fileIndex), 2);
    QCOMPARE(model.indexOfObject(second).row(), 1);
    QCOMPARE(model.indexOfObject(second).parent(), fileIndex);

    KTrafficDownloadSource *third = addSource(file, QStringLiteral("\\\\bob\\third\\a.avi"));
    QCOMPARE(inserted.size(), 2);
    // From the third source on, a source is one ordinary row added at the end, here row 2.
    QCOMPARE(inserted.last().at(1).toInt(), 2);
    traffic()->deleteTrafficItem(third);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 2);
    QCOMPARE(model.rowCount(fileIndex), 2);

    // One of two leaves: both go.
    traffic()->deleteTrafficItem(second);
    QCOMPARE(removed.size(), 2);
    // Although one source was deleted, the range 0 to 1 goes: the source that is left falls back
    // into its file's row.
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(removed.last().at(2).toInt(), 1);
    QCOMPARE(model.rowCount(fileIndex), 0);
    QCOMPARE(file->sources().size(), 1);
    // The file keeps its size of 1000 after its source rows have collapsed.
    QCOMPARE(model.index(fileIndex.row(), 4, fileIndex.parent()).data(SizeBytesRole).toLongLong(), 1000);
}

// Covers both ways into the model: transfers that exist when it is built and transfers that arrive
// later. It also deletes a file that has source rows, which must take its subtree along.
void TestKTrafficItemModel::transfersComeAndGo()
{
    KTrafficDownloadFile *early = download(QStringLiteral("early.txt"));
    addSource(early, QStringLiteral("\\\\bob\\b\\early.txt"));
    KTrafficItemModel model(traffic(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Transfers made before the model are there, with their sources.
    QCOMPARE(texts(model, model.index(0, 0)), QStringList({"early.txt"}));
    QCOMPARE(model.rowCount(model.indexOfObject(early)), 2);
    KTrafficDownloadFile *late = download(QStringLiteral("late.txt"));
    Item *up = upload(QStringLiteral("up.txt"));
    QCOMPARE(texts(model, model.index(0, 0)), QStringList({"early.txt", "late.txt"}));
    traffic()->deleteTrafficItem(early);
    QCOMPARE(texts(model, model.index(0, 0)), QStringList({"late.txt"}));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Downloads (1)"));
    traffic()->deleteTrafficItem(up);
    QCOMPARE(model.rowCount(model.index(1, 0)), 0);
    // The file moved up from row 1 to row 0 when the one before it went, so the position looked up
    // by object has to follow.
    QCOMPARE(model.indexOfObject(late).row(), 0);
}

// A folder download is a row of the category, and its files are rows below it. The test follows
// the files from their arrival through a single deletion to the deletion of the whole folder.
void TestKTrafficItemModel::folderFilesComeAndGoInOrder()
{
    KTrafficItemModel model(traffic(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString local = mDir->filePath(QStringLiteral("Photos"));
    QVERIFY(QDir().mkpath(local));
    auto *folder =
        new KTrafficDownloadDirectory(local, QStringLiteral("\\\\bob\\share\\Photos"), bob(), QString(), traffic());
    traffic()->addTrafficItem(folder);
    const QModelIndex folderIndex = model.indexOfObject(folder);
    QCOMPARE(folderIndex.parent(), model.index(0, 0));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const QDateTime date(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
    QList<KTrafficDownloadFile *> files;
    // The names come unsorted on purpose: in alphabetical or reversed order, a model that sorts by
    // itself could not be told from one that keeps the folder's order.
    for (const QString &name : {QStringLiteral("c.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        files << folder->addFile(local + u'/' + name, QStringLiteral("\\\\bob\\share\\Photos\\") + name, 10, date);
        QVERIFY(files.last());
    }
    // In the folder's own order, one row each, and not in the category.
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(texts(model, folderIndex), QStringList({"c.jpg", "a.jpg", "b.jpg"}));
    QCOMPARE(model.rowCount(model.index(0, 0)), 1);
    QCOMPARE(model.indexOfObject(files.at(2)).parent(), folderIndex);
    QCOMPARE(folderIndex.data(FileCountRole).toInt(), 3);
    // The key of a folder starts with 0 and that of a file with 1, so in an ascending text
    // comparison a folder comes before a file whatever their names are.
    QVERIFY(folderIndex.data(SortKeyRole).toString().startsWith(u'0'));
    QVERIFY(model.indexOfObject(files.at(0)).data(SortKeyRole).toString().startsWith(u'1'));

    // The folder takes the best key of its files.
    QCOMPARE(folderIndex.data(FilterTextRole).toString(), QString());
    // The state is set on the source, not on the file. The key has to travel two levels up, from
    // source to file and from file to folder.
    files.at(1)->sources().first()->setState(KTrafficItem::QueuedByRemote);
    QCOMPARE(folderIndex.data(FilterTextRole).toString(), QStringLiteral("Q"));

    traffic()->deleteTrafficItem(files.at(0));
    QCOMPARE(removed.size(), 1);
    // The file at row 0 goes, and the two behind it keep their order.
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(texts(model, folderIndex), QStringList({"a.jpg", "b.jpg"}));
    // Two files are still in the folder at this point; they leave the tree with it, without being
    // deleted one by one.
    traffic()->deleteTrafficItem(folder);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

// Many files of one folder share their names: each row says the folder it lies in, an
// upload in my shares, a file of a folder download below the folder.
void TestKTrafficItemModel::rowsOfSameNamesSayTheirFolder()
{
    KTrafficItemModel model(traffic(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString local = mDir->filePath(QStringLiteral("Photos"));
    QVERIFY(QDir().mkpath(local));
    auto *folder =
        new KTrafficDownloadDirectory(local, QStringLiteral("\\\\bob\\share\\Photos"), bob(), QString(), traffic());
    traffic()->addTrafficItem(folder);
    const QDateTime date(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
    // Pairs each transfer with the folder text expected for it. For an upload the leading computer
    // name is dropped and the separators turn into slashes: \\alice\share\d1\file000.txt gives
    // share/d1. For a file in a folder download the text starts below that folder:
    // Photos\2024\x\a.jpg gives 2024/x.
    const struct
    {
        KTrafficItem *item;
        const char *folder;
    } rows[] = {
        {upload(QStringLiteral("d1\\file000.txt")), "share/d1"},
        {upload(QStringLiteral("d2\\file000.txt")), "share/d2"},
        {upload(QStringLiteral("d1\\deeper\\file000.txt")), "share/d1/deeper"},
        {upload(QStringLiteral("file000.txt")), "share"},
        {folder->addFile(local + QStringLiteral("/2024/a.jpg"), QStringLiteral("\\\\bob\\share\\Photos\\2024\\a.jpg"),
                         10, date),
         "2024"},
        {folder->addFile(local + QStringLiteral("/2024/x/a.jpg"),
                         QStringLiteral("\\\\bob\\share\\Photos\\2024\\x\\a.jpg"), 10, date),
         "2024/x"},
        {folder->addFile(local + QStringLiteral("/a.jpg"), QStringLiteral("\\\\bob\\share\\Photos\\a.jpg"), 10, date),
         ""},
        {folder, ""},
    };
    for (const auto &row : rows) {
        // Checked before use, because the calls in the table may have returned null and the next
        // lines read from the item.
        QVERIFY(row.item);
        const QModelIndex index = model.indexOfObject(row.item);
        QVERIFY(index.isValid());
        const QString name = row.item->fileName();
        // The name stays the file's own; the folder stands beside it.
        QCOMPARE(index.data().toString(), name);
        QCOMPARE(index.data(KTrafficItemModel::FolderTextRole).toString(), QLatin1String(row.folder));
        // Only the first column answers this role; the other cells of the row return an invalid
        // variant.
        QVERIFY(!index.siblingAtColumn(1).data(KTrafficItemModel::FolderTextRole).isValid());
    }
}

// Sorting must reorder the transfers inside a category but never the categories themselves, even
// when the order is reversed.
void TestKTrafficItemModel::categoriesKeepTheirOrderInBothOrders()
{
    KTrafficItemModel model(traffic(), nullptr);
    KTrafficItemProxyModel proxy;
    proxy.setSortRole(SortKeyRole);
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Created as small, big, middle, which is neither the ascending nor the descending order, so
    // the download lists below cannot come out right without sorting.
    download(QStringLiteral("small"), 10);
    download(QStringLiteral("big"), 5000);
    download(QStringLiteral("middle"), 300);
    upload(QStringLiteral("u1"))->total = 7;
    upload(QStringLiteral("u2"))->total = 70;
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        proxy.sort(3, order);
        const QStringList categories = texts(proxy, QModelIndex());
        QVERIFY2(categories.first().startsWith(QLatin1String("Downloads")), qPrintable(categories.join(',')));
        // The bracket belongs to the check: it tells "Uploads (2)" from "Uploads to private area
        // (0)", which starts with the same word.
        QVERIFY(categories.at(1).startsWith(QLatin1String("Uploads (")));
        QVERIFY(categories.at(3).startsWith(QLatin1String("Audio/video")));
        const QStringList downloads = texts(proxy, proxy.index(0, 0));
        const QStringList uploads = texts(proxy, proxy.index(1, 0));
        if (order == Qt::AscendingOrder) {
            QCOMPARE(downloads, QStringList({"small", "middle", "big"}));
            QCOMPARE(uploads, QStringList({"u1", "u2"}));
        } else {
            QCOMPARE(downloads, QStringList({"big", "middle", "small"}));
            QCOMPARE(uploads, QStringList({"u2", "u1"}));
        }
    }
}

// One row per column, taken from ColumnCount, so a column added later is tested without a change
// here.
void TestKTrafficItemModel::equalValuesKeepTheirOrderById_data()
{
    QTest::addColumn<int>("column");
    for (int column = 0; column < KTrafficItemModel::ColumnCount; ++column)
        QTest::addRow("column %d", column) << column;
}

// Rows with equal values need a fixed order, or they would jump about on each update. The id
// decides between them, and it is reversed together with the sort order.
void TestKTrafficItemModel::equalValuesKeepTheirOrderById()
{
    QFETCH(int, column);
    KTrafficItemModel model(traffic(), nullptr);
    KTrafficItemProxyModel proxy;
    proxy.setSortRole(SortKeyRole);
    proxy.setSourceModel(&model);
    // Twelve uploads alike but for their ids, which cross a decimal digit.
    QList<qint32> ids;
    for (int i = 0; i < 12; ++i) {
        auto *item = new Item(KTrafficItem::Upload, false, QStringLiteral("\\\\alice\\same.txt"), bob(), traffic());
        // The ids are 99999 and then 100001 to 100011. Compared as plain text, "100001" would come
        // before "99999", so this order holds only if ids are compared as numbers. The id is set
        // before the item is added, so the model never sees another one.
        item->setId(i == 0 ? 99999 : 100000 + i);
        traffic()->addTrafficItem(item);
        ids << item->id();
    }
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        proxy.sort(column, order);
        QList<qint32> seen;
        const QModelIndex uploads = proxy.index(1, 0);
        for (int row = 0; row < proxy.rowCount(uploads); ++row)
            seen << KItemModel::itemOf(proxy.index(row, 0, uploads))->id();
        // The ids were collected in ascending order, so the list itself is the ascending result
        // and its reverse the descending one.
        QList<qint32> expected = ids;
        if (order == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(seen, expected);
    }
}

// The filter text works as a set of letters that the views search for. "BQ" is found by the
// filters "B" and "Q", while "Q" is found by "Q" alone, so a running transfer shows in both views
// and a queued one in just one of them.
void TestKTrafficItemModel::filterKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("filterText");
    QTest::newRow("upload running") << 3 << 40 << "BQ";
    QTest::newRow("upload requesting") << 3 << 38 << "BQ";
    QTest::newRow("upload completed") << 3 << 1 << "BQ";
    QTest::newRow("upload queued by me") << 3 << 20 << "Q";
    QTest::newRow("upload queued by the contact") << 3 << 21 << "Q";
    QTest::newRow("upload waiting") << 3 << 2 << "";
    QTest::newRow("upload aborted") << 3 << 3 << "";
    // A file download goes by its sources, never by its own state.
    QTest::newRow("file, source downloading") << 1 << 41 << "BQ";
    QTest::newRow("file, source queued") << 1 << 21 << "Q";
    QTest::newRow("file, source aborted") << 1 << 3 << "";
}

// Kind Upload sets the state on the item itself; the other kind builds a file download and sets
// the state on its first source. In both cases the key is read from the row of the transfer, not
// of the source.
void TestKTrafficItemModel::filterKeys()
{
    QFETCH(int, kind);
    QFETCH(int, state);
    QFETCH(QString, filterText);
    KTrafficItemModel model(traffic(), nullptr);
    KTrafficItem *item = nullptr;
    if (kind == KTrafficItem::Upload) {
        item = upload(QStringLiteral("a.txt"));
        item->setState(state);
    } else {
        auto *file = download(QStringLiteral("a.txt"));
        file->sources().first()->setState(state);
        item = file;
    }
    QCOMPARE(model.indexOfObject(item).data(FilterTextRole).toString(), filterText);
}

// A finished download leaves the filtered views only once its last source is gone and the file
// itself is completed. Another file that keeps running shows that the filter still lets rows
// through.
void TestKTrafficItemModel::completedFileWithoutSourcesIsHidden()
{
    KTrafficItemModel model(traffic(), nullptr);
    KTrafficItemProxyModel proxy;
    proxy.setFilterRole(FilterTextRole);
    proxy.setSourceModel(&model);
    // Lets the proxy look at a row again when the model reports a change, so states that change
    // after this point reach the filter.
    proxy.setDynamicSortFilter(true);
    KTrafficDownloadFile *file = download(QStringLiteral("done.txt"));
    KTrafficDownloadFile *running = download(QStringLiteral("running.txt"));
    running->sources().first()->setState(KTrafficItem::Downloading);
    file->sources().first()->setState(KTrafficItem::Completed);
    // A completed source alone does not hide the file: while the source is there, the file keeps
    // the full key.
    QCOMPARE(model.indexOfObject(file).data(FilterTextRole).toString(), QStringLiteral("BQ"));
    traffic()->deleteTrafficItem(file->sources().first());
    file->setState(KTrafficItem::Completed);
    QCOMPARE(model.indexOfObject(file).data(FilterTextRole).toString(), QString());
    for (const QString &filter : {QStringLiteral("B"), QStringLiteral("Q")}) {
        proxy.setFilterFixedString(filter);
        QCOMPARE(texts(proxy, proxy.index(0, 0)), QStringList({"running.txt"}));
        // All four categories remain, also the empty ones, because their own key matches either
        // letter.
        QCOMPARE(proxy.rowCount(), 4);
    }
    // Without a filter string each row matches, so the finished file is back beside the running
    // one.
    proxy.setFilterFixedString(QString());
    QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 2);
}

// The values of the columns are kept by the model and renewed when a transfer reports a change,
// while roles such as ProgressRole read the transfer directly. A new column value therefore shows
// only after the modified signal.
void TestKTrafficItemModel::cachedColumnsWaitForTheManager()
{
    KTrafficItemModel model(traffic(), nullptr);
    Item *item = upload(QStringLiteral("a.txt"));
    const QModelIndex row = model.indexOfObject(item);
    QCOMPARE(row.siblingAtColumn(4).data().toDouble(), 0.0);
    // Changes the value without any signal: 500 of 1000 bytes, which the live role reads as 0.5
    // while the column stays at 0.
    item->done = 500;
    // The live roles follow at once; the columns wait for the manager's report.
    QCOMPARE(row.data(ProgressRole).toDouble(), 0.5);
    QCOMPARE(row.siblingAtColumn(4).data().toDouble(), 0.0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Emitted by hand in place of the manager. The spy was made just before, so it counts this
    // report alone.
    item->emit_modified();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), row);
    // One signal covers the whole row, from column 0 to column 7, instead of one signal per cell.
    QCOMPARE(changed.first().at(1).toModelIndex(), row.siblingAtColumn(7));
    QCOMPARE(row.siblingAtColumn(4).data().toDouble(), 0.5);
}

// The uploads have 1000 bytes in all. 999 of them are 99.9 percent and must show as 99%, because
// rounding up would claim 100% before the transfer is complete.
void TestKTrafficItemModel::toolTips_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<bool>("shutdown");
    QTest::addColumn<QString>("progressTip");
    QTest::addColumn<QString>("shutdownTip");
    QTest::newRow("99.9 % is cut down") << qint64(999) << false << "99%"
                                        << "No";
    QTest::newRow("nothing yet") << qint64(0) << true << "0%"
                                 << "Yes";
    QTest::newRow("all") << qint64(1000) << false << "100%"
                         << "No";
}

void TestKTrafficItemModel::toolTips()
{
    QFETCH(qint64, done);
    QFETCH(bool, shutdown);
    QFETCH(QString, progressTip);
    QFETCH(QString, shutdownTip);
    KTrafficItemModel model(traffic(), nullptr);
    Item *item = upload(QStringLiteral("a.txt"));
    item->done = done;
    item->setShutdownWhenCompleted(shutdown);
    // Needed before reading: the values were set without a signal, and the columns are renewed
    // only on this report.
    item->emit_modified();
    const QModelIndex row = model.indexOfObject(item);
    QCOMPARE(row.siblingAtColumn(4).data(Qt::ToolTipRole).toString(), progressTip);
    QCOMPARE(row.siblingAtColumn(7).data(Qt::ToolTipRole).toString(), shutdownTip);
    QCOMPARE(row.siblingAtColumn(0).data(Qt::ToolTipRole).toString(), QStringLiteral("a.txt"));
}

// A selection of one transfer offers that transfer's own actions, and a larger one offers the
// common actions for several transfers. A paused push brings in resuming, a running one pausing,
// and a mix of them both. The lists are in the order in which the actions are expected.
void TestKTrafficItemModel::actionsOfASelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QList<int>>("actions");
    QTest::newRow("nothing") << "" << QList<int>();
    QTest::newRow("a category") << "category" << QList<int>();
    QTest::newRow("one running push: its own, then its location")
        << "running push"
        << QList<int>({ActionPauseUpload, ActionShutdownWhenCompleted, ActionDeleteUpload, ActionGoToLocation});
    QTest::newRow("three paused pushes") << "paused push,paused push,paused push"
                                         << QList<int>({ActionResumeTransfers, ActionDeleteTransfers});
    QTest::newRow("a paused and a running push")
        << "paused push,running push"
        << QList<int>({ActionPauseTransfers, ActionResumeTransfers, ActionDeleteTransfers});
    QTest::newRow("two uploads the contact started") << "upload,upload" << QList<int>();
    QTest::newRow("categories only") << "category,category" << QList<int>();
}

// Builds the rows from the comma separated words of the table: "category" is a category row,
// "upload" a transfer the contact started, and the other words are pushes of mine.
void TestKTrafficItemModel::actionsOfASelection()
{
    QFETCH(QString, selection);
    QFETCH(QList<int>, actions);
    KTrafficItemModel model(traffic(), nullptr);
    QModelIndexList rows;
    int n = 0;
    // Splitting an empty text would otherwise give one empty word and so create a transfer;
    // skipping empty parts leaves the selection empty.
    for (const QString &what : selection.split(u',', Qt::SkipEmptyParts)) {
        if (what == QLatin1String("category")) {
            // The number of rows so far picks the category, and the remainder keeps it within 0 to
            // 3. Two categories in a row give rows 0 and 1, so they are different ones.
            rows << model.index(rows.size() % 4, 0);
            continue;
        }
        Item *item = upload(QStringLiteral("f%1.txt").arg(++n), what != QLatin1String("upload"));
        // Paused is not a state of its own: it is Aborted with Paused as the error. A running push
        // is Uploading without an error.
        item->setState(what == QLatin1String("paused push") ? KTrafficItem::Aborted : KTrafficItem::Uploading,
                       what == QLatin1String("paused push") ? KTrafficItem::Paused : KTrafficItem::NoError);
        rows << model.indexOfObject(item);
    }
    QStringList expected;
    for (const int id : actions)
        expected << mActions->action(id)->text();
    QCOMPARE(actionTexts(model.actions(rows)), expected);
}

// Resuming a download that the contact refused for its password cannot go on at once. The action
// opens a prompt, and only its answer stores the password and resumes. The test also covers
// answers for other paths, answers that come too late, and aborts for another reason.
void TestKTrafficItemModel::refusedPasswordOpensThePrompt()
{
    KTrafficItemModel model(traffic(), nullptr);
    KTrafficDownloadFile *file = download(QStringLiteral("secret.txt"));
    KTrafficDownloadSource *source = file->sources().first();
    const qint32 refused = KTrafficItem::Protected | KTrafficItem::ByPeer;
    source->setState(KTrafficItem::Aborted, refused);
    // A file with one source shows that source's state.
    QCOMPARE(file->error(), 134);
    const QModelIndexList rows{model.indexOfObject(file)};

    // The action reports success as soon as the prompt is open. The source is still aborted
    // afterwards, since nothing resumes before the answer.
    QVERIFY(model.execAction(ActionResumeDownload, rows, nullptr));
    QCOMPARE(mPrompts.size(), 1);
    QCOMPARE(mPrompts.first()->path, QStringLiteral("\\\\bob\\share\\secret.txt"));
    QVERIFY(source->isAborted());

    // A path no transfer has changes nothing.
    emit mPrompts.first()->accepted(QStringLiteral("\\\\bob\\share\\other.txt"), QStringLiteral("pw"));
    QVERIFY(source->password().isEmpty());

    // The answer finds its transfer by the path it carries, which here is the file's own path. One
    // accepted answer sets the password on the source and ends the abort of both source and file.
    emit mPrompts.first()->accepted(file->filePath(), QStringLiteral("open sesame"));
    QCOMPARE(source->password(), QStringLiteral("open sesame"));
    QVERIFY(!source->isAborted());
    QVERIFY(!file->isAborted());

    // A second prompt goes away by itself when the transfer moves on before the answer.
    source->setState(KTrafficItem::Aborted, refused);
    QVERIFY(model.execAction(ActionResumeDownload, rows, nullptr));
    QCOMPARE(mPrompts.size(), 2);
    QVERIFY(!mPrompts.last()->rejected);
    // The transfer is no longer refused, so the open prompt has lost its purpose and is withdrawn
    // without the user.
    source->setState(KTrafficItem::WaitingForUser);
    QVERIFY(mPrompts.last()->rejected);
    // An answer that comes anyway finds the transfer no longer refused.
    emit mPrompts.last()->accepted(file->filePath(), QStringLiteral("late"));
    QCOMPARE(source->password(), QStringLiteral("open sesame"));

    // Another abort reason resumes at once, without a prompt.
    source->setState(KTrafficItem::Aborted, KTrafficItem::Paused);
    QVERIFY(model.execAction(ActionResumeDownload, rows, nullptr));
    QCOMPARE(mPrompts.size(), 2);
    QVERIFY(!source->isAborted());
}

void TestKTrafficItemModel::deleteQuestion_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no keeps it") << false;
    QTest::newRow("yes deletes it") << true;
}

// The return value of the action follows the answer: false when the user says no and nothing was
// done, true when the transfer was deleted.
void TestKTrafficItemModel::deleteQuestion()
{
    QFETCH(bool, answer);
    KTrafficItemModel model(traffic(), nullptr);
    // A guarded pointer, so the test can see the deletion. It reads as null right after the
    // action, without a pass through the event loop, so the action deletes directly.
    QPointer<KTrafficDownloadFile> file = download(QStringLiteral("<b>x</b>"));
    mAnswer = answer;
    QCOMPARE(model.execAction(ActionDeleteDownload, {model.indexOfObject(file)}, nullptr), answer);
    QCOMPARE(mQuestions.size(), 1);
    // The name shows as it is written, never as markup.
    QVERIFY2(mQuestions.first().contains(QLatin1String("<b>&lt;b&gt;x&lt;/b&gt;</b>")), qPrintable(mQuestions.first()));
    QVERIFY(mQuestions.first().startsWith(QLatin1String("If you delete the transfer, you will not be able to resume "
                                                        "it.<br>")));
    QCOMPARE(file.isNull(), answer);
    // An action the transfer does not offer asks nothing.
    if (file) {
        // An upload action on a download is turned down before the question stage: the result is
        // false and the number of questions stays at one.
        QVERIFY(!model.execAction(ActionDeleteUpload, {model.indexOfObject(file)}, nullptr));
        QCOMPARE(mQuestions.size(), 1);
    }
}

// An action on several transfers asks one question for the whole selection, and a no leaves every
// one of them in place. The selection holds a file together with its own source, so deleting the
// file removes another selected item during the same run.
void TestKTrafficItemModel::bulkDeleteAsksOnceAndRuns()
{
    KTrafficItemModel model(traffic(), nullptr);
    QList<QPointer<KTrafficItem>> items;
    QModelIndexList rows;
    for (int i = 0; i < 3; ++i) {
        KTrafficDownloadFile *file = download(QStringLiteral("p%1").arg(i));
        file->sources().first()->setState(KTrafficItem::Aborted, KTrafficItem::Paused);
        items << file;
        rows << model.indexOfObject(file);
    }
    // With this second source the last file gets source rows. A file with one source has none, and
    // then indexOfObject() would give no valid index to select.
    KTrafficDownloadSource *second =
        addSource(static_cast<KTrafficDownloadFile *>(items.last().data()), QStringLiteral("\\\\bob\\x\\p2"));
    items << second;
    // A source with its file, and a category row: the source goes with its file.
    rows << model.indexOfObject(second) << model.index(1, 0);

    mAnswer = false;
    model.execAction(ActionDeleteTransfers, rows, nullptr);
    QCOMPARE(mQuestions.size(), 1);
    QVERIFY2(mQuestions.first().contains(QLatin1String("those 5 transfers")), qPrintable(mQuestions.first()));
    QVERIFY(std::all_of(items.cbegin(), items.cend(), [](const QPointer<KTrafficItem> &p) { return !p.isNull(); }));

    // Resuming asks nothing.
    model.execAction(ActionResumeTransfers, rows.mid(0, 2), nullptr);
    QCOMPARE(mQuestions.size(), 1);
    QVERIFY(!items.at(0)->isAborted());
    QVERIFY(!items.at(1)->isAborted());
    QVERIFY(items.at(2)->isAborted());

    mAnswer = true;
    model.execAction(ActionDeleteTransfers, rows, nullptr);
    QCOMPARE(mQuestions.size(), 2);
    // The source is checked along with the three files: it is gone as well, whether it was reached
    // through its own row or through its file.
    QVERIFY(std::all_of(items.cbegin(), items.cend(), [](const QPointer<KTrafficItem> &p) { return p.isNull(); }));
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

// Going to a location changes no transfer. The model asks for a path through a signal, with the
// folder as first argument and the item to select as second, and leaves the navigation to whoever
// listens.
void TestKTrafficItemModel::goToLocationOpensTheFolder()
{
    // Bob in a group, so that his folders have a path.
    mFix = std::make_unique<UsersFixture>(kMe, QStringLiteral("<group><id>5</id><name>Friends</name></group>"));
    mFix->network()->updateObjectFromXml(mFix->element(
        QStringLiteral("<accepteduser><id>2</id><name>bob</name><version>3.01.006</version><group>5</group>"
                       "</accepteduser>")));
    // The paths of the folders page go through the signed-in network.
    TestMainServices services(mFix->network());
    KTrafficItemModel model(traffic(), nullptr);
    QSignalSpy paths(&model, &KItemModel::pathRequested);
    KTrafficDownloadFile *file = download(QStringLiteral("a b.txt"));
    QVERIFY(model.execAction(ActionGoToLocation, {model.indexOfObject(file)}, nullptr));
    QCOMPARE(paths.size(), 1);
    // Group and contact appear as id and name, here 5:Friends and 2:Bob, followed by the share.
    // The file name is not part of this path.
    QCOMPARE(paths.first().at(0).toString(), QStringLiteral("folders://?/5:Friends/2:Bob/share"));
    QCOMPARE(paths.first().at(1).toString(), QStringLiteral("selectitem:a b.txt"));
    // Nothing else runs: the transfer is as it was.
    QVERIFY(traffic()->trafficItems().contains(file));

    // A push of mine: the contact's folder it goes to, on its name there.
    const QString local = mDir->filePath(QStringLiteral("song.mp3"));
    QFile song(local);
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();
    traffic()->uploadFiles({{local, QStringLiteral("\\\\bob\\share\\Incoming")}}, QString());
    // uploadFiles() hands nothing back that the test uses, so the new push is taken from the end
    // of the transfer list. The cast gives null if the last transfer is of another kind, which the
    // next line catches.
    auto *push = qobject_cast<KTrafficUserUpload *>(traffic()->trafficItems().last());
    QVERIFY(push);
    QVERIFY(model.execAction(ActionGoToLocation, {model.indexOfObject(push)}, nullptr));
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths.last().at(0).toString(), QStringLiteral("folders://?/5:Friends/2:Bob/share/Incoming"));
    // The item to select is the last part of the push's remote path, cut after the last backslash,
    // and not the local name song.mp3.
    QCOMPARE(
        paths.last().at(1).toString(),
        QString(QStringLiteral("selectitem:") + push->remotePath().mid(push->remotePath().lastIndexOf(u'\\') + 1)));
}

// The same prompt serves uploads: a push refused for its password asks for a new one when it is
// resumed, and the answer stores it and ends the abort.
void TestKTrafficItemModel::refusedPushAsksAgain()
{
    const QString local = mDir->filePath(QStringLiteral("song.mp3"));
    QFile song(local);
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();
    traffic()->uploadFiles({{local, QStringLiteral("\\\\bob\\share")}}, QString());
    auto *push = qobject_cast<KTrafficUserUpload *>(traffic()->trafficItems().last());
    QVERIFY(push);
    // Set before the model exists, so the refusal is part of the state that the model finds when
    // it is built.
    push->setState(KTrafficItem::Aborted, KTrafficItem::Protected | KTrafficItem::ByPeer);
    KTrafficItemModel model(traffic(), nullptr);
    QVERIFY(model.execAction(ActionResumeUpload, {model.indexOfObject(push)}, nullptr));
    QCOMPARE(mPrompts.size(), 1);
    // The prompt names the push by the temporary name it is offered under.
    QVERIFY(KTrafficUserUpload::isTemporaryName(mPrompts.first()->path));
    // The answer returns the very path the prompt was given, since a path that belongs to no
    // transfer would change nothing.
    emit mPrompts.first()->accepted(mPrompts.first()->path, QStringLiteral("open sesame"));
    QCOMPARE(push->password(), QStringLiteral("open sesame"));
    QVERIFY(!push->isAborted());
}

// The address of the receiving client decides the category. The loopback address means this
// computer and goes to row 3, the preview; another address goes to row 2, the uploads to the
// private area.
void TestKTrafficItemModel::httpUploadsByWhereTheyGo_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("category");
    QTest::newRow("this computer") << QStringLiteral("127.0.0.1") << 3;
    QTest::newRow("another computer") << QStringLiteral("192.0.2.7") << 2;
}

void TestKTrafficItemModel::httpUploadsByWhereTheyGo()
{
    QFETCH(QString, client);
    QFETCH(int, category);
    KTrafficItemModel model(traffic(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // No call to addTrafficItem() is needed: the upload has its row as soon as it has been
    // constructed with the traffic object.
    auto *upload = new KTrafficHttpUpload(QStringLiteral("film.avi"), client, 1000, traffic());
    QCOMPARE(model.indexOfObject(upload).parent(), model.index(category, 0));
    QCOMPARE(model.rowCount(model.index(category, 0)), 1);
    // Five minus the category gives the other of the two rows, 2 for 3 and 3 for 2, so this shows
    // that the upload was not counted in both.
    QCOMPARE(model.rowCount(model.index(5 - category, 0)), 0);
    traffic()->deleteTrafficItem(upload);
    QCOMPARE(model.rowCount(model.index(category, 0)), 0);
}

// Defines main() for the test program. The moc output is included below it because the class with
// Q_OBJECT lives in this source file and not in a header; the functions that follow are still
// ordinary members of that class.
QTEST_MAIN(TestKTrafficItemModel)
#include "tst_ktrafficitemmodel.moc"

void TestKTrafficItemModel::writeProblemNamesTheCause_data()
{
    // Error numbers with the same remedy share one text: a full disk and an exhausted quota both
    // mean no space, and missing rights and a read-only disk both mean a folder that is not
    // writable. Other numbers fall back to the system's own description.
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full disk") << ENOSPC << QStringLiteral("No space left on the disk of /dl");
    QTest::newRow("quota") << EDQUOT << QStringLiteral("No space left on the disk of /dl");
    QTest::newRow("no right") << EACCES << QStringLiteral("The folder /dl is not writable");
    QTest::newRow("not permitted") << EPERM << QStringLiteral("The folder /dl is not writable");
    QTest::newRow("read-only disk") << EROFS << QStringLiteral("The folder /dl is not writable");
    // The expected text is taken from strerror() at run time, so the row holds whatever wording
    // the system uses for this error.
    QTest::newRow("other") << EIO
                           << QStringLiteral("Cannot write in /dl: ") + QString::fromLocal8Bit(std::strerror(EIO));
}

void TestKTrafficItemModel::writeProblemNamesTheCause()
{
    QFETCH(int, errorNumber);
    QFETCH(QString, expected);
    // Called on the class with just a number and a folder, so each cause can be tested without
    // provoking it on a real disk.
    QCOMPARE(KTrafficDownloadFile::writeProblemText(errorNumber, QStringLiteral("/dl")), expected);
}

void TestKTrafficItemModel::writeFailureSaysWhyAndWhere()
{
    // A download whose folder cannot take the file: the row's details (its state text)
    // name the cause and the folder, the short state stays as it was.
    const QString blocker = mDir->filePath(QStringLiteral("blocker"));
    QFile plain(blocker);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString local = blocker + QStringLiteral("/a.bin");
    auto *file = KTrafficDownloadFile::create(local, QStringLiteral("\\\\bob\\share\\a.bin"), bob(), 10,
                                              QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC), QString(), traffic());
    addSource(file, file->filePath());
    KTrafficItemModel model(traffic(), nullptr);
    // Has to come before the write that logs the warning. It keeps the expected message out of the
    // output and also fails the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("download write failed")));
    file->writeData(0, QByteArray(10, 'x'));
    QVERIFY(file->isAborted());
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(file->error(), qint32(KTrafficItem::WriteError));
    const QModelIndex row = model.indexOfObject(file);
    QVERIFY(row.isValid());
    const QString details = row.data(StateTextRole).toString();
    // The row's details are the short state text, a colon and the cause. Comparing against
    // stateText() shows that the short text itself did not take in the cause.
    QVERIFY2(details.startsWith(file->stateText() + QStringLiteral(": ")), qPrintable(details));
    QVERIFY2(details.contains(QDir::toNativeSeparators(blocker)), qPrintable(details));
    // The source carries the same cause as its file, so the reason can be read from either of
    // them.
    QCOMPARE(file->sources().first()->problemText(), file->problemText());
    // The name column stays free of the folder path; the cause belongs to the details only.
    QVERIFY(!row.siblingAtColumn(0).data().toString().contains(QDir::toNativeSeparators(blocker)));

    // A folder without the right to write: only a normal user is refused (root may write).
    if (::geteuid() == 0)
        return;
    const QString locked = mDir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    // The owner may read and enter the folder but not create anything in it, so the write fails
    // for lack of rights, which leads to another text than the blocked path above.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    auto *second =
        KTrafficDownloadFile::create(locked + QStringLiteral("/b.bin"), QStringLiteral("\\\\bob\\share\\b.bin"), bob(),
                                     10, QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC), QString(), traffic());
    addSource(second, second->filePath());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("download write failed")));
    second->writeData(0, QByteArray(10, 'x'));
    QCOMPARE(second->problemText(),
             QStringLiteral("The folder %1 is not writable").arg(QDir::toNativeSeparators(locked)));
    // Gives the owner the right to write back, so the folder is an ordinary one again when
    // cleanup() removes the temporary directory.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
