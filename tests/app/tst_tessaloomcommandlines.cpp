/*
 * Runs a table of user actions in one signed-in session and checks the line that each started
 * program leaves in a shared record file. initTestCase writes the recording scripts, puts them
 * first on the PATH, starts the session and fills a map from route name to a function that
 * performs the action. The data function pairs each route with the program expected and the kind
 * of argument. The test body counts the recorded lines, runs the route, waits for one more line
 * and examines it. The rows share the process and the session, so the player settings and
 * downloads of one row are still there for the next.
 */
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
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ui/wcreatedownloads.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuserwelcome.h"
#include "widgets/werror.h"
#include "widgets/wnews.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMenu>
#include <QPointer>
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
    // Both directories are removed with their contents when the test object is destroyed, so
    // scripts, record file and downloads last as long as the test does.
    QTemporaryDir mBin;
    QTemporaryDir mWork;
    // The PATH as it was before initTestCase put mBin in front, kept for cleanupTestCase to put
    // back.
    QByteArray mOldPath;
    // A route does what the user does: empty when it did, else what was missing. A route
    // that hands out one local path names it in mExpected.
    QMap<QString, std::function<QString()>> mRoutes;
    // Cleared before each route runs, so a "file" row can only match the path that its own route
    // named.
    QString mExpected;
    // The main window as the program makes it, where the test process has none of its own.
    std::unique_ptr<WNetworkWindow> mOwnWindow;

    static KNetwork *network() { return AppNetwork::network(); }
    // The session's own main window wins; mOwnWindow is filled only when initTestCase finds none.
    WNetworkWindow *window() const { return network()->mainWindow() ? network()->mainWindow() : mOwnWindow.get(); }
    QByteArray logs() { return mPeople.logs(); }
    KMediaServer *media() const
    {
        // Null without a network or a server, or when the media server is of another type.
        // initTestCase verifies the result once, and the test body then uses it unchecked.
        KNetworkServer *server = network() ? network()->server() : nullptr;
        return server ? dynamic_cast<KMediaServer *>(server->mediaServer()) : nullptr;
    }
    // install() writes this path into each script and started() reads it, so both sides must take
    // it from here.
    QString recordFile() const { return mBin.filePath(QStringLiteral("started.txt")); }
    QStringList started() const
    {
        QFile file(recordFile());
        // No file yet is the normal state before the first start: it must read as zero lines, not
        // as an error.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Dropping empty parts removes the piece after the last newline, so two starts give two
        // entries and not three.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // A program that writes its own name and arguments, one line per start.
    bool install(const QString &name) const
    {
        QFile script(mBin.filePath(name));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        // The append keeps earlier starts in the file, in order. "$*" joins the arguments with
        // spaces, so xdg-open started with /w/Pictures leaves "xdg-open /w/Pictures". basename
        // takes the directory off the script's own path, which leaves the bare name that the rows
        // compare with.
        script.write("#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" >> '" + QFile::encodeName(recordFile())
                     + "'\n");
        // Closing writes out the buffered text, so the script is whole before it becomes
        // executable.
        script.close();
        return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Finds an entry of a menu by its text.
    static QAction *entry(QMenu *menu, const QString &text)
    {
        // A null menu counts as an empty one, so the caller gets nullptr and can report the
        // missing entry. The text must match exactly, a mnemonic ampersand included.
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // A download of Bob's under way, half of it here, as "Play download" finds it.
    KTrafficDownloadFile *running(const QString &name) const
    {
        // The local name and the share path end in the same file name, so each route that plays
        // something uses a name of its own to get a separate download.
        const QString local = mWork.filePath(QStringLiteral("Downloads/") + name);
        QDir().mkpath(QFileInfo(local).path());
        auto *download =
            KTrafficDownloadFile::create(local, QStringLiteral("\\\\bob\\Holidays\\") + name, nullptr, 4000,
                                         QDateTime::currentDateTimeUtc(), QString(), network()->traffic());
        // The item is declared with 4000 bytes and gets bytes 0 to 1999 here, so it stays
        // unfinished while the player is started.
        if (download)
            download->writeData(0, QByteArray(2000, 'a'));
        return download;
    }
    static QString play(KTrafficDownloadFile *download)
    {
        // A null download, when create() failed, is reported with the same text as a refused
        // action. An empty string means success, as for the routes.
        if (!download || !download->execAction(ActionPlayDownload, nullptr))
            return QStringLiteral("the download offers no Play download");
        return QString();
    }
    // The download at local, once it completed here.
    static KTrafficItem *completed(const QString &local)
    {
        KTrafficItem *found = nullptr;
        // The download is looked up again on each turn, because it may not be listed yet when the
        // waiting begins.
        TestWait::spin(
            [&] {
                found = network()->traffic()->downloadOfLocalFile(local);
                return found && found->isCompleted();
            },
            TestWait::ceiling());
        // After a timeout found can still point to an unfinished download, so completion is
        // checked once more before it is handed out.
        return found && found->isCompleted() ? found : nullptr;
    }
    static QString openWithShell(KTrafficItem *item)
    {
        // Null is accepted so that the result of completed() can be passed straight in.
        if (!item)
            return QStringLiteral("the download did not complete");
        if (!item->execAction(ActionOpenWithShell, nullptr))
            return QStringLiteral("the download offers no Open with shell");
        return QString();
    }

private slots:
    void initTestCase()
    {
        // An empty text means that nothing is missing; otherwise the text becomes the failure
        // message. A failure in initTestCase keeps Qt Test from running the rows at all.
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mBin.isValid() && mWork.isValid());
        // Each name in the "program" column needs a script here. tlplayer is known to the desktop
        // only through the entry that the "desktop player" route writes.
        for (const QString &name : {QStringLiteral("xdg-open"), QStringLiteral("mpv"), QStringLiteral("vlc"),
                                    QStringLiteral("mplayer"), QStringLiteral("tlplayer")})
            QVERIFY(install(name));
        // The recording programs come first; no browser named by the environment.
        mOldPath = qgetenv("PATH");
        // The old PATH stays behind mBin, because the scripts find basename through it.
        qputenv("PATH", QFile::encodeName(mBin.path()) + ':' + mOldPath);
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        // Holidays serves the download of a single file and Walks the download of a whole folder.
        // The chain stops at the first step that fails, and start() gives back a text that is
        // empty on success.
        const QString why = mPeople.start([this](ClientProcess &client) {
            return mPeople.defineFolder(client, QStringLiteral("Holidays"))
                && mPeople.writeShared(QStringLiteral("Holidays/crete.jpg"), "jpeg")
                && mPeople.defineFolder(client, QStringLiteral("Walks"))
                && mPeople.writeShared(QStringLiteral("Walks/hill.jpg"), "jpeg");
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(media());
        if (!network()->mainWindow())
            mOwnWindow = std::make_unique<WNetworkWindow>(network(), nullptr);
        QVERIFY(window());
        // Downloads land in a folder of the test's own.
        const QString downloads = mWork.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        // The options are read, changed in one field and set again, so the other transfer options
        // keep their values.
        TTrafficOptions options = network()->traffic()->options();
        options.downloadPath = downloads;
        network()->traffic()->setOptions(options);
        // Later routes build their expected paths from this variable, so it must agree with what
        // the transfers really use.
        QCOMPARE(network()->traffic()->downloadPath(), downloads);

        // A folder of mine, shared.
        const QString pictures = mWork.filePath(QStringLiteral("Pictures"));
        QVERIFY(QDir().mkpath(pictures));
        QFile picture(pictures + QStringLiteral("/beach.jpg"));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("jpeg") == 4);
        // Closed before the folder is created, so that its reading finds the four bytes on disk.
        picture.close();
        QDomDocument doc;
        // The path goes into XML text, so it is escaped: a temporary directory with an ampersand
        // in its name would otherwise make the document malformed.
        doc.setContent(QStringLiteral("<sharedfolder><name>Pictures</name><source>%1</source><access>3</access>"
                                      "<forallgroups>1</forallgroups></sharedfolder>")
                           .arg(pictures.toHtmlEscaped()));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        // The folder may still be reading its source after construction, so it is added to the
        // share only when that has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!folder->isReading(), TestWait::ceiling());
        network()->me()->share()->addChild(folder);
        const QString myFolder = QStringLiteral("\\\\alice\\Pictures");
        // Two routes find the folder by this path, so the lookup is proved once before they depend
        // on it.
        QCOMPARE(KSharedItem::findByPath(myFolder), folder);

        // The routes, as the user takes them.
        mRoutes.insert(QStringLiteral("tools"), [this] {
            QAction *action = entry(window()->toolsMenu(), QStringLiteral("Private area in the browser"));
            if (!action)
                return QStringLiteral("no Private area in the Tools menu");
            // Triggering the action emits the same signal as a click on the menu entry.
            action->trigger();
            return QString();
        });
        mRoutes.insert(QStringLiteral("tray"), [] {
            KSystemTray tray(network());
            QAction *action = entry(tray.menu(), QStringLiteral("Private area in the browser"));
            if (!action)
                return QStringLiteral("no Private area in the tray's menu");
            // Enabled by force, since trigger() does nothing on a disabled action and no program
            // would start.
            action->setEnabled(true);
            action->trigger();
            return QString();
        });
        mRoutes.insert(QStringLiteral("contact"), [this] {
            window()->contactUs();
            return QString();
        });
        mRoutes.insert(QStringLiteral("welcome"), [] {
            // The wizard is never shown. validatePage() is what QWizard calls when the user
            // presses Next, so calling it directly takes the same path.
            WInviteUser wizard(nullptr, QString(), QString(), nullptr);
            auto *welcome = wizard.findChild<WInviteUserWelcome *>();
            welcome->friendsButton()->setChecked(true);
            welcome->validatePage();
            return QString();
        });
        mRoutes.insert(QStringLiteral("share contact"), [this] {
            if (!mPeople.bob()->execAction(ActionShareOnFacebook, nullptr))
                return QStringLiteral("the contact offers no share link");
            return QString();
        });
        // Only my own items have a share link: a contact's folder offers none.
        mRoutes.insert(QStringLiteral("share folder"), [myFolder] {
            // The path is captured by value, because the routes run long after the local variables
            // of initTestCase are gone.
            KSharedItem *item = KSharedItem::findByPath(myFolder);
            if (!item || !item->execAction(ActionShareOnFacebook, nullptr))
                return QStringLiteral("my folder offers no share link");
            return QString();
        });
        mRoutes.insert(QStringLiteral("open shared folder"), [this, myFolder, pictures] {
            KSharedItem *item = KSharedItem::findByPath(myFolder);
            // The file manager must get the local source directory, not the share path by which
            // the folder is found.
            mExpected = pictures;
            if (!item || !item->execAction(ActionOpenWithShell, nullptr))
                return QStringLiteral("my folder offers no Open with shell");
            return QString();
        });
        mRoutes.insert(QStringLiteral("server error help"), [] {
            WError *error = WError::showCommandError(qint32(EServerCommandError::UNREACHABLE));
            error->callHelp();
            // deleteLater keeps the window alive until control returns to the event loop, so calls
            // still under way on it stay valid.
            error->deleteLater();
            return QString();
        });
        mRoutes.insert(QStringLiteral("update"), [] {
            WError *error = WError::showCommandError(qint32(EServerCommandError::UNREACHABLE));
            error->callUpdate();
            error->deleteLater();
            return QString();
        });
        // Links on the website's own pages carry the session id the page was asked with.
        mRoutes.insert(QStringLiteral("news website link"), [] {
            WNews news;
            // This link has a scheme of its own, yet its row expects a local http address, so it
            // has to be translated before the browser starts.
            news.openLink(QUrl(QStringLiteral("website://help_contact")));
            return QString();
        });
        mRoutes.insert(QStringLiteral("news link with the session id"), [] {
            WNews news;
            // The session id is put into the query on purpose. The row passes only if neither the
            // id nor the name param_sid reaches the browser's command line.
            news.openLink(QUrl(QStringLiteral("http://www.tessaloom.example/software-website/redirect.php"
                                              "?param_page=help_faq&param_sid=")
                               + network()->sessionId()));
            return QString();
        });
        mRoutes.insert(QStringLiteral("play download"), [this] {
            // The setting outlives this route: the MPlayer route overwrites the same key, and the
            // desktop route has to remove it.
            network()->settings()->setValue(QStringLiteral("Traffic/TrafficMediaPlayer"), QStringLiteral("mpv"));
            return play(running(QStringLiteral("song.mp3")));
        });
        mRoutes.insert(QStringLiteral("play with mplayer"), [this] {
            network()->settings()->setValue(QStringLiteral("Traffic/TrafficMediaPlayer"), QStringLiteral("mplayer"));
            return play(running(QStringLiteral("tune.mp3")));
        });
        mRoutes.insert(QStringLiteral("play video"), [this] {
            // Video has a key of its own. The other key still holds "mplayer" when this row runs
            // in table order, so a mix-up of the two would start the wrong program.
            network()->settings()->setValue(QStringLiteral("Traffic/VideoPlayer"), QStringLiteral("vlc"));
            return play(running(QStringLiteral("film.avi")));
        });
        // No player chosen: the desktop's application for the type, from its own lists.
        mRoutes.insert(QStringLiteral("desktop player"), [this] {
            // Without this the player chosen by an earlier row would start instead of the
            // desktop's application.
            network()->settings()->remove(QStringLiteral("Traffic/TrafficMediaPlayer"));
            const QString config = mWork.filePath(QStringLiteral("config"));
            const QString data = mWork.filePath(QStringLiteral("data"));
            QDir().mkpath(config);
            QDir().mkpath(data + QStringLiteral("/applications"));
            QFile list(config + QStringLiteral("/mimeapps.list"));
            QFile entry(data + QStringLiteral("/applications/tlplayer.desktop"));
            if (!list.open(QIODevice::WriteOnly) || !entry.open(QIODevice::WriteOnly))
                return QStringLiteral("the desktop's lists could not be written");
            // The chain for ballad.mp3 runs from the type audio/mpeg to tlplayer.desktop, and from
            // its Exec line to the recording script on the PATH.
            list.write("[Default Applications]\naudio/mpeg=tlplayer.desktop\n");
            entry.write("[Desktop Entry]\nType=Application\nName=Player\nExec=tlplayer %U\n");
            // Both files are closed before play() so that their text is on disk when the lists are
            // read.
            list.close();
            entry.close();
            // An unset variable reads as empty and is later put back as empty, which the XDG rules
            // treat like unset.
            const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
            const QByteArray oldData = qgetenv("XDG_DATA_HOME");
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
            qputenv("XDG_DATA_HOME", QFile::encodeName(data));
            // The result is kept rather than returned at once, so the environment is restored on
            // failure too. The lookup of the player has to happen inside this call, while the two
            // variables point to the test's lists.
            const QString why = play(running(QStringLiteral("ballad.mp3")));
            qputenv("XDG_CONFIG_HOME", oldConfig);
            qputenv("XDG_DATA_HOME", oldData);
            return why;
        });
        mRoutes.insert(QStringLiteral("open folder"), [this, downloads] {
            mExpected = downloads;
            KActionList::aOpenDownloadsFolder->trigger();
            return QString();
        });
        // Bob's file, downloaded whole, then opened.
        mRoutes.insert(QStringLiteral("open download"), [this, downloads] {
            // The transfer may still be running when this call returns, so completed() waits for
            // it by its local path.
            network()->traffic()->downloadFromLink(QStringLiteral("\\\\bob\\Holidays\\crete.jpg"));
            mExpected = downloads + QStringLiteral("/crete.jpg");
            return openWithShell(completed(mExpected));
        });
        // Bob's folder, downloaded whole as a folder, then its own folder opened.
        mRoutes.insert(QStringLiteral("open downloaded folder"), [this, downloads]() -> QString {
            const QString path = QStringLiteral("\\\\bob\\Walks");
            // Bob's folders reach this client over the network, so the path may be unknown for a
            // while. The logs go into the message to show how far the clients came.
            if (!TestWait::spin([&] { return KSharedItem::findByPath(path) != nullptr; }, TestWait::ceiling()))
                return QStringLiteral("Bob's folder never came: ") + QString::fromUtf8(logs());
            // Start download, as the folders page does: the dialog plans the folder's files.
            QPointer<WCreateDownloads> dialog =
                WCreateDownloads::createDownloads({KSharedItem::findByPath(path)}, nullptr);
            // The QPointer turns null when the dialog is destroyed, and that is taken as the sign
            // that the files are planned and the transfers exist.
            if (!TestWait::spin([&] { return !dialog; }, TestWait::ceiling()))
                return QStringLiteral("the downloads dialog stayed: ") + QString::fromUtf8(logs());
            const QList<KTrafficItem *> transfers = network()->traffic()->transfersOfSharePath(path);
            QPointer<KTrafficItem> folder = transfers.isEmpty() ? nullptr : transfers.first();
            // The first transfer under the share path must be the folder itself, since a file's
            // transfer would open the wrong thing.
            if (!folder || !folder->isDownloadDirectory())
                return QStringLiteral("Bob's folder was not downloaded");
            mExpected = downloads + QStringLiteral("/Walks");
            // The wait also ends if the transfer is deleted meanwhile, hence the second check of
            // the pointer. The file inside is looked for as well, so a folder marked complete but
            // empty does not pass.
            if (!TestWait::spin([&] { return !folder || folder->isCompleted(); }, TestWait::ceiling()) || !folder
                || !QFileInfo::exists(mExpected + QStringLiteral("/hill.jpg")))
                return QStringLiteral("Bob's folder did not complete: ") + QString::fromUtf8(logs());
            return openWithShell(folder);
        });
    }

    void cleanupTestCase()
    {
        qputenv("PATH", mOldPath);
        // The window was built on the network object, so it goes before the session is stopped.
        mOwnWindow.reset();
        QVERIFY(mPeople.stop());
    }

    void noSecretOnACommandLine_data()
    {
        // "route" must be a key of mRoutes, which the test body verifies first, so a misspelt name
        // fails at once.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("program"); // what starts
        QTest::addColumn<QString>("handed");  // web: a plain local address; file: mExpected; playlist
        const QString web = QStringLiteral("web");
        const QString file = QStringLiteral("file");
        const QString playlist = QStringLiteral("playlist");
        const QString open = QStringLiteral("xdg-open");
        QTest::newRow("Tools › Private area in the browser") << "tools" << open << web;
        QTest::newRow("the tray's Private area in the browser") << "tray" << open << web;
        QTest::newRow("Contact us") << "contact" << open << web;
        QTest::newRow("the invitation's welcome page") << "welcome" << open << web;
        QTest::newRow("a contact's share link") << "share contact" << open << web;
        QTest::newRow("a folder's share link") << "share folder" << open << web;
        QTest::newRow("help on a server error") << "server error help" << open << web;
        QTest::newRow("Update on a server error") << "update" << open << web;
        QTest::newRow("a website link on the news page") << "news website link" << open << web;
        QTest::newRow("a news link holding the session id") << "news link with the session id" << open << web;
        // The playlist rows depend on their order only through the settings: each route sets or
        // removes its own key before it plays.
        QTest::newRow("Play download") << "play download" << QStringLiteral("mpv") << playlist;
        QTest::newRow("Play download in MPlayer") << "play with mplayer" << QStringLiteral("mplayer") << playlist;
        QTest::newRow("Play download of a video") << "play video" << QStringLiteral("vlc") << playlist;
        QTest::newRow("Play download in the desktop's player")
            << "desktop player" << QStringLiteral("tlplayer") << playlist;
        // The routes of the "file" rows must set mExpected, because the whole argument is compared
        // with it.
        QTest::newRow("the Downloads shortcut") << "open folder" << open << file;
        QTest::newRow("a shared folder of mine opened") << "open shared folder" << open << file;
        QTest::newRow("a completed download opened") << "open download" << open << file;
        QTest::newRow("a download's own folder") << "open downloaded folder" << open << file;
    }

    void noSecretOnACommandLine()
    {
        QFETCH(QString, route);
        QFETCH(QString, program);
        QFETCH(QString, handed);
        QVERIFY(network()->isOpened());
        QVERIFY(mRoutes.contains(route));
        // The count doubles as the index of the next entry: with 3 lines recorded, the new start
        // is entry 3, the fourth.
        const int before = int(started().size());
        mExpected.clear();
        const QString why = mRoutes.value(route)();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The program is a separate process and writes its line some time after the route returns,
        // so its arrival is waited for.
        QVERIFY2(TestWait::spin([&] { return started().size() > before; }, TestWait::ceiling()),
                 "no program was started");
        const QString line = started().value(before);
        QCOMPARE(line.section(u' ', 0, 0), program);
        const QString sid = network()->sessionId();
        // An empty id would be found in every line and a very short one by chance, so the search
        // below needs a real length.
        QVERIFY(sid.size() >= 8);
        // The path begins with a slash, so section 0 is empty: "/a/b/c" gives "b".
        const QString privateRandom = media()->privatePath().section(u'/', 2, 2);
        // The parameter names are searched for beside the values, so a code passed under one of
        // them is caught even if its value is not known here.
        for (const QString &secret : {sid, media()->accessToken(), privateRandom, QStringLiteral("param_sid"),
                                      QStringLiteral("once="), QStringLiteral("?s=")})
            QVERIFY2(!line.contains(secret), qPrintable(line));
        // Everything after the first space is kept, so a path that contains spaces stays whole.
        const QString argument = line.section(u' ', 1);
        if (handed == QLatin1String("web")) {
            // The slash after the port ends the number; without it port 808 would also accept
            // 8080.
            const QString home = QStringLiteral("http://127.0.0.1:%1/").arg(network()->server()->serverPort());
            QVERIFY2(argument.startsWith(home), qPrintable(argument));
        } else if (handed == QLatin1String("file")) {
            QCOMPARE(argument, mExpected);
        } else {
            // A file of the user's own that holds the stream's address.
            if (program == QLatin1String("mplayer"))
                QVERIFY2(argument.startsWith(QLatin1String("-playlist ")), qPrintable(argument));
            // The last word is the path: "-playlist /w/list" gives "/w/list", and an argument
            // without spaces is taken as it is.
            const QString path = argument.section(u' ', -1);
            QFile list(path);
            QVERIFY2(list.open(QIODevice::ReadOnly), qPrintable(path));
            // The mask keeps only the two read bits and both must be clear: mode 0600 passes,
            // while 0640 leaves ReadGroup and fails.
            QCOMPARE(list.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
            QVERIFY(list.readAll().contains("/playtraffic/"));
        }
    }
};

// The application object comes first because the test creates widgets, and being declared first it
// is also destroyed last. qExec returns the number of failed tests, so the exit code is 0 on a
// pass.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomCommandLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomcommandlines.moc"
