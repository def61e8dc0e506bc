#include "core/kclock.h"
#include "core/klog.h"
#include "core/startheap.h"
#include "kapplinks.h"
#include "core/ui/kmain.h"
#include "core/ui/ksystemtray.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"
#include "widgets/webengineasan.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

namespace {
const int messageTimeoutMs = 5000;

QtMessageHandler sPreviousHandler = nullptr;

// A program started from the desktop has nobody reading its error output: a fatal error
// also goes to a file in the data folder and to a message box, never a silent exit.
void tellFatal(const QString &text)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        QFile file(folder + QStringLiteral("/fatal.log"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(KClock::nowUtc().toString(Qt::ISODate).toUtf8() + ' ' + text.toUtf8() + '\n');
    }
    static bool shown = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (qobject_cast<QApplication *>(app) && QThread::currentThread() == app->thread() && !std::exchange(shown, true)) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                              QCoreApplication::translate("KMain", "${PRODUCTNAME} must stop: %1").arg(text));
    }
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (sPreviousHandler)
        sPreviousHandler(type, context, text);
    if (type == QtFatalMsg)
        tellFatal(text);
}

void onTerminate()
{
    QString what = QStringLiteral("an unexpected error");
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) { }
    }
    fprintf(stderr, "fatal: %s\n", qPrintable(what));
    tellFatal(what);
    std::abort();
}

// The shell may split an address at its blanks: the first "-url:" argument (any case)
// takes every argument after it back, one blank between each.
void joinSplitAddress(QStringList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("-url:"), Qt::CaseInsensitive))
            continue;
        QString joined = args.takeAt(i);
        while (args.size() > i)
            joined += QLatin1Char(' ') + args.takeAt(i);
        args.append(joined);
        return;
    }
}
}

int main(int argc, char *argv[])
{
    prepareStartHeap();
    sPreviousHandler = qInstallMessageHandler(&onMessage);
    std::set_terminate(&onTerminate);
    // Web views share their GL contexts with the windows: set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<KMain>(argc, argv);
    KAppLinks::install(app.get());

    QStringList args = app->arguments();
    args.removeFirst();
    joinSplitAddress(args);

    if (args.contains(QLatin1String("-system:quit"))) {
        if (app->isRunning())
            app->sendMessage(QStringLiteral("Quit"), messageTimeoutMs);
        return 0;
    }

    bool addressAccepted = false;
    const QStringList urls = args.filter(QLatin1String("-url:"), Qt::CaseSensitive);
    if (urls.size() == 1 && urls.first().startsWith(QLatin1String("-url:"))) {
        QString address = urls.first().mid(5);
        if (address == QLatin1String("__email_validated__"))
            address.clear();
        if (app->isRunning()) {
            if (!app->sendMessage(QStringLiteral("Url") + address, messageTimeoutMs)) {
                QMessageBox::critical(
                    nullptr, QCoreApplication::translate("KMain", "${FULLPRODUCTNAME}"),
                    QCoreApplication::translate(
                        "KMain", "${PRODUCTNAME} is not available now. You cannot invite user at this time."),
                    QMessageBox::Ok);
            }
            return 0;
        }
        // The network asks the user to confirm and keeps the link pending.
        if (KNetwork *network = app->network()) {
            network->inviteUserAtConnect(address);
            addressAccepted = network->hasPendingInvitation();
        }
        if (!addressAccepted)
            return 0;
    }

    if (app->isRunning()) {
        app->sendMessage(QStringLiteral("Activate"), messageTimeoutMs);
        return 0;
    }

    app->importSystemSettings();

    const bool atStartup = args.contains(QLatin1String("-system:startup"));
    if (atStartup && !app->connectAtBoot())
        return 0;

    auto tray = std::make_unique<KSystemTray>(app->network());
    QPointer<WOpenNetwork> signIn = KAppLinks::showSignIn(atStartup || addressAccepted, !atStartup);

    qCInfo(lcCore) << "Event loop started";
    const int code = app->exec();

    // The sign-in dialog (when it still exists, or the one the relay tunnel made hidden
    // after the first went) and the tray icon go before the application object.
    delete signIn;
    delete WOpenNetwork::instance();
    tray.reset();
    app.reset();
    return code;
}
