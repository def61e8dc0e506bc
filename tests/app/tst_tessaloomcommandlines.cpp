#include "appnetwork.h"
#include "bobshares.h"
#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "core/ui/kmain.h"
#include "network/commands/kservercommand.h"
#include "core/ui/ksystemtray.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "media/kmediaserver.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "spin.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "users/kuseraccepted.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuserwelcome.h"
#include "widgets/werror.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// Every route by which the client starts another program (the desktop's handler for a
// browser or a file manager, a media player), driven as the user drives it, with those
// programs replaced by recording ones first on the PATH: a real process each, which writes
// its command line where the test reads it, as every user of this computer reads it in
// /proc. No command line holds a code, a token, the private path or the session id.
class tst_TessaLoomCommandLines : public QObject
{
    Q_OBJECT

    BobShares mPeople;
    QTemporaryDir mBin;
    QTemporaryDir mWork;
    QByteArray mOldPath;
    QMap<QString, std::function<void()>> mRoutes;
    // The main window as the program makes it, where the test process has none of its own.
    std::unique_ptr<WNetworkWindow> mOwnWindow;

    static KNetwork *network() { return AppNetwork::network(); }
    WNetworkWindow *window() const { return network()->mainWindow() ? network()->mainWindow() : mOwnWindow.get(); }
    QByteArray logs() { return mPeople.logs(); }
    KMediaServer *media() const
    {
        KNetworkServer *server = network() ? network()->server() : nullptr;
        return server ? dynamic_cast<KMediaServer *>(server->mediaServer()) : nullptr;
    }
    QString recordFile() const { return mBin.filePath(QStringLiteral("started.txt")); }
    QStringList started() const
    {
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // A program that writes its own name and arguments, one line per start.
    bool install(const QString &name) const
    {
        QFile script(mBin.filePath(name));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write("#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" >> '" + QFile::encodeName(recordFile())
                     + "'\n");
        script.close();
        return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Finds an entry of a menu by its text.
    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mBin.isValid() && mWork.isValid());
        for (const QString &name : {QStringLiteral("xdg-open"), QStringLiteral("mpv"), QStringLiteral("vlc")})
            QVERIFY(install(name));
        // The recording programs come first; no browser named by the environment.
        mOldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(mBin.path()) + ':' + mOldPath);
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        const QString why = mPeople.start([this](ClientProcess &client) {
            return mPeople.defineFolder(client, QStringLiteral("Holidays"))
                && mPeople.writeShared(QStringLiteral("Holidays/crete.jpg"), "jpeg");
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(media());
        if (!network()->mainWindow())
            mOwnWindow = std::make_unique<WNetworkWindow>(network(), nullptr);
        QVERIFY(window());

        // The routes, as the user takes them.
        mRoutes.insert(QStringLiteral("tools"), [this] {
            entry(window()->toolsMenu(), QStringLiteral("Private area in the browser"))->trigger();
        });
        mRoutes.insert(QStringLiteral("tray"), [] {
            KSystemTray tray(network());
            QAction *action = entry(tray.menu(), QStringLiteral("Private area in the browser"));
            action->setEnabled(true);
            action->trigger();
        });
        mRoutes.insert(QStringLiteral("contact"), [this] { window()->contactUs(); });
        mRoutes.insert(QStringLiteral("welcome"), [] {
            WInviteUser wizard(nullptr, QString(), QString(), nullptr);
            auto *welcome = wizard.findChild<WInviteUserWelcome *>();
            welcome->friendsButton()->setChecked(true);
            welcome->validatePage();
        });
        mRoutes.insert(QStringLiteral("share contact"),
                       [this] { mPeople.bob()->execAction(ActionShareOnFacebook, nullptr); });
        mRoutes.insert(QStringLiteral("server error help"), [] {
            WError *error = WError::showCommandError(qint32(EServerCommandError::UNREACHABLE));
            error->callHelp();
            error->deleteLater();
        });
        mRoutes.insert(QStringLiteral("play download"), [this] {
            network()->settings()->setValue(QStringLiteral("Traffic/TrafficMediaPlayer"), QStringLiteral("mpv"));
            const QString local = mWork.filePath(QStringLiteral("Downloads/song.mp3"));
            QDir().mkpath(QFileInfo(local).path());
            auto *download =
                KTrafficDownloadFile::create(local, QStringLiteral("\\\\bob\\Holidays\\song.mp3"), nullptr, 4000,
                                             QDateTime::currentDateTimeUtc(), QString(), network()->traffic());
            download->writeData(0, QByteArray(2000, 'a'));
            media()->playTraffic(download);
        });
        mRoutes.insert(QStringLiteral("open folder"), [] { KActionList::aOpenDownloadsFolder->trigger(); });
    }

    void cleanupTestCase()
    {
        qputenv("PATH", mOldPath);
        mOwnWindow.reset();
        QVERIFY(mPeople.stop());
    }

    void noSecretOnACommandLine_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("program"); // what starts
        QTest::addColumn<bool>("local");      // the browser is handed a plain local address
        QTest::newRow("Tools › Private area in the browser") << "tools"
                                                             << "xdg-open" << true;
        QTest::newRow("the tray's Private area in the browser") << "tray"
                                                                << "xdg-open" << true;
        QTest::newRow("Contact us") << "contact"
                                    << "xdg-open" << true;
        QTest::newRow("the invitation's welcome page") << "welcome"
                                                       << "xdg-open" << true;
        QTest::newRow("a contact's share link") << "share contact"
                                                << "xdg-open" << true;
        QTest::newRow("help on a server error") << "server error help"
                                                << "xdg-open" << true;
        QTest::newRow("Play download") << "play download"
                                       << "mpv" << false;
        QTest::newRow("the Downloads shortcut") << "open folder"
                                                << "xdg-open" << false;
    }

    void noSecretOnACommandLine()
    {
        QFETCH(QString, route);
        QFETCH(QString, program);
        QFETCH(bool, local);
        QVERIFY(network()->isOpened());
        const int before = int(started().size());
        mRoutes.value(route)();
        QVERIFY2(TestWait::spin([&] { return started().size() > before; }, TestWait::ceiling()),
                 "no program was started");
        const QString line = started().value(before);
        QCOMPARE(line.section(u' ', 0, 0), program);
        const QString sid = network()->sessionId();
        QVERIFY(sid.size() >= 8);
        const QString privateRandom = media()->privatePath().section(u'/', 2, 2);
        for (const QString &secret : {sid, media()->accessToken(), privateRandom, QStringLiteral("param_sid"),
                                      QStringLiteral("once="), QStringLiteral("?s=")})
            QVERIFY2(!line.contains(secret), qPrintable(line));
        const QString argument = line.section(u' ', 1);
        if (local) {
            const QString home = QStringLiteral("http://127.0.0.1:%1/").arg(network()->server()->serverPort());
            QVERIFY2(argument.startsWith(home), qPrintable(argument));
        }
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomCommandLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomcommandlines.moc"
