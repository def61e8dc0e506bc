#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "clientlauncher.h"
#include "serverlauncher.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "testkeychain.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Alice signed in in this process, Bob a whole client as a process who shares two folders
// of a temporary tree, one of them protected: Alice's copy of Bob's shares fills when the
// two connect, the protected folder asks for its password, and a search finds Bob's files.
class tst_TessaLoomShares : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    QTemporaryDir mShared;
    qint64 mBobId = 0;
    ClientProcess *mBob = nullptr;

    static KNetwork *network() { return KMain::instance()->network(); }
    QByteArray logs() { return mClients.logs(); }
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(network()->users()->userById(int(mBobId))); }

    // Bob's definitions where his client reads them at sign-in: his data folder, his id.
    bool defineBobsFolders(ClientProcess &client)
    {
        const QString definitions =
            client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(mBobId);
        const auto define = [&](const QString &name, const QString &more) {
            QDir().mkpath(mShared.path() + u'/' + name);
            QFile file(definitions + u'/' + name + QStringLiteral(".xml"));
            const QByteArray text = QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>"
                                                   "<forallgroups>1</forallgroups>%3</sharedfolder>")
                                        .arg(name, QString(mShared.path() + u'/' + name).toHtmlEscaped(), more)
                                        .toUtf8();
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        const auto write = [&](const QString &path) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("music") == 5;
        };
        return QDir().mkpath(definitions) && define(QStringLiteral("Open"), QString())
            && define(QStringLiteral("Locked"), QStringLiteral("<password>secret</password>"))
            && write(mShared.path() + QStringLiteral("/Open/a.mp3"))
            && write(mShared.path() + QStringLiteral("/Open/Live/b.mp3"))
            && write(mShared.path() + QStringLiteral("/Locked/c.mp3"));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("TL_KEYRING_MISSING"))
            QFAIL(qPrintable(QStringLiteral("no keyring for the saved passwords: ")
                             + qEnvironmentVariable("TL_KEYRING_MISSING")));
        QVERIFY(mShared.isValid());
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        mBobId = mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
        QVERIFY(mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        QString why;
        QVERIFY2(saveSecretInKeychain(QStringLiteral("bob"), QStringLiteral("bob-pass2"), this, &why), qPrintable(why));
        mBob = mClients.start(QStringLiteral("bob"), {QStringLiteral("-system:startup")},
                              [this](ClientProcess &client) { return defineBobsFolders(client); });
        QVERIFY(mBob);

        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Website"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Port"), ClientLauncher::freePort());
        QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
        KNetworkUPnP::setEnabledSetting(false);
        network()->setPort(KNetwork::portSetting());

        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        network()->open(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        QVERIFY(bob());
    }

    void cleanupTestCase()
    {
        if (!network()->isClosed()) {
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
        mClients.killAll();
    }

    void contactsRootFillsOnConnection()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(bob()->isConnected(), logs().constData(), 130000);
        KUserShare *root = bob()->share();
        QTRY_COMPARE_WITH_TIMEOUT(root->childCount(), 2, 20000);
        QVERIFY(root->childByName(QStringLiteral("Open")));
        QVERIFY(root->childByName(QStringLiteral("Locked")));
        // Bob's scan reached his folders whole: Open counts a.mp3 and Live/b.mp3.
        QCOMPARE(root->childByName(QStringLiteral("Open"))->fileCount(), 2);
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Open"), QString(), 0);
        KSharedItem *open = root->childByName(QStringLiteral("Open"));
        QTRY_COMPARE_WITH_TIMEOUT(open->childCount(), 2, 20000);
        QVERIFY(open->childByName(QStringLiteral("a.mp3")));
        QVERIFY(open->childByName(QStringLiteral("Live")));
    }

    void protectedFolderAsksForItsPassword()
    {
        KSharedItem *locked = bob()->share()->childByName(QStringLiteral("Locked"));
        QVERIFY(locked);
        QSignalSpy asked(locked, &KSharedItem::childrenProtected);
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Locked"), QString(), 41);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 20000);
        QCOMPARE(asked.at(0).at(0).toInt(), 41);
        QCOMPARE(locked->childCount(), 0);
        QVERIFY2(mBob->waitForLog("asked for a protected folder without the right password", 20000),
                 logs().constData());
        KUserShare::sendListRequest(QStringLiteral("\\\\bob\\Locked"), QStringLiteral("secret"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(locked->childCount(), 1, 20000);
        QVERIFY(locked->childByName(QStringLiteral("c.mp3")));
    }

    // A search of Bob's folders: his client walks the folders Alice may see without a
    // password and answers each hit with its chain, then the end, which ends the search.
    void searchOfBobsFolders()
    {
        KSearch *search =
            network()->search()->newSearch(QStringLiteral("MP3"), QStringLiteral("folders://?/?/%1:bob").arg(mBobId));
        QCOMPARE(search->users(), QList<KUserAccepted *>{bob()});
        QTRY_VERIFY2_WITH_TIMEOUT(search->isFinished(), logs().constData(), 20000);
        QStringList paths;
        for (KSharedItem *item : search->items())
            paths << item->filePath();
        paths.sort();
        QCOMPARE(paths,
                 (QStringList{QStringLiteral("\\\\bob\\Open\\Live\\b.mp3"), QStringLiteral("\\\\bob\\Open\\a.mp3")}));
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomShares test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomshares.moc"
