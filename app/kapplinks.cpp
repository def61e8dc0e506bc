#include "kapplinks.h"

#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/ui/wobjectprompts.h"
#include "network/ui/wopennetwork.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
KNetwork::TLinkPrompts windowPrompts()
{
    KNetwork::TLinkPrompts prompts;
    prompts.raiseWindows = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            window->activateWindow();
            window->raise();
        }
    };
    prompts.ask = [](const QString &title, const QString &text) {
        return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    };
    prompts.inform = [](const QString &title, const QString &text) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    };
    // TODO(WOpenNetwork): the sign-in dialog signing in by itself for a confirmed link.
    prompts.signIn = [] {};
    // TODO(WInviteWizard): the invitation wizard for a user name with a message.
    prompts.invite = [](const QString &, const QString &) {};
    // TODO(WAnswerInvitations): accept the invitation of this one user.
    prompts.acceptInvitation = [](KUser *) {};
    // TODO(KNetworkTraffic): the download of a share path from a link.
    prompts.download = [](const QString &) {};
    return prompts;
}
}

void KAppLinks::install(KMain *app)
{
    KNetwork::setLinkPrompts(windowPrompts());
    WObjectPrompts::install();
    if (KNetwork *network = app->network())
        linkNetwork(network);
}

void KAppLinks::linkNetwork(KNetwork *network)
{
    // A hidden sign-in dialog sees the network's failure and signs in again by itself.
    QObject::connect(network, &KNetwork::tunnelLostForGood, network,
                     [] { WOpenNetwork::showDialog(false, false, nullptr); });
}
