#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "spin.h"
#include "testmainservices.h"
#include "twopeers.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>

// A contact's folder of many small files between two transfer managers in two processes,
// with real connections, frames and cipher: this test starts itself twice more, once as
// Alice who shares the folder, once as Bob who downloads it (and again after a kill).
namespace {

const char *const kRole = "TL_FOLDERDOWNLOAD_ROLE";

// Alice: shares the folder and serves Bob's connections until she is killed.
int serve(const QString &root)
{
    TestMainServices app;
    QTemporaryDir data;
    app.dataDir = data.path();
    auto network = TwoPeers::signInAlice();
    app.net = network.get();
    if (!TwoPeers::shareFolder(network.get(), QStringLiteral("Many"), root, TestWait::ceiling()))
        return 3;
    const auto handOver = TwoPeers::listenAndTell(network.get());
    if (!handOver)
        return 4;
    return QCoreApplication::exec();
}

// Bob: the downloads his records left come back; without any, the folder is asked for
// and every file of its listing becomes a download, as "Start download" makes them.
// Prints "done N" as files complete and ends once the folder download has completed;
// killed (signal 9) by himself once killAt files have, right after the next events.
int receive(quint16 port, const QString &target, const QString &data, int killAt)
{
    KTestSecretStore secrets;
    TestMainServices app;
    app.dataDir = data;
    QSettings().setValue(QStringLiteral("2/Traffic/TrafficDownloadPath"), target);
    auto network = TwoPeers::signInBob(port);
    app.net = network.get();
    KNetworkTraffic *traffic = network->traffic();
    int done = 0;
    const TwoPeers::CompletedFiles completed(traffic, [&done, killAt](int n) {
        done = n;
        std::printf("done %d\n", n);
        std::fflush(stdout);
        if (n == killAt)
            QTimer::singleShot(0, [] { std::raise(SIGKILL); });
    });
    traffic->restoreTransfers();
    const QString remote = QStringLiteral("\\\\Alice\\Many");
    KTrafficDownloadDirectory *folder = traffic->findDownloadDirectory(remote);
    const bool restored = folder;
    std::printf("restored %d\n", restored ? folder->fileCount() : 0);
    std::fflush(stdout);
    // Nothing left to fetch.
    if (!restored && QFileInfo::exists(target + QStringLiteral("/Many")))
        return 0;

    if (!TwoPeers::connectToAlice(network.get(), TestWait::ceiling()))
        return 5;
    if (!restored) {
        if (!TwoPeers::browse(remote, TestWait::ceiling()))
            return 6;
        folder = traffic->downloadDirectory(remote);
        if (!folder)
            return 7;
        bool listed = false;
        QObject::connect(folder, &KTrafficDownloadDirectory::directoryReceived, traffic,
                         [&](auto *) { listed = true; });
        if (!TestWait::spin([&] { return listed; }, TestWait::ceiling()))
            return 8;
        // Every file of the listing, each under its place in the local folder.
        std::function<void(KSharedItem *, const QString &)> collect = [&](KSharedItem *container,
                                                                          const QString &local) {
            for (KSharedItem *child : container->children()) {
                const QString path = local + u'/' + child->name();
                if (child->isFolderOrDirectory())
                    collect(child, path);
                else
                    folder->addFile(path, child->filePath(), child->size(),
                                    static_cast<KSharedFile *>(child)->lastModified());
            }
        };
        collect(KSharedItem::findByPath(remote), QDir::fromNativeSeparators(folder->localPath()));
        std::printf("created %d\n", folder->fileCount());
        std::fflush(stdout);
    }
    const QPointer<KTrafficDownloadDirectory> alive(folder);
    // Each wait is for the next file: only a download that stops moving ends it.
    int seen = -1;
    while (alive && !alive->isCompleted()) {
        if (seen == done
            && !TestWait::spin([&] { return done != seen || !alive || alive->isCompleted(); }, TestWait::ceiling()))
            return 9;
        seen = done;
        TestWait::spin([&] { return done != seen || !alive || alive->isCompleted(); }, 100);
    }
    return alive && alive->isCompleted() ? 0 : 10;
}

int peer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TessaLoomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("folderdownload"));
    const QStringList role = qEnvironmentVariable(kRole).split(u'\n');
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, role.value(1));
    if (role.value(0) == QLatin1String("serve"))
        return serve(role.value(2));
    if (role.value(0) == QLatin1String("receive"))
        return receive(quint16(role.value(2).toUInt()), role.value(3), role.value(4), role.value(5).toInt());
    return 2;
}

// The files of a tree, by path below it, and their bytes.
QMap<QString, QByteArray> treeOf(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path.mid(root.size()), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

} // namespace

class TestFolderDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    QProcess mAlice;
    quint16 mPort = 0;
    QMap<QString, QByteArray> mTree;

    QString source() const { return mDir.filePath(QStringLiteral("Many")); }

    // A process of this test in a role; settings in home.
    void startPeer(QProcess &process, const QStringList &role)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kRole), role.join(u'\n'));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The name picks this test out of a bundle of tests; alone, the role runs first.
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tst_folderdownload")});
    }
    // Bob downloading into a folder of his own (target, data and settings under home).
    void startBob(QProcess &bob, const QString &home, int killAt = 0)
    {
        QDir().mkpath(home + QStringLiteral("/settings"));
        QDir().mkpath(home + QStringLiteral("/data"));
        startPeer(bob,
                  {QStringLiteral("receive"), home + QStringLiteral("/settings"), QString::number(mPort),
                   home + QStringLiteral("/dl"), home + QStringLiteral("/data"), QString::number(killAt)});
    }
    // The next "done N" line's N from Bob, -1 when he ended first or nothing came.
    static int nextDone(QProcess &bob)
    {
        while (true) {
            while (bob.canReadLine()) {
                const QByteArray line = bob.readLine().trimmed();
                if (line.startsWith("done "))
                    return line.mid(5).toInt();
            }
            if (bob.state() == QProcess::NotRunning || !bob.waitForReadyRead(TestWait::ceiling()))
                return -1;
        }
    }
    // Once he ended (a process already over is not waited for again).
    static bool over(QProcess &bob)
    {
        return bob.state() == QProcess::NotRunning || bob.waitForFinished(TestWait::ceiling());
    }
    static bool ended(QProcess &bob)
    {
        return over(bob) && bob.exitStatus() == QProcess::NormalExit && bob.exitCode() == 0;
    }
    // Whole and byte-exact, nothing partial left beside the files: the first difference.
    QString differences(const QString &home) const
    {
        const QMap<QString, QByteArray> got = treeOf(home + QStringLiteral("/dl/Many"));
        for (auto it = mTree.cbegin(); it != mTree.cend(); ++it) {
            if (!got.contains(it.key()))
                return QStringLiteral("missing ") + it.key();
            if (got.value(it.key()) != it.value())
                return QStringLiteral("differs ") + it.key();
        }
        for (auto it = got.cbegin(); it != got.cend(); ++it) {
            if (!mTree.contains(it.key()))
                return QStringLiteral("more ") + it.key();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        // A few thousand files in a hundred folders: most of 100 bytes, one empty, one
        // of several blocks, names repeated from folder to folder.
        constexpr int files = 3000;
        constexpr int folders = 100;
        for (int n = 0; n < files; ++n) {
            const QString path = QStringLiteral("/dir%1/file%2.txt")
                                     .arg(n % folders, 3, 10, QLatin1Char('0'))
                                     .arg(n / folders, 3, 10, QLatin1Char('0'));
            QByteArray bytes = QByteArray::number(n).rightJustified(100, '.');
            if (n == 7)
                bytes.clear();
            if (n == 8)
                bytes = QByteArray(70000, char('a' + n % 26)) + bytes;
            QVERIFY(QDir().mkpath(QFileInfo(source() + path).absolutePath()));
            QFile file(source() + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
            mTree.insert(path, bytes);
        }
        QDir().mkpath(mDir.filePath(QStringLiteral("alice")));
        startPeer(mAlice, {QStringLiteral("serve"), mDir.filePath(QStringLiteral("alice")), source()});
        mPort = TwoPeers::readPort(mAlice, TestWait::ceiling());
        QVERIFY(mPort != 0);
    }

    void cleanupTestCase()
    {
        mAlice.kill();
        mAlice.waitForFinished();
    }

    void wholeFolderArrives()
    {
        const QString home = mDir.filePath(QStringLiteral("bob1"));
        QProcess bob;
        startBob(bob, home);
        int done = 0;
        for (int n; (n = nextDone(bob)) > 0;)
            done = n;
        QVERIFY2(ended(bob), qPrintable(QStringLiteral("exit %1, %2 done").arg(bob.exitCode()).arg(done)));
        QCOMPARE(done, mTree.size());
        QCOMPARE(differences(home), QString());
    }

    // Bob is killed in the middle; started again, his records bring the rest, every file
    // whole and none twice.
    void killedReceiverResumes()
    {
        const QString home = mDir.filePath(QStringLiteral("bob2"));
        QProcess bob;
        const int third = int(mTree.size() / 3);
        startBob(bob, home, third);
        int done = 0;
        for (int n; (n = nextDone(bob)) > 0;)
            done = n;
        QVERIFY(over(bob));
        QCOMPARE(bob.exitStatus(), QProcess::CrashExit);
        QCOMPARE(done, third);
        QVERIFY(!differences(home).isEmpty());

        QProcess again;
        startBob(again, home);
        QVERIFY(again.waitForReadyRead(TestWait::ceiling()));
        while (!again.canReadLine() && again.waitForReadyRead(TestWait::ceiling())) { }
        const QByteArray restored = again.readLine().trimmed();
        QVERIFY2(restored.startsWith("restored "), restored.constData());
        const int left = restored.mid(9).toInt();
        QVERIFY2(left > 0 && left < mTree.size(), restored.constData());
        int n = 0;
        for (int m; (m = nextDone(again)) > 0;)
            n = m;
        QVERIFY2(ended(again), qPrintable(QStringLiteral("exit %1").arg(again.exitCode())));
        QCOMPARE(n, left);
        QCOMPARE(differences(home), QString());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kRole))
        return peer(argc, argv);
    QCoreApplication app(argc, argv);
    TestFolderDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderdownload.moc"
