/*
 * Answers the program's window prompts from functions a test assigns, and keeps a log of what was
 * asked. Construction puts the object into KMainServices in place of the current prompts, so the
 * code under test reaches it through the usual KPrompts calls. A logged override first appends its
 * name to calls, then runs the matching handler; with none set it does nothing, returns null or
 * false, or defers to KNoPrompts. Handlers are looked up at the moment of the call, so a test may
 * set or replace them between calls. The queries offers, viewObject and mainWindowWidget leave no
 * entry in the log.
 */
#pragma once
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "shares/trequestpasswordfile.h"

#include <QModelIndex>
#include <QStringList>

#include <functional>

// The windows' prompts as a test scripts them: installed for its lifetime (the earlier
// ones come back after it), every call named in calls, in order. A prompt the test gives
// an answer (an on... function) runs it; one it leaves out behaves as with nothing
// installed (KNoPrompts): not offered, answered No.
class TestPrompts : public KNoPrompts
{
public:
    // The member initializer reads the current prompts before the body replaces them. The other
    // way round, mPrevious would point at this object and the destructor would restore nothing.
    TestPrompts()
        : mPrevious(&KMainServices::prompts())
    {
        KMainServices::setPrompts(this);
    }
    // Puts back what the constructor found, whatever is installed by then. Nested instances must
    // therefore end in reverse order: with A created before B, B restores A, then A restores the
    // prompts from before both.
    ~TestPrompts() override { KMainServices::setPrompts(mPrevious); }
    // A copy would hold the same mPrevious, and its destructor would uninstall the original while
    // a test still relies on it.
    TestPrompts(const TestPrompts &) = delete;
    TestPrompts &operator=(const TestPrompts &) = delete;

    // Grows for the whole life of the object and is not cleared here; a test that checks one step
    // at a time clears it in between. Arguments are not logged, except the row in editInPlace, so
    // a test that cares about them captures them in a handler.
    QStringList calls;

    // Handlers for links opened in the program. Only onAskLink returns an answer; the others just
    // observe or act.
    std::function<void()> onRaiseWindows;
    std::function<bool(const QString &title, const QString &text)> onAskLink;
    std::function<void(const QString &title, const QString &text)> onInformLink;
    std::function<void()> onSignInForLink;
    std::function<void(const QString &user, const QString &message)> onInviteFromLink;
    std::function<void(KUser *user)> onAcceptInvitationFromLink;
    std::function<void(const QString &sharePath)> onDownloadFromLink;

    // The window handlers pass WNetworkWindow pointers through untouched, so a test may hand out a
    // pointer of its own from onCreateMainWindow and recognise it again in the cd, destroy and
    // widget handlers.
    std::function<WNetworkWindow *(KNetwork *network)> onCreateMainWindow;
    std::function<void(WNetworkWindow *window, const QString &path)> onCdMainWindow;
    std::function<void(WNetworkWindow *window)> onDestroyMainWindow;
    std::function<QWidget *(WNetworkWindow *window)> onMainWindowWidget;

    std::function<void()> onShowSignIn;
    std::function<void()> onRaiseMainWindow;
    // The returned object goes straight back to the caller; null is the answer when this is unset.
    std::function<QObject *()> onCloseNetworkWindow;

    // Set this when the code under test needs an object for a view; otherwise it is told null for
    // every view.
    std::function<QObject *(QWidget *view)> onViewObject;
    std::function<void(QWidget *view, const QModelIndex &index)> onEditInPlace;
    std::function<void(QWidget *view)> onClearSelection;

    // Replaces the KNoPrompts answer completely: the question is not passed on to the base class
    // as well.
    std::function<TDeleteAnswer(const TDeleteQuestion &question, QWidget *parent)> onConfirmDelete;
    // Receives both continuations by value and owns them. It may call one at once, to play an
    // immediate answer, or keep them and call later, to play a dialog that stays open. If it calls
    // neither, the caller hears nothing.
    std::function<void(const TTextEdit &edit, QWidget *parent, QObject *context,
                       std::function<void(const QString &)> validated, std::function<void()> rejected)>
        onEditText;
    // Same contract as onEditText, but accepted carries no text.
    std::function<void(const QString &title, const QString &text, QWidget *parent, QObject *context,
                       std::function<void()> accepted, std::function<void()> rejected)>
        onAskCommand;
    // Gets the status as the caller gave it, which lets a test check the exact error, since calls
    // holds only the prompt's name.
    std::function<void(EServerCommandError status, QObject *view)> onShowCommandError;

    std::function<void(KGroup *group, QWidget *parent)> onEditGroup;
    std::function<void(KGroup *group, QWidget *parent)> onInviteIntoGroup;
    std::function<void(const QString &name, KGroup *group, const QString &message, QWidget *parent)> onInviteUserByName;

    std::function<bool(const QString &title, const QString &text, QWidget *parent)> onAskShare;
    // Setting one of the handlers for customizing, downloading, editing, sharing or uploading has
    // a second effect: offers() then reports that window as available. An empty lambda is enough
    // to make it offered.
    std::function<void(const QList<KSharedItem *> &items, QWidget *parent)> onCustomize;
    std::function<void(const QList<KSharedItem *> &items, QWidget *parent)> onStartDownloads;
    std::function<void(KSharedFolderMe *folder, QWidget *parent)> onEditFolder;
    std::function<void(QWidget *parent)> onShareNewFolder;
    std::function<void(const QString &path)> onShareFolder;
    std::function<void(KSharedItem *destination, QWidget *parent)> onUploadFiles;
    // Unlike the share windows above, this one has no case in offers(), so setting it does not
    // change what is offered.
    std::function<void(const QList<TRequestPasswordFile> &files, const QString &destination)> onRequestPushPassword;

    std::function<bool(const QString &title, const QString &text, QWidget *parent)> onConfirmTraffic;
    // Returns the request object the caller goes on with; returning null gives the same result as
    // leaving the handler unset.
    std::function<KPasswordRequest *(const QString &path, qint32 code, QWidget *parent)> onRequestPassword;
    // Returns nothing itself: its mere presence makes runBulk() report true.
    std::function<void(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent)> onRunBulk;

    std::function<bool()> onAskInstallVideoPlayer;
    std::function<void(const QString &text)> onTellPlayerNotStarted;
    // Owns answered, and decides when and with what value to call it.
    std::function<void(const QString &code, QObject *context, std::function<void(bool)> answered)> onAskPairBrowser;

    std::function<void(const QList<KUser *> &users, KGroup *group, QWidget *parent)> onAcceptInvitations;
    std::function<void(const QList<KUser *> &users, QWidget *parent)> onRefuseInvitations;

    void raiseWindows() override
    {
        // The name is logged before the handler runs, here and in the other logged prompts. If a
        // handler triggers another prompt, the log therefore keeps the outer one first: an
        // onCreateMainWindow that raises the windows leaves "createMainWindow", "raiseWindows".
        calls << QStringLiteral("raiseWindows");
        if (onRaiseWindows)
            onRaiseWindows();
    }
    bool askLink(const QString &title, const QString &text) override
    {
        calls << QStringLiteral("askLink");
        // Questions with a yes or no answer fall back to KNoPrompts rather than to a value written
        // here, so an unscripted test gets the same answer as with no prompts installed.
        return onAskLink ? onAskLink(title, text) : KNoPrompts::askLink(title, text);
    }
    void informLink(const QString &title, const QString &text) override
    {
        calls << QStringLiteral("informLink");
        if (onInformLink)
            onInformLink(title, text);
    }
    void signInForLink() override
    {
        calls << QStringLiteral("signInForLink");
        if (onSignInForLink)
            onSignInForLink();
    }
    void inviteFromLink(const QString &user, const QString &message) override
    {
        calls << QStringLiteral("inviteFromLink");
        if (onInviteFromLink)
            onInviteFromLink(user, message);
    }
    void acceptInvitationFromLink(KUser *user) override
    {
        calls << QStringLiteral("acceptInvitationFromLink");
        if (onAcceptInvitationFromLink)
            onAcceptInvitationFromLink(user);
    }
    void downloadFromLink(const QString &sharePath) override
    {
        calls << QStringLiteral("downloadFromLink");
        if (onDownloadFromLink)
            onDownloadFromLink(sharePath);
    }

    WNetworkWindow *createMainWindow(KNetwork *network) override
    {
        calls << QStringLiteral("createMainWindow");
        // Null tells the caller that no window was made; the caller has to cope with that in tests
        // that leave the handler out.
        return onCreateMainWindow ? onCreateMainWindow(network) : nullptr;
    }
    void cdMainWindow(WNetworkWindow *window, const QString &path) override
    {
        calls << QStringLiteral("cdMainWindow");
        if (onCdMainWindow)
            onCdMainWindow(window, path);
    }
    void destroyMainWindow(WNetworkWindow *window) override
    {
        calls << QStringLiteral("destroyMainWindow");
        if (onDestroyMainWindow)
            onDestroyMainWindow(window);
    }
    QWidget *mainWindowWidget(WNetworkWindow *window) override
    {
        // A lookup rather than a prompt, so it is not logged: a test comparing calls with an exact
        // list need not count how often the widget is fetched.
        return onMainWindowWidget ? onMainWindowWidget(window) : nullptr;
    }

    void showSignIn() override
    {
        calls << QStringLiteral("showSignIn");
        if (onShowSignIn)
            onShowSignIn();
    }
    void raiseMainWindow() override
    {
        calls << QStringLiteral("raiseMainWindow");
        if (onRaiseMainWindow)
            onRaiseMainWindow();
    }
    QObject *closeNetworkWindow() override
    {
        calls << QStringLiteral("closeNetworkWindow");
        return onCloseNetworkWindow ? onCloseNetworkWindow() : nullptr;
    }

    // Left out of calls like mainWindowWidget(), being a lookup as well.
    QObject *viewObject(QWidget *view) override { return onViewObject ? onViewObject(view) : nullptr; }
    void editInPlace(QWidget *view, const QModelIndex &index) override
    {
        // The only entry with an argument: row 3 gives "editInPlace 3", and an invalid index gives
        // "editInPlace -1", since its row is -1. The column and the parent are not logged.
        calls << QStringLiteral("editInPlace %1").arg(index.row());
        if (onEditInPlace)
            onEditInPlace(view, index);
    }
    void clearSelection(QWidget *view) override
    {
        calls << QStringLiteral("clearSelection");
        if (onClearSelection)
            onClearSelection(view);
    }

    TDeleteAnswer confirmDelete(const TDeleteQuestion &question, QWidget *parent) override
    {
        calls << QStringLiteral("confirmDelete");
        return onConfirmDelete ? onConfirmDelete(question, parent) : KNoPrompts::confirmDelete(question, parent);
    }
    void editText(const TTextEdit &edit, QWidget *parent, QObject *context,
                  std::function<void(const QString &)> validated, std::function<void()> rejected) override
    {
        calls << QStringLiteral("editText");
        // Only one branch runs, so each continuation is moved once. Without a handler both go to
        // KNoPrompts, which decides what becomes of them, instead of being dropped here.
        if (onEditText)
            onEditText(edit, parent, context, std::move(validated), std::move(rejected));
        else
            KNoPrompts::editText(edit, parent, context, std::move(validated), std::move(rejected));
    }
    void askCommand(const QString &title, const QString &text, QWidget *parent, QObject *context,
                    std::function<void()> accepted, std::function<void()> rejected) override
    {
        calls << QStringLiteral("askCommand");
        if (onAskCommand)
            onAskCommand(title, text, parent, context, std::move(accepted), std::move(rejected));
        else
            KNoPrompts::askCommand(title, text, parent, context, std::move(accepted), std::move(rejected));
    }
    void showCommandError(EServerCommandError status, QObject *view) override
    {
        calls << QStringLiteral("showCommandError");
        if (onShowCommandError)
            onShowCommandError(status, view);
    }

    // Derived from the handlers, so that what is offered and what is scripted cannot disagree.
    // With only onCustomize set, Customize gives true and UploadFiles gives false. The method is
    // const and writes nothing to calls.
    bool offers(EShareWindow window) const override
    {
        // There is no default case, which lets a compiler warn when EShareWindow gains a value
        // that is not listed here.
        switch (window) {
        case EShareWindow::Customize: return bool(onCustomize);
        case EShareWindow::StartDownloads: return bool(onStartDownloads);
        case EShareWindow::EditFolder: return bool(onEditFolder);
        case EShareWindow::ShareNewFolder: return bool(onShareNewFolder);
        case EShareWindow::ShareFolder: return bool(onShareFolder);
        case EShareWindow::UploadFiles: return bool(onUploadFiles);
        }
        // Reached only for a value outside the listed cases; such a window counts as not offered.
        return false;
    }
    bool askShare(const QString &title, const QString &text, QWidget *parent) override
    {
        calls << QStringLiteral("askShare");
        return onAskShare ? onAskShare(title, text, parent) : KNoPrompts::askShare(title, text, parent);
    }
    void customize(const QList<KSharedItem *> &items, QWidget *parent) override
    {
        calls << QStringLiteral("customize");
        if (onCustomize)
            onCustomize(items, parent);
    }
    void startDownloads(const QList<KSharedItem *> &items, QWidget *parent) override
    {
        calls << QStringLiteral("startDownloads");
        if (onStartDownloads)
            onStartDownloads(items, parent);
    }
    void editFolder(KSharedFolderMe *folder, QWidget *parent) override
    {
        calls << QStringLiteral("editFolder");
        if (onEditFolder)
            onEditFolder(folder, parent);
    }
    void shareNewFolder(QWidget *parent) override
    {
        calls << QStringLiteral("shareNewFolder");
        if (onShareNewFolder)
            onShareNewFolder(parent);
    }
    void shareFolder(const QString &path) override
    {
        calls << QStringLiteral("shareFolder");
        if (onShareFolder)
            onShareFolder(path);
    }
    void uploadFiles(KSharedItem *destination, QWidget *parent) override
    {
        calls << QStringLiteral("uploadFiles");
        if (onUploadFiles)
            onUploadFiles(destination, parent);
    }
    void requestPushPassword(const QList<TRequestPasswordFile> &files, const QString &destination) override
    {
        calls << QStringLiteral("requestPushPassword");
        if (onRequestPushPassword)
            onRequestPushPassword(files, destination);
    }

    bool confirmTraffic(const QString &title, const QString &text, QWidget *parent) override
    {
        calls << QStringLiteral("confirmTraffic");
        return onConfirmTraffic ? onConfirmTraffic(title, text, parent)
                                : KNoPrompts::confirmTraffic(title, text, parent);
    }
    KPasswordRequest *requestPassword(const QString &path, qint32 code, QWidget *parent) override
    {
        calls << QStringLiteral("requestPassword");
        // Without a handler the call is still logged, so a test can see that a password was wanted
        // although none was supplied.
        return onRequestPassword ? onRequestPassword(path, code, parent) : nullptr;
    }
    bool runBulk(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent) override
    {
        calls << QStringLiteral("runBulk");
        // False tells the caller that nothing took the action on; the name is already in calls by
        // then, so the log alone does not show whether it ran.
        if (!onRunBulk)
            return false;
        // Runs to its end before true is returned, so changes it makes to the items are visible to
        // the caller.
        onRunBulk(action, items, parent);
        return true;
    }

    bool askInstallVideoPlayer() override
    {
        calls << QStringLiteral("askInstallVideoPlayer");
        return onAskInstallVideoPlayer ? onAskInstallVideoPlayer() : KNoPrompts::askInstallVideoPlayer();
    }
    void tellPlayerNotStarted(const QString &text) override
    {
        calls << QStringLiteral("tellPlayerNotStarted");
        if (onTellPlayerNotStarted)
            onTellPlayerNotStarted(text);
    }
    void askPairBrowser(const QString &code, QObject *context, std::function<void(bool)> answered) override
    {
        // Logged once whichever branch follows. answered is moved into the handler or on to
        // KNoPrompts, never into both.
        calls << QStringLiteral("askPairBrowser");
        if (onAskPairBrowser)
            onAskPairBrowser(code, context, std::move(answered));
        else
            KNoPrompts::askPairBrowser(code, context, std::move(answered));
    }

    void editGroup(KGroup *group, QWidget *parent) override
    {
        calls << QStringLiteral("editGroup");
        if (onEditGroup)
            onEditGroup(group, parent);
    }
    void inviteIntoGroup(KGroup *group, QWidget *parent) override
    {
        calls << QStringLiteral("inviteIntoGroup");
        if (onInviteIntoGroup)
            onInviteIntoGroup(group, parent);
    }
    void inviteUserByName(const QString &name, KGroup *group, const QString &message, QWidget *parent) override
    {
        calls << QStringLiteral("inviteUserByName");
        if (onInviteUserByName)
            onInviteUserByName(name, group, message, parent);
    }

protected:
    // Protected here, so a test cannot call it on a TestPrompts directly, yet still sees it in
    // calls and scripts it through the public onAcceptInvitations.
    void acceptInvitations(const QList<KUser *> &users, KGroup *group, QWidget *parent) override
    {
        calls << QStringLiteral("acceptInvitations");
        if (onAcceptInvitations)
            onAcceptInvitations(users, group, parent);
    }
    // Takes no group, unlike acceptInvitations(); otherwise it is reached and scripted the same
    // way.
    void refuseInvitations(const QList<KUser *> &users, QWidget *parent) override
    {
        calls << QStringLiteral("refuseInvitations");
        if (onRefuseInvitations)
            onRefuseInvitations(users, parent);
    }

private:
    // Not owned: it is only handed back to KMainServices, and must outlive this object.
    KPrompts *mPrevious;
};
