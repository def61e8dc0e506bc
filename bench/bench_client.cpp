// The client's own start, timed from outside, making what the program makes (the tray
// icon, the sign-in dialog as it shows it): --dialog ends once the sign-in dialog has
// painted; --open signs in as alice and ends the moment the network is open. The server's
// address, the listening port and UPnP (off) are in the settings already, as for a
// returning user: writing them here would time the disk, not the start.
// --idle dialog|tray|news|folders prints the resident memory, the threads and the process
// tree's PSS 5 s after the sign-in dialog showed, or 5 s after signing in as alice with
// the main window hidden (tray) or shown on that page of mine; "used": shown as it opens,
// hidden 3 s later and measured once its web views have given their pages back. Addresses
// the program would hand the desktop's browser (a first start opens the account page) go
// nowhere. --save-password NAME keeps the password read from its input in the keychain as
// the sign-in dialog keeps a remembered one, for the program's own start with the system.
#include "core/startheap.h"
#include "core/ui/kmain.h"
#include "core/ui/ksystemtray.h"
#include "bench_shown.h"
#include "processmemory.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"
#include "platform/ksecretstore.h"

#include "mainwindow/ui/wnetworkwindow.h"
#include "widgets/web/wenginewebview.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// "VmRSS" and "Threads" of this process, as the kernel counts them, whether the web
// engine's library is mapped, and the PSS of the whole process tree (the web helpers too)
// and its own pages.
void printIdleAndEnd()
{
    const ProcessMemory::Figures f = ProcessMemory::ofThisTree();
    QFile maps(QStringLiteral("/proc/self/maps"));
    const bool engine = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    std::printf("idle %ld %ld %d %ld %ld\n", f.rssKiB, f.threads, engine ? 1 : 0, f.treePssKiB, f.treeOwnKiB);
    std::fflush(stdout);
    std::_Exit(f.rssKiB > 0 ? 0 : 1);
}

// Takes the addresses the desktop's browser would be given: no page opens, no traffic.
class UrlSwallower : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &) { }
};

} // namespace

// The password stays off the command line: another user of this computer reads those.
int savePassword(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = app.arguments().value(2);
    const QString password = QTextStream(stdin).readLine();
    if (name.isEmpty() || password.isEmpty())
        return 1;
    int code = 1;
    KSecretStore::instance()->saveSecret(name, password, &app, [&code](bool saved, const QString &why) {
        if (!saved)
            std::fprintf(stderr, "the keychain did not keep the password: %s\n", qPrintable(why));
        code = saved ? 0 : 1;
        QCoreApplication::exit(code);
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    app.exec();
    return code;
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--save-password") == 0)
        return savePassword(argc, argv);
    prepareStartHeap();
    UrlSwallower swallow;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<KMain>(argc, argv);
    KAppLinks::install(app.get());
    const QStringList args = app->arguments();
    int code = 1;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &swallow, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &swallow, "open");
    app->importSystemSettings();
    auto tray = std::make_unique<KSystemTray>(app->network());
    if (args.value(1) == QLatin1String("--dialog")) {
        WOpenNetwork *dialog = KAppLinks::showSignIn(false, true);
        endOnceShown(dialog);
        code = app->exec();
        delete dialog;
    } else if (args.value(1) == QLatin1String("--idle") && args.value(2) == QLatin1String("dialog")) {
        WOpenNetwork *dialog = KAppLinks::showSignIn(false, true);
        QTimer::singleShot(5000, app.get(), &printIdleAndEnd);
        code = app->exec();
        delete dialog;
    } else if (args.value(1) == QLatin1String("--idle")) {
        const QString page = args.value(2);
        KNetwork *network = app->network();
        // The main window is made just after the network opens. "tray": left hidden, as a
        // sign-in at start-up leaves it; otherwise shown as the sign-in dialog hands it
        // over (on my news), "folders" taken there before it shows.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, app.get(), [&poll, network, page] {
            WNetworkWindow *window = network->mainWindow();
            if (!window)
                return;
            poll.stop();
            if (page == QLatin1String("folders"))
                window->cdPath(window->myPath(page));
            if (page != QLatin1String("tray"))
                window->show();
        });
        QObject::connect(network, &KNetwork::opened, app.get(), [&poll, network, page] {
            poll.start(0);
            if (page != QLatin1String("used")) {
                QTimer::singleShot(5000, &printIdleAndEnd);
                return;
            }
            QTimer::singleShot(3000, network, [network] {
                if (WNetworkWindow *window = network->mainWindow())
                    window->hide();
                QTimer::singleShot(WEngineWebView::ReleaseDelayMs + 5000, &printIdleAndEnd);
            });
        });
        QObject::connect(network, &KNetwork::closed, app.get(), [] { QCoreApplication::exit(1); });
        network->open(QStringLiteral("alice"), QStringLiteral("secret1"));
        code = app->exec();
    } else if (args.value(1) == QLatin1String("--open")) {
        KNetwork *network = app->network();
        // The figure ends with the network open: what the program does next (the main
        // window and its web views) and its teardown are not part of it.
        QObject::connect(network, &KNetwork::opened, app.get(), [] { std::_Exit(0); });
        QObject::connect(network, &KNetwork::closed, app.get(), [] { QCoreApplication::exit(1); });
        network->open(QStringLiteral("alice"), QStringLiteral("secret1"));
        code = app->exec();
    }
    tray.reset();
    app.reset();
    return code;
}

#include "bench_client.moc"
