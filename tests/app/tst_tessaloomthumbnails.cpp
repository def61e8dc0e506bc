/*
 * Starts a contact's client that shares pictures, opens the shared folder on a page in this
 * process and checks what arrives over the peer connection. defineBobsFolder() is handed to
 * BobShares and writes the files; initTestCase() then opens the page that both tests work on. The
 * tests poll row() and hasPicture(), which read the model behind the page's view. Their order
 * matters: the first one leads the page into the folder, and the details test selects a row in
 * what it left there.
 */
#include "appnetwork.h"
#include "bobshares.h"
#include "clientlauncher.h"
#include "core/kitemroles.h"
#include "core/ui/kmain.h"
#include "folderspage.h"
#include "mainwindow/ui/witemdetails.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "shares/kshareditemmodel.h"
#include "shares/ui/wfolders.h"
#include "signedinhere.h"
#include "spin.h"
#include "testimages.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

// Bob, a whole client as a process, shares pictures; Alice, signed in in this process,
// opens his folder in large icons: the pictures come from Bob's client over the peer
// connection, and her details pane gives the picture's size.
class tst_TessaLoomThumbnails : public QObject
{
    Q_OBJECT

    BobShares mPeople;
    std::unique_ptr<WFolders> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mPeople.logs(); }
    KUserAccepted *bob() const { return mPeople.bob(); }
    QString bobsFolders() const { return mPeople.bobsFolders(); }
    QAbstractItemView *rows() const { return mPage->view()->view(); }

    // Looks the name up in the first column of the top-level rows. An invalid index comes back for
    // an unknown name and also while the view or its model is not there, so a test can poll it
    // during loading.
    QModelIndex row(const QString &name) const
    {
        QAbstractItemModel *model = rows() ? rows()->model() : nullptr;
        for (int i = 0; model && i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            if (index.data(TextRole).toString() == name)
                return index;
        }
        return QModelIndex();
    }

    // False for a row that is missing as well as for one without a picture, so a negative check
    // means something only once the rows are known to be there.
    bool hasPicture(const QString &name) const
    {
        const QModelIndex index = row(name);
        return index.isValid() && !index.data(PictureRole).value<QPixmap>().isNull();
    }

    // Bob's shared folder and the pictures in it.
    bool defineBobsFolder(ClientProcess &client)
    {
        // The details test expects this size as the text "2000 x 1000"; change both together.
        QImage wide(2000, 1000, QImage::Format_RGB32);
        wide.fill(QColor(40, 120, 200));
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(QColor(200, 80, 40));
        // The chain stops at the first step that fails. Album holds a single picture, folder.jpg,
        // and the folder's own row is later expected to show one.
        return mPeople.defineFolder(client, QStringLiteral("Pictures"))
            && mPeople.writeShared(QStringLiteral("Pictures/wide.jpg"), TestImages::encode(wide, "JPEG"))
            && mPeople.writeShared(QStringLiteral("Pictures/Album/folder.jpg"), TestImages::encode(cover, "JPEG"))
            && mPeople.writeShared(QStringLiteral("Pictures/notes.txt"), "not a picture");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        const QString why = mPeople.start([this](ClientProcess &client) { return defineBobsFolder(client); });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        mPage = FoldersPage::open(QSize(720, 480));
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(mPeople.stop());
    }

    void largeIconsShowTheContactsPictures()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(bob()->isConnected(), logs().constData(), TestWait::ceiling());
        mPage->setPath(bobsFolders() + QStringLiteral("/Pictures"));
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("wide.jpg")).isValid(), TestWait::ceiling());
        // The entry is found by its number, 4, and not by its text, which could be translated.
        for (QAction *entry : mPage->view()->displayMenu()->actions()) {
            if (entry->isCheckable() && entry->data().toInt() == 4)
                entry->trigger();
        }
        QCOMPARE(mPage->view()->viewMode(), 4);
        // Painting the rows asks for the pictures; Bob's client makes and sends them.
        QTRY_VERIFY2_WITH_TIMEOUT(hasPicture(QStringLiteral("wide.jpg")), logs().constData(), TestWait::ceiling());
        QTRY_VERIFY2_WITH_TIMEOUT(hasPicture(QStringLiteral("Album")), logs().constData(), TestWait::ceiling());
        // Checked last: with two pictures already in, the text file's row has had its chance to
        // get one.
        QVERIFY(!hasPicture(QStringLiteral("notes.txt")));
    }

    void detailsPaneGivesThePictureSize()
    {
        const QModelIndex wide = row(QStringLiteral("wide.jpg"));
        QVERIFY(wide.isValid());
        rows()->selectionModel()->select(wide, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        WItemDetails *details = mPage->view()->details();
        QVERIFY(details);
        details->updateDetailsFromView();
        QTRY_VERIFY_WITH_TIMEOUT(details->infoPage()->text().contains(QStringLiteral("2000 x 1000")),
                                 TestWait::ceiling());
        QVERIFY(!details->thumbnail()->movieData().isEmpty());
    }
};

// The page is a widget and needs an application object, so KMain is made before the test and
// outlives it.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomThumbnails test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomthumbnails.moc"
