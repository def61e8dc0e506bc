#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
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

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    QTemporaryDir mShared;
    qint64 mBobId = 0;
    ClientProcess *mBob = nullptr;
    std::unique_ptr<WFolders> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(network()->users()->userById(int(mBobId))); }
    QString bobsFolders() const { return QStringLiteral("folders://?/?/%1:bob").arg(mBobId); }

    QStringList shownNames() const
    {
        QStringList names;
        QAbstractItemModel *rows = mPage->view()->view() ? mPage->view()->view()->model() : nullptr;
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            names << rows->index(row, 0).data(TextRole).toString();
        names.sort();
        return names;
    }

    // Bob's definition where his client reads it at sign-in: his data folder, his id.
    bool defineBobsFolder(ClientProcess &client)
    {
        const QString definitions =
            client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(mBobId);
        const QString source = mShared.path() + QStringLiteral("/Holidays");
        QFile definition(definitions + QStringLiteral("/Holidays.xml"));
        const QByteArray text =
            QStringLiteral("<sharedfolder><name>Holidays</name><source>%1</source><access>3</access>"
                           "<forallgroups>1</forallgroups></sharedfolder>")
                .arg(source.toHtmlEscaped())
                .toUtf8();
        QFile file(source + QStringLiteral("/crete holiday.jpg"));
        return QDir().mkpath(definitions) && QDir().mkpath(source) && definition.open(QIODevice::WriteOnly)
            && definition.write(text) == text.size() && file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mShared.isValid());
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        mBobId = mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
        QVERIFY(mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        QString why;
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why,
                                        [this](ClientProcess &client) { return defineBobsFolder(client); });
        QVERIFY2(mBob, qPrintable(why));

        SignedInHere::useServer(mServer);

        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
        QVERIFY(bob());
        mPage = std::make_unique<WFolders>();
        // As the object page does: the page's requests come back to it.
        connect(
            mPage.get(), &WPageTab::pathRequested, mPage.get(),
            [this](const QString &path, const QVariant &argument) { mPage->setPath(path, argument); },
            Qt::QueuedConnection);
        mPage->resize(640, 400);
        mPage->show();
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(SignedInHere::close());
        mClients.killAll();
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
