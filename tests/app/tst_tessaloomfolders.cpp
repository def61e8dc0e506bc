#include "appnetwork.h"
#include "bobshares.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "folderspage.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/ksearchitemmodel.h"
#include "shares/kshareditemmodel.h"
#include "shares/ui/wfolders.h"
#include "testkeychain.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "widgets/wlineedit.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Alice signed in in this process with the folders page, Bob a whole client as a process
// who shares one folder: Alice's page shows Bob's folder once the two connect, opens it,
// and finds his file with the page's search field.
class tst_TessaLoomFolders : public QObject
{
    Q_OBJECT

    BobShares mPeople;
    std::unique_ptr<WFolders> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mPeople.logs(); }
    KUserAccepted *bob() const { return mPeople.bob(); }
    QString bobsFolders() const { return mPeople.bobsFolders(); }

    QStringList shownNames() const { return FoldersPage::shownNames(*mPage); }

    // Bob's shared folder and the file in it.
    bool defineBobsFolder(ClientProcess &client)
    {
        return mPeople.defineFolder(client, QStringLiteral("Holidays"))
            && mPeople.writeShared(QStringLiteral("Holidays/crete holiday.jpg"), "jpeg");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        const QString why = mPeople.start([this](ClientProcess &client) { return defineBobsFolder(client); });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        mPage = FoldersPage::open(QSize(640, 400));
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(mPeople.stop());
    }

    void pageShowsTheContactsFolder()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(bob()->isConnected(), logs().constData(), TestWait::ceiling());
        mPage->setPath(bobsFolders());
        QVERIFY(qobject_cast<KSharedItemModel *>(mPage->view()->model()));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{QStringLiteral("Holidays")}, TestWait::ceiling());

        // Opened, it lists Bob's file as his client scanned it.
        mPage->setPath(bobsFolders() + QStringLiteral("/Holidays"));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{QStringLiteral("crete holiday.jpg")}, TestWait::ceiling());
    }

    void searchFieldFindsTheContactsFile()
    {
        mPage->setPath(bobsFolders());
        mPage->searchField()->setText(QStringLiteral("holiday"));
        QMetaObject::invokeMethod(mPage->searchField(), "returnPressed");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<KSearchItemModel *>(mPage->view()->model()), TestWait::ceiling());
        auto *results = qobject_cast<KSearchItemModel *>(mPage->view()->model());
        QVERIFY(results->search());
        QTRY_VERIFY2_WITH_TIMEOUT(results->search()->isFinished(), logs().constData(), TestWait::ceiling());
        QCOMPARE(results->data(QModelIndex(), SummaryRole).toString(), QStringLiteral("The search is completed"));
        // The folder's own name holds the word too: the file is what must be there.
        QVERIFY2(shownNames().contains(QStringLiteral("crete holiday.jpg")), qPrintable(shownNames().join(u',')));
        QCOMPARE(mPage->searchField()->text(), QStringLiteral("holiday"));
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomfolders.moc"
