/*
 * Creates the actions that menus and views share, and handles the application-wide ones. Quit,
 * open, disconnect and downloads are static pointers with a handler each; the others are built
 * from one table, stored by id, and all report through actionTriggered with the id kept in their
 * data. Disconnect and Quit first ask the prompts for a closing window and go on when it is
 * destroyed; without one they act on the session directly. The list has to be constructed before
 * instance() or the static actions are used.
 */
#include "core/kactionlist.h"

#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/pngpicture.h"
#include "core/ksession.h"
#include "core/usericons.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QUrl>
// Qt Gui's since Qt 6, not a widget: spelt with its module so it reads as such.
#include <QtGui/QAction>

// Null until the constructor makes them. The list is their parent, so none of them may be used
// once it has been destroyed.
QAction *KActionList::aQuit = nullptr;
QAction *KActionList::aOpen = nullptr;
QAction *KActionList::aCloseNetwork = nullptr;
QAction *KActionList::aOpenDownloadsFolder = nullptr;

namespace {
// The list made last; this pointer does not own it.
KActionList *sActionList = nullptr;
// While this is empty, quitApplication ends the event loop itself.
std::function<void()> sQuit;

// One row per id. The table is declared with ActionCount rows, so an id added without its row
// leaves a zero-filled one at the end, whose null icon itemIcon would dereference.
struct TItemAction
{
    // Serves as the index into mActions and as the number that actionTriggered sends.
    EActionId id;
    // The untranslated source text; it has to stay a literal inside QT_TRANSLATE_NOOP for the
    // translation tools to find it.
    const char *text;
    // A resource path; empty for the two user icons.
    const char *icon;
    // Gives the action the Delete key. The flag decides, not the wording: "Refuse invitation" has
    // the key, "Delete category" does not. Two such actions enabled for the same focused view
    // would make the key ambiguous, and Qt would then trigger neither.
    bool deleteKey;
};

// The texts are marked here and translated in the list's context at construction.
const TItemAction kItemActions[ActionCount] = {
    {ActionOpenWithShell, QT_TRANSLATE_NOOP("KActionList", "Open with shell"), ":/actions/open", false},
    {ActionGoToLocation, QT_TRANSLATE_NOOP("KActionList", "Go to his location"), ":/actions/gotolocation.png", false},
    {ActionShareOnFacebook, QT_TRANSLATE_NOOP("KActionList", "Share on Facebook"), ":/actions/facebook", false},
    {ActionParentFolder, QT_TRANSLATE_NOOP("KActionList", "Parent folder"), ":/actions/parentfolder", false},
    {ActionBrowseFolder, QT_TRANSLATE_NOOP("KActionList", "Browse folder"), ":/actions/browse.png", false},
    {ActionDelete, QT_TRANSLATE_NOOP("KActionList", "Delete"), ":/actions/delete.png", true},
    {ActionRename, QT_TRANSLATE_NOOP("KActionList", "Rename"), ":/actions/rename.png", false},
    {ActionCustomize, QT_TRANSLATE_NOOP("KActionList", "Customize"), ":/actions/customize", false},
    {ActionStartDownload, QT_TRANSLATE_NOOP("KActionList", "Start download"), ":/actions/download", false},
    {ActionModifySharedFolder, QT_TRANSLATE_NOOP("KActionList", "Modify shared folder"), ":/actions/editfolder", false},
    {ActionSetAsFolderThumbnail, QT_TRANSLATE_NOOP("KActionList", "Set as folder thumbnail"),
     ":/actions/setasfolderthumbnail", false},
    {ActionUnshareFolder, QT_TRANSLATE_NOOP("KActionList", "Unshare folder"), ":/actions/delete.png", true},
    {ActionShareNewFolder, QT_TRANSLATE_NOOP("KActionList", "Share new folder"), ":/actions/createcontainer.png",
     false},
    {ActionCreateNewDirectory, QT_TRANSLATE_NOOP("KActionList", "Create new directory"),
     ":/actions/createcontainer.png", false},
    {ActionUploadFiles, QT_TRANSLATE_NOOP("KActionList", "Upload files"), ":/actions/uploadobject", false},
    {ActionPauseUpload, QT_TRANSLATE_NOOP("KActionList", "Pause upload"), ":/actions/pauseupload", false},
    {ActionResumeUpload, QT_TRANSLATE_NOOP("KActionList", "Resume upload"), ":/actions/resumeupload", false},
    {ActionDeleteUpload, QT_TRANSLATE_NOOP("KActionList", "Delete upload"), ":/actions/delete.png", true},
    {ActionPauseDownload, QT_TRANSLATE_NOOP("KActionList", "Pause download"), ":/actions/pausedownload", false},
    {ActionResumeDownload, QT_TRANSLATE_NOOP("KActionList", "Resume download"), ":/actions/resumedownload", false},
    {ActionDeleteDownload, QT_TRANSLATE_NOOP("KActionList", "Delete download"), ":/actions/delete.png", true},
    {ActionPlayDownload, QT_TRANSLATE_NOOP("KActionList", "Play download"), ":/actions/play.png", false},
    {ActionUploadNow, QT_TRANSLATE_NOOP("KActionList", "Upload now"), ":/actions/resumeupload", false},
    {ActionShutdownWhenCompleted, QT_TRANSLATE_NOOP("KActionList", "Shutdown computer when transfer is completed"),
     ":/actions/shutdownatend.png", false},
    {ActionCancelShutdown, QT_TRANSLATE_NOOP("KActionList", "Cancel shutdown"), ":/actions/cancelshutdownatend.png",
     false},
    {ActionPauseTransfers, QT_TRANSLATE_NOOP("KActionList", "Pause transfers"), ":/actions/pausedownload", false},
    {ActionResumeTransfers, QT_TRANSLATE_NOOP("KActionList", "Resume transfers"), ":/actions/resumedownload", false},
    {ActionDeleteTransfers, QT_TRANSLATE_NOOP("KActionList", "Delete transfers"), ":/actions/delete.png", true},
    {ActionAddContactToCategory, QT_TRANSLATE_NOOP("KActionList", "Add new contact into the category"),
     ":/actions/inviteuser.png", false},
    {ActionEditCategory, QT_TRANSLATE_NOOP("KActionList", "Edit category"), ":/actions/rename.png", false},
    {ActionDeleteCategory, QT_TRANSLATE_NOOP("KActionList", "Delete category"), ":/actions/delete.png", false},
    {ActionAcceptAllInvitations, QT_TRANSLATE_NOOP("KActionList", "Accept all invitations"), ":/actions/acceptuser.png",
     false},
    {ActionRefuseAllInvitations, QT_TRANSLATE_NOOP("KActionList", "Refuse all invitations"), "", false},
    {ActionAddContactToCommunity, QT_TRANSLATE_NOOP("KActionList", "Add new contact into the community"),
     ":/actions/inviteuser.png", false},
    {ActionEditCommunity, QT_TRANSLATE_NOOP("KActionList", "Edit community"), ":/actions/rename.png", false},
    {ActionDeleteCommunity, QT_TRANSLATE_NOOP("KActionList", "Delete community"), ":/actions/delete.png", true},
    {ActionLeaveCommunity, QT_TRANSLATE_NOOP("KActionList", "Leave community"), ":/actions/delete.png", true},
    {ActionCancelInvitation, QT_TRANSLATE_NOOP("KActionList", "Cancel invitation"), ":/actions/delete.png", true},
    {ActionViewUser, QT_TRANSLATE_NOOP("KActionList", "View user"), "", false},
    {ActionBrowseFolders, QT_TRANSLATE_NOOP("KActionList", "Browse folders"), ":/actions/browse.png", false},
    {ActionSendMessage, QT_TRANSLATE_NOOP("KActionList", "Send message"), ":/actions/sendmessage.png", false},
    {ActionEditMyProfile, QT_TRANSLATE_NOOP("KActionList", "Edit my profile"), ":/actions/editmydetails", false},
    {ActionEditMyMessage, QT_TRANSLATE_NOOP("KActionList", "Edit my message"), ":/actions/editmydetails", false},
    {ActionRenameUser, QT_TRANSLATE_NOOP("KActionList", "Rename user"), ":/actions/rename.png", false},
    {ActionEditNote, QT_TRANSLATE_NOOP("KActionList", "Edit note"), ":/actions/editdetails.png", false},
    {ActionDeleteUser, QT_TRANSLATE_NOOP("KActionList", "Delete user"), ":/actions/delete.png", true},
    {ActionAcceptInvitation, QT_TRANSLATE_NOOP("KActionList", "Accept invitation"), ":/actions/acceptuser.png", false},
    {ActionRefuseInvitation, QT_TRANSLATE_NOOP("KActionList", "Refuse invitation"), "", true},
    {ActionCancelBanishment, QT_TRANSLATE_NOOP("KActionList", "Cancel banishment"), ":/actions/delete.png", true},
    {ActionRemoveInvitation, QT_TRANSLATE_NOOP("KActionList", "Remove invitation"), ":/actions/delete.png", true},
    {ActionInviteAgain, QT_TRANSLATE_NOOP("KActionList", "Invite again the user"), ":/actions/inviteuser.png", false},
    {ActionModifyInvitation, QT_TRANSLATE_NOOP("KActionList", "Modify the invitation"), ":/actions/rename.png", false},
    {ActionAcceptInvitations, QT_TRANSLATE_NOOP("KActionList", "Accept invitations"), ":/actions/acceptuser.png",
     false},
    {ActionRefuseInvitations, QT_TRANSLATE_NOOP("KActionList", "Refuse invitations"), "", true},
    {ActionDeleteUsers, QT_TRANSLATE_NOOP("KActionList", "Delete users"), ":/actions/delete.png", true},
};

// One icon per picture, shared by the actions that show it: each is read once, when first
// drawn, whichever of its actions is drawn first.
QIcon itemIcon(const TItemAction &item, QHash<QString, QIcon> &made)
{
    // make runs only for a key not seen before: the row of "Unshare folder" finds the icon that
    // the row of "Delete" stored under ":/actions/delete.png".
    const auto shared = [&made](const QString &key, auto make) {
        auto it = made.constFind(key);
        if (it == made.constEnd())
            it = made.insert(key, make());
        // Returned by value: a later insert may move the entries of the hash, and a copied QIcon
        // shares its data anyway.
        return *it;
    };
    // Tests the first character, so an empty path goes on to the user icons below.
    if (*item.icon) {
        const QString file = QString::fromLatin1(item.icon);
        return shared(file, [&file] { return pngIcon(file); });
    }
    // A refused invitation, not connected; or a contact, connected. Drawn when first
    // shown: the user icons are drawn all together, which the start does not need.
    if (item.id == ActionViewUser)
        return iconWhenDrawn([] { return userIcon(16, 12, false); });
    // The three refusal rows share this entry. Its key cannot meet that of a picture, as those
    // start with ":/".
    return shared(QStringLiteral("refused user"), [] { return iconWhenDrawn([] { return userIcon(48, 8, false); }); });
}
} // namespace

void KActionList::setQuitFunction(std::function<void()> quit)
{
    // An empty function brings back the default way of ending.
    sQuit = std::move(quit);
}

void KActionList::quitApplication()
{
    if (sQuit)
        sQuit();
    else
        // Not quit(): a window that keeps itself open on close (a dialog in the middle of
        // its fade, the sign-in dialog) would make the application ignore it and live on.
        QCoreApplication::exit(0);
}

KActionList::KActionList(QObject *parent)
    : QObject(parent)
{
    // A list made later takes this place over, and the static actions below with it.
    sActionList = this;
    // Made at start: read as the PNG files they are, so no image-format plugin loads.
    aQuit = new QAction(pngIcon(QStringLiteral(":/actions/quit.png")), tr("Quit"), this);
    // On macOS this role moves the action into the application menu.
    aQuit->setMenuRole(QAction::QuitRole);
    connect(aQuit, &QAction::triggered, this, &KActionList::on_aQuit_triggered);

    aOpen = new QAction(tr("Open ${PRODUCTNAME}"), this);
    connect(aOpen, &QAction::triggered, this, &KActionList::on_aOpen_triggered);

    aCloseNetwork = new QAction(tr("Disconnect"), this);
    if (KSession *session = KMainServices::currentSession()) {
        // The callback holds this list's own action; the static pointer would be read only when
        // the callback runs and could by then belong to another list.
        QAction *closeAction = aCloseNetwork;
        session->onOpenedChanged(closeAction, [closeAction](bool opened) { closeAction->setEnabled(opened); });
    }
    connect(aCloseNetwork, &QAction::triggered, this, &KActionList::on_aCloseNetwork_triggered);
    // There is nothing to disconnect until the session reports that it has opened.
    aCloseNetwork->setEnabled(false);

    aOpenDownloadsFolder = new QAction(tr("Downloads"), this);
    aOpenDownloadsFolder->setToolTip(tr("Show downloads folder with explorer"));
    aOpenDownloadsFolder->setIcon(pngIcon(QStringLiteral(":/largeactions/downloads")));
    connect(aOpenDownloadsFolder, &QAction::triggered, this, &KActionList::on_aOpenDownloadsFolder_triggered);

    // fill also sets the size, so each id of the table is a valid index in the loop below.
    mActions.fill(nullptr, ActionCount);
    // Needed only during construction: the actions keep their own shared copies of the icons.
    QHash<QString, QIcon> icons;
    const QKeySequence deleteKey(QKeySequence::Delete);
    // The table runs in id order. The context comes before the key: set after it, the
    // key would be registered twice, once for each context.
    for (const TItemAction &item : kItemActions) {
        // The text is translated once, here, so the translators have to be installed before the
        // list is made.
        auto *action = new QAction(itemIcon(item, icons), tr(item.text), this);
        // emit_actionTriggered knows the action by this number alone.
        action->setData(qint32(item.id));
        // Delete reaches only the view that has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (item.deleteKey)
            action->setShortcut(deleteKey);
        connect(action, &QAction::triggered, this, &KActionList::emit_actionTriggered);
        mActions[item.id] = action;
    }
}

KActionList::~KActionList()
{
    // A newer list may have taken the place over; its pointer must survive the end of this one.
    if (sActionList == this)
        sActionList = nullptr;
}

KActionList *KActionList::instance()
{
    return sActionList;
}

QAction *KActionList::action(qint32 id) const
{
    // Valid ids run from 0 to ActionCount - 1. Any other gives a warning and null, so callers with
    // a computed id have to check the result.
    if (id < 0 || id >= mActions.size()) {
        qCWarning(lcCore) << "no action with the id" << id;
        return nullptr;
    }
    return mActions.at(id);
}

// Copies the icon, text, shortcut and id into an action that belongs to the given parent, for a
// place that needs its own enabled state. Later changes to the shared action do not reach the
// copy, and the copy is not connected to emit_actionTriggered: the caller connects it. An unknown
// id gives null.
QAction *KActionList::cloneAction(qint32 id, QObject *parent) const
{
    const QAction *shared = action(id);
    if (!shared)
        return nullptr;
    auto *copy = new QAction(shared->icon(), shared->text(), parent);
    // Context before key, for the reason given in the constructor.
    copy->setShortcutContext(shared->shortcutContext());
    copy->setShortcut(shared->shortcut());
    copy->setData(id);
    return copy;
}

void KActionList::emit_actionTriggered()
{
    // sender() is set only while a signal is being delivered: called directly, this slot finds no
    // action and emits nothing.
    if (const auto *action = qobject_cast<QAction *>(sender()))
        emit actionTriggered(action->data().toInt());
}

void KActionList::on_aOpen_triggered()
{
    const KSession *session = KMainServices::currentSession();
    // A session that is still opening does not count as opened, so the sign-in dialog is shown for
    // it.
    if (session && session->isOpened()) {
        KMainServices::prompts().raiseMainWindow();
        return;
    }
    qCInfo(lcCore) << "Open: the sign-in dialog is shown";
    KMainServices::prompts().showSignIn();
}

void KActionList::on_aCloseNetwork_triggered()
{
    QObject *dialog = KMainServices::prompts().closeNetworkWindow();
    // With a window, closing is left to it, and this slot returns before touching the session.
    if (dialog) {
        // Once it is gone the network is closed: Open then shows the sign-in dialog.
        connect(dialog, &QObject::destroyed, aOpen, &QAction::trigger);
        return;
    }
    // On this path nothing triggers Open afterwards, so no sign-in dialog follows the sign-out.
    if (KSession *session = KMainServices::currentSession())
        session->close();
}

void KActionList::on_aQuit_triggered()
{
    KSession *session = KMainServices::currentSession();
    // With no session, or one already closed, there is no sign-out to wait for.
    if (!session || session->isClosed()) {
        qCInfo(lcCore) << "Quit: the program ends";
        quitApplication();
        return;
    }
    qCInfo(lcCore) << "Quit: signing out first";
    QObject *dialog = KMainServices::prompts().closeNetworkWindow();
    if (dialog) {
        // The context is qApp, not this list: the connection outlives the list, so the program
        // still ends if the list is destroyed before the window.
        connect(dialog, &QObject::destroyed, qApp, &KActionList::quitApplication);
        return;
    }
    // Without a window the sign-out is followed directly.
    session->onceClosed(qApp, &KActionList::quitApplication);
    // The callback above is registered first, so a sign-out that completes at once is not missed.
    // The session is not closed at this point: an opened one is closed, and one in between, such
    // as during sign-in, has its opening cancelled.
    if (session->isOpened())
        session->close();
    else
        session->cancelOpen();
}

void KActionList::on_aOpenDownloadsFolder_triggered()
{
    // Only the main window shows Downloads, and it exists only while the network is
    // open: without a transfer manager there is no folder to show.
    const KSession *session = KMainServices::currentSession();
    // A missing session gives an empty path too, so the one test below covers both cases.
    const QString path = session ? session->downloadPath() : QString();
    if (path.isEmpty())
        return;
    KLinkOpener::openLocal(path);
}
