#include "core/ui/kmain.h"
#include "listenport.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/commands/kcmdputavatar.h"
#include "network/knetwork.h"
#include "network/ui/wclosenetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "serverlauncher.h"
#include "testimages.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "widgets/wavatar.h"
#include "widgets/werror.h"
#include "spin.h"

#include <QtTest>

using Code = EServerCommandError;

namespace {

QString cacheFile(const QString &kind, qint32 id)
{
    return KCmdGetAvatar::cacheFolder() + QStringLiteral("/%1_%2.xml").arg(kind).arg(id);
}

} // namespace

// The avatar commands as the windows start them, against the real stand-in server,
// signed in as alice.
class tst_KCmdAvatarWindows : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;

    static KNetwork *network() { return KMain::instance()->network(); }

private slots:
    void initTestCase()
    {
        QVERIFY(mServer.addUser(QStringLiteral("alice"), QStringLiteral("alice-pass1"),
                                QStringLiteral("alice@example.org")));
        QVERIFY(mServer.start());
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Port"), freeListenPort());
        KNetworkUPnP::setEnabledSetting(false);
        network()->setPort(KNetwork::portSetting());
        network()->open(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
    }

    void cleanupTestCase()
    {
        if (!network()->isClosed()) {
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
    }

    // My avatar widget uploads a dropped picture: my version rises and the new picture
    // arrives; a refused upload shows the error and puts the old picture back.
    void uploadThroughTheAvatarWidget()
    {
        KUserMe *me = network()->me();
        QVERIFY(me);
        WAvatar avatar(KNetwork::userPath(QStringLiteral("profile"), me, nullptr));
        QCOMPARE(avatar.object(), static_cast<KObject *>(me));
        QVERIFY(!avatar.isReadOnly());
        QCOMPARE(avatar.toolTip(), QStringLiteral("Drop a picture"));
        const QByteArray before = avatar.movieData();
        QCOMPARE(before, KUser::defaultAvatar(me->gender()));

        const QByteArray picture = TestImages::png(Qt::darkCyan, 48);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(picture);
        file.close();
        const qint32 version = me->avatarVersion();
        emit avatar.fileDropped(file.fileName());
        QVERIFY(!avatar.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(avatar.isEnabled(), 20000);
        QCOMPARE(avatar.putAvatarCommand()->status(), Code::OK);
        QCOMPARE(me->avatarVersion(), version + 1);
        QTRY_COMPARE_WITH_TIMEOUT(avatar.movieData(), picture, 20000);
        QVERIFY(avatar.findChildren<WError *>().isEmpty());

        // The stand-in refuses a picture wider than it takes; the client sends it as it is.
        QTemporaryFile wide;
        QVERIFY(wide.open());
        QImage tooWide(4100, 100, QImage::Format_RGB32);
        tooWide.fill(Qt::gray);
        wide.write(TestImages::encode(tooWide, "PNG"));
        wide.close();
        avatar.putNewAvatar(wide.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(avatar.isEnabled(), 20000);
        QVERIFY(avatar.putAvatarCommand()->status() != Code::OK);
        QCOMPARE(me->avatarVersion(), version + 1);
        const QList<WError *> errors = avatar.findChildren<WError *>();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first()->text(), QStringLiteral("Cannot update the avatar"));
        QCOMPARE(avatar.movieData(), picture);
    }

    // Signing out through the close dialog fetches my avatar by name before the network
    // closes: the cache file is there, and the server heard the two in that order.
    void closeDialogFetchesMineFirst()
    {
        QDir(KCmdGetAvatar::cacheFolder()).removeRecursively();
        const QByteArray logBefore = mServer.log();
        QPointer<WCloseNetwork> dialog = new WCloseNetwork;
        QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        QVERIFY(QFile::exists(cacheFile(QStringLiteral("USER"), 1)));
        const QByteArray log = mServer.log().mid(logBefore.size());
        QVERIFY(log.indexOf("cmd_getavatar") >= 0);
        QVERIFY(log.indexOf("cmd_getavatar") < log.indexOf("cmd_closenetwork"));
        delete dialog;
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_KCmdAvatarWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kcmdavatarwindows.moc"
