/*
 * Turns the requests that the program's logic makes through KPrompts into dialogs and window
 * calls, and connects network and link signals to the windows that react to them. KAppPrompts
 * keeps no data: an answer comes back either as the return value of a blocking box, or later
 * through callbacks tied to a context object. KAppLinks::install hands over the one shared
 * KAppPrompts, then connects the link opener and the network. Properties starting with "tl_" on
 * the opener, the sign-in dialog and the transfer manager record what is already connected, so
 * repeated calls do not connect those twice.
 */
#include "kapplinks.h"

#include "core/kactionlist.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ui/kmain.h"
#include "core/ui/ksystemtray.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "media/ui/wdivxplayer.h"
#include "media/ui/wpairbrowser.h"
#include "network/knetwork.h"
#include "network/ui/wclosenetwork.h"
#include "network/ui/wdeletequestion.h"
#include "network/ui/wobjectprompts.h"
#include "network/ui/wopennetwork.h"
#include "network/commands/kservercommand.h"
#include "shares/kabstractshareditemmodel.h"
#include "shares/ui/wsharedfolderedit.h"
#include "shares/ui/wshareditemedit.h"
#include "shares/ui/wshareprompts.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ui/wcountdown.h"
#include "transfers/ui/wcreatedownloads.h"
#include "transfers/ui/wprogresstraffics.h"
#include "profiles/ui/wuserdetails.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/wgroupedit.h"
#include "users/ui/winviteuser.h"
#include "widgets/werror.h"
#include "widgets/winputdialog.h"
#include "widgets/wopenfailed.h"
#include "widgets/wquestion.h"
#include "widgets/wrequestpassword.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
// Messages about links stand over the main window while there is one.
QWidget *promptParent()
{
    // Looked up at each call, since the network can be absent. A null result is valid as a parent:
    // the box then stands as a window of its own.
    KNetwork *network = KMainServices::currentNetwork();
    return network ? network->mainWindowWidget() : nullptr;
}

// A Yes/No question in rich text with No preselected; true for Yes.
bool askNoByDefault(const QString &title, const QString &text, QWidget *parent)
{
    // The text is read as HTML, so a name containing "<" must reach this function already escaped.
    // exec() runs its own event loop: the caller stands still while timers and signals go on, and
    // Escape counts as No.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
} // namespace

void KAppPrompts::raiseWindows()
{
    // topLevelWidgets() lists hidden windows too, but neither call makes a hidden one visible.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->activateWindow();
        window->raise();
    }
}

bool KAppPrompts::askLink(const QString &title, const QString &text)
{
    // Yes is the default button here, so Enter accepts, unlike in askNoByDefault().
    return QMessageBox::question(promptParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void KAppPrompts::informLink(const QString &title, const QString &text)
{
    QMessageBox::critical(promptParent(), title, text, QMessageBox::Ok);
}

void KAppPrompts::signInForLink()
{
    // A confirmed link waits for the sign-in, which starts by itself when a password is
    // saved.
    KAppLinks::showSignIn(true, true);
}

void KAppPrompts::inviteFromLink(const QString &user, const QString &message)
{
    WInviteUser::inviteUserByName(user, message, nullptr);
}

void KAppPrompts::acceptInvitationFromLink(KUser *user)
{
    // The same call as in acceptInvitations(), with a list of one user and no group.
    WAnswerInvitations::acceptUsers(QList<KUser *>{user}, nullptr, nullptr);
}

void KAppPrompts::downloadFromLink(const QString &sharePath)
{
    // Without a network, or with one that has no transfer manager, the request ends here silently.
    KNetwork *network = KMainServices::currentNetwork();
    if (KNetworkTraffic *traffic = network ? network->traffic() : nullptr)
        traffic->downloadFromLink(sharePath);
}

WNetworkWindow *KAppPrompts::createMainWindow(KNetwork *network)
{
    return new WNetworkWindow(network, nullptr);
}

void KAppPrompts::cdMainWindow(WNetworkWindow *window, const QString &path)
{
    window->cdPath(path);
}

void KAppPrompts::destroyMainWindow(WNetworkWindow *window)
{
    // Deleted at once, not through the event loop, so a call from one of the window's own handlers
    // would leave that handler running on a dead object. Null is harmless.
    delete window;
}

QWidget *KAppPrompts::mainWindowWidget(WNetworkWindow *window)
{
    // The conversion to QWidget needs the full WNetworkWindow class, which is included here. Null
    // stays null.
    return window;
}

void KAppPrompts::showSignIn()
{
    // The first argument is what differs from signInForLink(): here the dialog waits for the user
    // even when a password is saved.
    KAppLinks::showSignIn(false, true);
}

void KAppPrompts::editMyProfile(QWidget *parent, QObject *context, std::function<void()> accepted)
{
    // Returns before the user is done. With context as the receiver, the callback is dropped if
    // that object is destroyed first.
    WUserDetails *dialog = WUserDetails::showDialog(parent);
    QObject::connect(dialog, &QDialog::accepted, context, std::move(accepted));
}

void KAppPrompts::raiseMainWindow()
{
    KNetwork *network = KMainServices::currentNetwork();
    if (WNetworkWindow *window = network ? network->mainWindow() : nullptr)
        window->bringToFront();
    else
        qCInfo(lcCore) << "Open: no main window to bring to the front";
}

QObject *KAppPrompts::closeNetworkWindow()
{
    return new WCloseNetwork(nullptr);
}

QObject *KAppPrompts::viewObject(QWidget *view)
{
    return view;
}

void KAppPrompts::editInPlace(QWidget *view, const QModelIndex &index)
{
    // A null view, or a widget that is not an item view, makes the cast null and the request does
    // nothing.
    if (auto *itemView = qobject_cast<QAbstractItemView *>(view))
        itemView->edit(index);
}

void KAppPrompts::clearSelection(QWidget *view)
{
    // Only the selection goes; the view's current index stays where it was.
    if (auto *itemView = qobject_cast<QAbstractItemView *>(view))
        itemView->clearSelection();
}

TDeleteAnswer KAppPrompts::confirmDelete(const TDeleteQuestion &question, QWidget *parent)
{
    return WDeleteQuestion::ask(question, parent);
}

void KAppPrompts::editText(const TTextEdit &edit, QWidget *parent, QObject *context,
                           std::function<void(const QString &)> validated, std::function<void()> rejected)
{
    // Returns with the dialog still open, and the answer arrives in one of the two callbacks. Both
    // are tied to context, so neither can run into an object that is already gone.
    WInputDialog *dialog = WObjectPrompts::makeTextEdit(edit, parent);
    QObject::connect(dialog, &WInputDialog::textValidated, context, validated);
    QObject::connect(dialog, &QDialog::rejected, context, rejected);
    dialog->show();
}

void KAppPrompts::askCommand(const QString &title, const QString &text, QWidget *parent, QObject *context,
                             std::function<void()> accepted, std::function<void()> rejected)
{
    // The non-blocking counterpart of askShare(): connected first, then shown, with the answer
    // going to the callbacks.
    WQuestion *question = WObjectPrompts::makeQuestion(title, text, parent);
    QObject::connect(question, &QDialog::accepted, context, accepted);
    QObject::connect(question, &QDialog::rejected, context, rejected);
    question->show();
}

void KAppPrompts::showCommandError(EServerCommandError status, QObject *view)
{
    // The caller knows its view only as a QObject; if it is no widget, the cast gives null and the
    // error is shown without a parent.
    WError::showCommandError(qint32(status), qobject_cast<QWidget *>(view));
}

bool KAppPrompts::offers(EShareWindow) const
{
    // True whichever window is asked about.
    return true;
}

bool KAppPrompts::askShare(const QString &title, const QString &text, QWidget *parent)
{
    return askNoByDefault(title, text, parent);
}

void KAppPrompts::customize(const QList<KSharedItem *> &items, QWidget *parent)
{
    WSharedItemEdit::open(items, parent);
}

void KAppPrompts::startDownloads(const QList<KSharedItem *> &items, QWidget *parent)
{
    WCreateDownloads::createDownloads(items, parent);
}

void KAppPrompts::editFolder(KSharedFolderMe *folder, QWidget *parent)
{
    WSharedFolderEdit::editFolder(folder, parent);
}

void KAppPrompts::shareNewFolder(QWidget *parent)
{
    WSharedFolderEdit::shareNewFolder(parent);
}

void KAppPrompts::shareFolder(const QString &path)
{
    WSharedFolderEdit::shareFolder(path, promptParent());
}

void KAppPrompts::uploadFiles(KSharedItem *destination, QWidget *parent)
{
    WSharePrompts::uploadFiles(destination, parent);
}

void KAppPrompts::requestPushPassword(const QList<TRequestPasswordFile> &files, const QString &destination)
{
    WRequestPassword *prompt = WRequestPassword::showRequest(files, destination, 0, nullptr);
    // passwordAccepted is overloaded, so qOverload picks the form that carries a file list;
    // requestPassword() uses the one with a single path. The lambda captures nothing and the
    // connection ends with the prompt. A cancelled prompt uploads nothing from here.
    QObject::connect(prompt,
                     qOverload<const QList<TRequestPasswordFile> &, const QString &, const QString &, qint32>(
                         &WRequestPassword::passwordAccepted),
                     [](const QList<TRequestPasswordFile> &accepted, const QString &path, const QString &password,
                        qint32) { KAbstractSharedItemModel::uploadItems(accepted, path, password); });
}

bool KAppPrompts::confirmTraffic(const QString &title, const QString &text, QWidget *parent)
{
    return askNoByDefault(title, text, parent);
}

KPasswordRequest *KAppPrompts::requestPassword(const QString &path, qint32 code, QWidget *parent)
{
    WRequestPassword *prompt = WRequestPassword::showRequest(path, code, parent);
    auto *request = new KPasswordRequest(prompt);
    // Signal to signal: the caller listens to the request and never handles the prompt itself. The
    // next connection runs the other way, so withdrawing the request rejects the prompt.
    QObject::connect(prompt, qOverload<const QString &, const QString &, qint32>(&WRequestPassword::passwordAccepted),
                     request, &KPasswordRequest::accepted);
    QObject::connect(request, &KPasswordRequest::withdraw, prompt, &WRequestPassword::reject);
    return request;
}

bool KAppPrompts::runBulk(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent)
{
    WProgressTraffics::create(action, items, parent);
    // Tells the caller that a window has taken the action on, not that the action succeeded.
    return true;
}

void KAppPrompts::acceptInvitations(const QList<KUser *> &users, KGroup *group, QWidget *parent)
{
    WAnswerInvitations::acceptUsers(users, group, parent);
}

void KAppPrompts::refuseInvitations(const QList<KUser *> &users, QWidget *parent)
{
    WAnswerInvitations::refuseUsers(users, parent);
}

bool KAppPrompts::askInstallVideoPlayer()
{
    return WDivxPlayer::askInstall(nullptr);
}

void KAppPrompts::tellPlayerNotStarted(const QString &text)
{
    // Not waited for: the transfers page goes on meanwhile.
    QMessageBox *box = WDivxPlayer::createPlayerMessage(text, promptParent());
    // No pointer to the box is kept after this method returns, so it must free itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks only the window it belongs to and that window's parents. It has to be set before
    // show(), as a visible window does not take a new modality.
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

void KAppPrompts::askPairBrowser(const QString &code, QObject *context, std::function<void(bool)> answered)
{
    WQuestion *question = WPairBrowser::createQuestion(code, promptParent());
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The pairing ended (used, late, or another took its place): the question goes too.
    QObject::connect(context, &QObject::destroyed, question, &QObject::deleteLater);
    // Both answers use context as receiver: once the pairing object is gone, answered is not
    // called, even if the question is still on screen until its deferred deletion. Closing a
    // QDialog by its frame counts as rejected, so it answers false.
    QObject::connect(question, &QDialog::accepted, context, [answered] { answered(true); });
    QObject::connect(question, &QDialog::rejected, context, [answered] { answered(false); });
    question->show();
    // show() alone may leave the question behind other windows.
    question->raise();
    question->activateWindow();
}

void KAppPrompts::editGroup(KGroup *group, QWidget *parent)
{
    WGroupEdit::editGroup(group, parent);
}

void KAppPrompts::inviteIntoGroup(KGroup *group, QWidget *parent)
{
    WInviteUser::inviteIntoGroup(group, parent);
}

void KAppPrompts::inviteUserByName(const QString &name, KGroup *group, const QString &message, QWidget *parent)
{
    WInviteUser::inviteUserIntoGroup(name, group, message, parent);
}

KAppPrompts &KAppLinks::windowPrompts()
{
    // Made at the first call and kept until the program exits, so the pointer given to
    // setPrompts() stays valid.
    static KAppPrompts prompts;
    return prompts;
}

WOpenNetwork *KAppLinks::showSignIn(bool autoSignIn, bool show)
{
    WOpenNetwork *dialog = WOpenNetwork::showDialog(autoSignIn, show, nullptr);
    // With a tray the program lives on there; without one nothing would bring it back.
    if (dialog && !KSystemTray::isAvailable() && !dialog->property("tl_quitsWhenClosed").toBool()) {
        // showDialog() may hand back a dialog that was seen before; the mark keeps a second
        // handler off it. A newly made dialog has no mark and gets its own.
        dialog->setProperty("tl_quitsWhenClosed", true);
        QObject::connect(dialog, &QObject::destroyed, qApp, [] {
            // Looked up when the dialog dies, not captured, because the network may be gone by
            // then. After a successful sign-in isClosed() is false and the program goes on; after
            // giving up it is true and the program quits.
            KNetwork *network = KMainServices::currentNetwork();
            if (network && network->isClosed()) {
                qCInfo(lcCore) << "Sign-in dialog closed while signed out, no tray: the program ends";
                KActionList::quitApplication();
            }
        });
    }
    // Can be null when showDialog() gives none, so callers must allow for that.
    return dialog;
}

void KAppLinks::linkOpener()
{
    KLinkOpener *opener = KLinkOpener::instance();
    if (opener->property("tl_failureShown").toBool())
        return;
    // The opener is a single shared object. Without this mark, a second install() would show two
    // dialogs for one failed link.
    opener->setProperty("tl_failureShown", true);
    // Over the window the link was clicked in (a dialog, the main window), else the main window.
    QObject::connect(opener, &KLinkOpener::openFailed, opener, [](const QString &shown, bool isLocal) {
        // Null when none of the program's windows has the focus, for instance while another
        // program is in front.
        QWidget *parent = QApplication::activeWindow();
        WOpenFailed::showFailure(shown, isLocal, parent ? parent : promptParent());
    });
}

void KAppLinks::install(KMain *app)
{
    KMainServices::setPrompts(&windowPrompts());
    linkOpener();
    // An application object without a network still gets the prompts and the opener's dialog.
    if (KNetwork *network = app->network())
        linkNetwork(network);
}

// Call this once for a network: the state and tunnel connections carry no mark, so a second call
// would make those handlers run twice.
void KAppLinks::linkNetwork(KNetwork *network)
{
    // Signed out by the server, most often because the account signed in from another
    // place: the sign-in dialog comes back and says why. It does not sign in again by
    // itself, which would sign the other place out in turn.
    QObject::connect(
        network, &KNetwork::stateChanged, network,
        [network] {
            // The connection is queued, so this runs after the code that changed the state has
            // returned. The state is therefore read afresh: if the network has opened again
            // meanwhile, or closed for another reason such as a plain sign-out, nothing is shown.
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
        // The mark sits on the transfer manager, not on the network. A reopened network with a new
        // manager finds no mark and connects it; if the same manager is met again, it is skipped
        // and one shutdown request still gives one count-down.
        traffic->setProperty("tl_countDownLinked", true);
        QObject::connect(traffic, &KNetworkTraffic::shutdownRequested, traffic, [network] {
            auto *countDown = new WCountDown(network->mainWindowWidget());
            // Only acceptance leads to the shutdown. If the count-down is rejected, nothing is
            // connected here and the computer stays on.
            if (KMain *app = KMain::instance())
                QObject::connect(countDown, &QDialog::accepted, app, &KMain::shutdownOperatingSystem);
            countDown->show();
        });
    });
}
