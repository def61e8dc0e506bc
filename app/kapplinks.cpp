#include "kapplinks.h"

#include "core/kactionlist.h"
#include "core/klog.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "network/knetwork.h"
#include "transfers/knetworktraffic.h"
#include "network/ui/wclosenetwork.h"
#include "network/ui/wobjectprompts.h"
#include "network/ui/wopennetwork.h"
#include "network/commands/kservercommand.h"
#include "widgets/werror.h"
#include "transfers/ui/wcountdown.h"
#include "transfers/ui/wtrafficprompts.h"
#include "shares/ui/wshareprompts.h"
#include "users/ui/wanswerinvitations.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// Messages about links stand over the main window while there is one.
QWidget *promptParent()
{
    KNetwork *network = KMainServices::currentNetwork();
    return network ? network->mainWindowWidget() : nullptr;
}
} // namespace

KNetwork::TLinkPrompts KAppLinks::windowPrompts()
{
    KNetwork::TLinkPrompts prompts;
    prompts.raiseWindows = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            window->activateWindow();
            window->raise();
        }
    };
    prompts.ask = [](const QString &title, const QString &text) {
        return QMessageBox::question(promptParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    };
    prompts.inform = [](const QString &title, const QString &text) {
        QMessageBox::critical(promptParent(), title, text, QMessageBox::Ok);
    };
    // A confirmed link waits for the sign-in, which starts by itself when a password
    // is saved.
    prompts.signIn = [] { KAppLinks::showSignIn(true, true); };
    // TODO(WInviteWizard): the invitation wizard for a user name with a message.
    prompts.invite = [](const QString &, const QString &) {};
    prompts.acceptInvitation = [](KUser *user) {
        WAnswerInvitations::acceptUsers(QList<KUser *>{user}, nullptr, nullptr);
    };
    prompts.download = [](const QString &sharePath) {
        KNetwork *network = KMainServices::currentNetwork();
        if (KNetworkTraffic *traffic = network ? network->traffic() : nullptr)
            traffic->downloadFromLink(sharePath);
    };
    return prompts;
}

namespace {
KActionList::TWindows actionWindows()
{
    KActionList::TWindows windows;
    windows.showSignIn = [] { KAppLinks::showSignIn(false, true); };
    windows.raiseMainWindow = [] {
        KNetwork *network = KMainServices::currentNetwork();
        if (WNetworkWindow *window = network ? network->mainWindow() : nullptr)
            window->bringToFront();
        else
            qCInfo(lcCore) << "Open: no main window to bring to the front";
    };
    windows.closeNetwork = []() -> QObject * { return new WCloseNetwork(nullptr); };
    return windows;
}
}

WOpenNetwork *KAppLinks::showSignIn(bool autoSignIn, bool show)
{
    WOpenNetwork *dialog = WOpenNetwork::showDialog(autoSignIn, show, nullptr);
    // With a tray the program lives on there; without one nothing would bring it back.
    if (dialog && !QSystemTrayIcon::isSystemTrayAvailable() && !dialog->property("tl_quitsWhenClosed").toBool()) {
        dialog->setProperty("tl_quitsWhenClosed", true);
        QObject::connect(dialog, &QObject::destroyed, qApp, [] {
            KNetwork *network = KMainServices::currentNetwork();
            if (network && network->isClosed())
                KActionList::quitApplication();
        });
    }
    return dialog;
}

KNetwork::TMainWindowHooks KAppLinks::mainWindowHooks()
{
    KNetwork::TMainWindowHooks hooks;
    hooks.create = [](KNetwork *network) { return new WNetworkWindow(network, nullptr); };
    hooks.cdPath = [](WNetworkWindow *window, const QString &path) { window->cdPath(path); };
    hooks.destroy = [](WNetworkWindow *window) { delete window; };
    hooks.widget = [](WNetworkWindow *window) -> QWidget * { return window; };
    return hooks;
}

void KAppLinks::install(KMain *app)
{
    KNetwork::setLinkPrompts(windowPrompts());
    KNetwork::setMainWindowHooks(mainWindowHooks());
    KActionList::setWindows(actionWindows());
    WObjectPrompts::install();
    WAnswerInvitations::installPrompts();
    WTrafficPrompts::install();
    WSharePrompts::install();
    if (KNetwork *network = app->network())
        linkNetwork(network);
}

void KAppLinks::linkNetwork(KNetwork *network)
{
    // Signed out by the server, most often because the account signed in from another
    // place: the sign-in dialog comes back and says why. It does not sign in again by
    // itself, which would sign the other place out in turn.
    QObject::connect(
        network, &KNetwork::stateChanged, network,
        [network] {
            if (!network->isClosed() || network->lastError() != int(EServerCommandError::SID_NOT_FOUND))
                return;
            qCInfo(lcCore) << "Signed out by the server: the sign-in dialog says why";
            WOpenNetwork *dialog = KAppLinks::showSignIn(false, true);
            WError::showCommandError(qint32(EServerCommandError::SID_NOT_FOUND), dialog, nullptr, false);
        },
        Qt::QueuedConnection);
    // A hidden sign-in dialog sees the network's failure and signs in again by itself.
    QObject::connect(network, &KNetwork::tunnelLostForGood, network,
                     [] { WOpenNetwork::showDialog(false, false, nullptr); });
    // Each sign-in makes its own transfer manager: the count-down follows the current one.
    QObject::connect(network, &KNetwork::opened, network, [network] {
        KNetworkTraffic *traffic = network->traffic();
        if (!traffic || traffic->property("tl_countDownLinked").toBool())
            return;
        traffic->setProperty("tl_countDownLinked", true);
        QObject::connect(traffic, &KNetworkTraffic::shutdownRequested, traffic, [network] {
            auto *countDown = new WCountDown(network->mainWindowWidget());
            if (KMain *app = KMain::instance())
                QObject::connect(countDown, &QDialog::accepted, app, &KMain::shutdownOperatingSystem);
            countDown->show();
        });
    });
}
