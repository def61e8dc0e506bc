#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Everything the logic asks of the windows, in small interfaces joined in one, KPrompts,
// reached through KMainServices::prompts(). The application's links implement them;
// tests install a recording implementation.
//
// The one rule when nothing is installed (KNoPrompts): nothing is shown, a window or
// action left out is not offered, and every question reads as No (or is rejected at
// once when its answer comes later).

class KGroup;
class KNetwork;
class KSharedFolderMe;
class KSharedItem;
class KTrafficItem;
class KUser;
struct TRequestPasswordFile;
class QModelIndex;
class QWidget;
class WNetworkWindow;
enum class EServerCommandError : qint32;

// The deletion question as the logic words it; the text is rich text with every title
// from outside already escaped.
struct TDeleteQuestion
{
    QString text;
    QString title;
    QString subTitle;
    QString picture;
    // Empty: no check box.
    QString checkText;
    bool checked = false;
};

struct TDeleteAnswer
{
    bool yes = false;
    // The check box was there and ticked.
    bool ban = false;
};

// A one-line text to ask for: the surname, my status message, my notes on a contact.
struct TTextEdit
{
    QString picture;
    QString title;
    QString subTitle;
    QString label;
    qint32 maxLength = 0;
    QString text;
    qint32 minimumWidth = 0;
};

// How a link from the command line talks to the user and hands its work on.
class KLinkPrompts
{
public:
    virtual ~KLinkPrompts() = default;
    // Brings the program's windows to the front before a question.
    virtual void raiseWindows() = 0;
    // A Yes/No question with Yes the default; true for Yes.
    virtual bool askLink(const QString &title, const QString &text) = 0;
    // A critical message with one Ok button.
    virtual void informLink(const QString &title, const QString &text) = 0;
    // The sign-in dialog, signing in by itself.
    virtual void signInForLink() = 0;
    // The invitation wizard for a user name with a message.
    virtual void inviteFromLink(const QString &user, const QString &message) = 0;
    // The dialog that accepts the invitation of this one user.
    virtual void acceptInvitationFromLink(KUser *user) = 0;
    // A download of a share path ("\\user\\folder\\file").
    virtual void downloadFromLink(const QString &sharePath) = 0;
};

// How the network makes, shows and deletes its main window, which the logic cannot make
// itself. Without it the network has no window.
class KMainWindowHooks
{
public:
    virtual ~KMainWindowHooks() = default;
    // The window for the network, not shown; null for none.
    virtual WNetworkWindow *createMainWindow(KNetwork *network) = 0;
    // The window navigates to a path (recorded in its history).
    virtual void cdMainWindow(WNetworkWindow *window, const QString &path) = 0;
    // Deletes the window, which saves its geometry.
    virtual void destroyMainWindow(WNetworkWindow *window) = 0;
    // The window as a plain widget, for the parent of dialogs.
    virtual QWidget *mainWindowWidget(WNetworkWindow *window) = 0;
};

// How the program-wide actions reach the windows. Without them Open shows nothing, and
// Quit and Disconnect close the network without a window.
class KActionWindows
{
public:
    virtual ~KActionWindows() = default;
    // The sign-in dialog, shown, not signing in by itself.
    virtual void showSignIn() = 0;
    // The signed-in network's main window, brought to the front.
    virtual void raiseMainWindow() = 0;
    // The disconnection window, which signs out and goes when done; its destroyed() is
    // followed. Null for none.
    virtual QObject *closeNetworkWindow() = 0;
    // Without blocking: the My profile dialog over parent; accepted runs once it saved my
    // details, while context lives.
    virtual void editMyProfile(QWidget *parent, QObject *context, std::function<void()> accepted) = 0;
};

// What the models ask of the view that shows them.
class KItemViews
{
public:
    virtual ~KItemViews() = default;
    // The object behind a view, so that the logic can follow it without knowing widgets.
    virtual QObject *viewObject(QWidget *view) = 0;
    // In-place editing of a row's name in the view that shows it.
    virtual void editInPlace(QWidget *view, const QModelIndex &index) = 0;
    // The view's selection, emptied.
    virtual void clearSelection(QWidget *view) = 0;
};

// How the server commands of the users' own objects ask and tell.
class KCommandPrompts
{
public:
    virtual ~KCommandPrompts() = default;
    // Modal: returns once the question is answered.
    virtual TDeleteAnswer confirmDelete(const TDeleteQuestion &question, QWidget *parent) = 0;
    // Without blocking: exactly one of validated (the trimmed text) or rejected runs
    // later, and neither once the context object is gone.
    virtual void editText(const TTextEdit &edit, QWidget *parent, QObject *context,
                          std::function<void(const QString &)> validated, std::function<void()> rejected) = 0;
    // Without blocking: a yes-or-no question whose title is plain text and text rich text.
    virtual void askCommand(const QString &title, const QString &text, QWidget *parent, QObject *context,
                            std::function<void()> accepted, std::function<void()> rejected) = 0;
    // A failed command, shown over the view that started it (null: no view).
    virtual void showCommandError(EServerCommandError status, QObject *view) = 0;
};

// The windows a share model opens; those an implementation leaves out are not offered.
enum class EShareWindow {
    Customize,
    StartDownloads,
    EditFolder,
    ShareNewFolder,
    ShareFolder,
    UploadFiles
};

// How the share models ask and open windows.
class KSharePrompts
{
public:
    virtual ~KSharePrompts() = default;
    virtual bool offers(EShareWindow window) const = 0;
    // Modal: a yes-or-no question (No preselected) whose title is plain text and text
    // rich text; true for Yes.
    virtual bool askShare(const QString &title, const QString &text, QWidget *parent) = 0;
    // The customization dialog for these items ("Customize").
    virtual void customize(const QList<KSharedItem *> &items, QWidget *parent) = 0;
    // The downloads dialog for these items ("Start download").
    virtual void startDownloads(const QList<KSharedItem *> &items, QWidget *parent) = 0;
    // The shared-folder editor: on one of my folders ("Modify shared folder"), and for a
    // new folder ("Share new folder").
    virtual void editFolder(KSharedFolderMe *folder, QWidget *parent) = 0;
    virtual void shareNewFolder(QWidget *parent) = 0;
    // The editor for a new share of a folder dropped on my list of shared folders.
    virtual void shareFolder(const QString &path) = 0;
    // Files chosen and pushed into a contact's folder ("Upload files").
    virtual void uploadFiles(KSharedItem *destination, QWidget *parent) = 0;
    // The password prompt of a contact's protected folder for files dropped on its row:
    // accepted, it pushes them (KAbstractSharedItemModel::uploadItems); refused, nothing.
    virtual void requestPushPassword(const QList<TRequestPasswordFile> &files, const QString &destination) = 0;
};

// A password prompt shown by the windows, as the logic follows it: accepted carries the
// answer; withdraw() closes the prompt as refused once the question is moot.
class KPasswordRequest : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void accepted(const QString &path, const QString &password);
    void withdraw();
};

// How the transfer list asks.
class KTrafficPrompts
{
public:
    virtual ~KTrafficPrompts() = default;
    // Modal Yes/No with No the default; the title is plain text, the text rich text with
    // every name from outside escaped. True for Yes.
    virtual bool confirmTraffic(const QString &title, const QString &text, QWidget *parent) = 0;
    // The password prompt of a protected folder, shown; null for none. The request goes
    // with the prompt.
    virtual KPasswordRequest *requestPassword(const QString &path, qint32 code, QWidget *parent) = 0;
    // Runs a bulk action (25, 26, 27) on transfers already reduced and ordered, with its
    // progress shown; false when the windows leave it to the logic, which runs it at once.
    virtual bool runBulk(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent) = 0;
};

// How the logic opens the dialog that answers invitations. Nothing opens for no users.
class KInvitationPrompts
{
public:
    virtual ~KInvitationPrompts() = default;
    // Without blocking: accept the invitations of these users, into the group when one is
    // given (the group then cannot be changed).
    void acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent);
    // Without blocking: refuse the invitations of these users, blocking them on request.
    void refuseUsers(const QList<KUser *> &users, QWidget *parent);

protected:
    virtual void acceptInvitations(const QList<KUser *> &users, KGroup *group, QWidget *parent) = 0;
    virtual void refuseInvitations(const QList<KUser *> &users, QWidget *parent) = 0;
};

// How groups and users open the group editor and the invitation wizard, each without
// blocking.
class KGroupPrompts
{
public:
    virtual ~KGroupPrompts() = default;
    // The editor of one of my groups.
    virtual void editGroup(KGroup *group, QWidget *parent) = 0;
    // The invitation wizard into a group, no user named yet.
    virtual void inviteIntoGroup(KGroup *group, QWidget *parent) = 0;
    // The invitation wizard for one user by name, into a group when one is given.
    virtual void inviteUserByName(const QString &name, KGroup *group, const QString &message, QWidget *parent) = 0;
};

// How the media server's player launcher asks and tells.
class KMediaPrompts
{
public:
    virtual ~KMediaPrompts() = default;
    // Modal: no player for AVI, DivX and MKV video was found; true when the user wants the
    // website's page on installing one.
    virtual bool askInstallVideoPlayer() = 0;
    // A player was chosen but could not be started; the text names it.
    virtual void tellPlayerNotStarted(const QString &text) = 0;
    // Without blocking: a browser asks to be let into the private area and shows this
    // code; answered runs once with the user's answer, and the question closes unanswered
    // when the context object goes (the pairing ended).
    virtual void askPairBrowser(const QString &code, QObject *context, std::function<void(bool)> answered) = 0;
};

// All of them, as one object installed once.
class KPrompts : public KLinkPrompts,
                 public KMainWindowHooks,
                 public KActionWindows,
                 public KItemViews,
                 public KCommandPrompts,
                 public KSharePrompts,
                 public KTrafficPrompts,
                 public KInvitationPrompts,
                 public KGroupPrompts,
                 public KMediaPrompts
{ };

// What the logic meets when nothing is installed: nothing offered, every question No.
class KNoPrompts : public KPrompts
{
public:
    void raiseWindows() override { }
    bool askLink(const QString &, const QString &) override { return false; }
    void informLink(const QString &, const QString &) override { }
    void signInForLink() override { }
    void inviteFromLink(const QString &, const QString &) override { }
    void acceptInvitationFromLink(KUser *) override { }
    void downloadFromLink(const QString &) override { }

    WNetworkWindow *createMainWindow(KNetwork *) override { return nullptr; }
    void cdMainWindow(WNetworkWindow *, const QString &) override { }
    void destroyMainWindow(WNetworkWindow *) override { }
    QWidget *mainWindowWidget(WNetworkWindow *) override { return nullptr; }

    void showSignIn() override { }
    void raiseMainWindow() override { }
    QObject *closeNetworkWindow() override { return nullptr; }
    void editMyProfile(QWidget *, QObject *, std::function<void()>) override { }

    QObject *viewObject(QWidget *) override { return nullptr; }
    void editInPlace(QWidget *, const QModelIndex &) override { }
    void clearSelection(QWidget *) override { }

    TDeleteAnswer confirmDelete(const TDeleteQuestion &, QWidget *) override { return TDeleteAnswer(); }
    void editText(const TTextEdit &, QWidget *, QObject *, std::function<void(const QString &)>,
                  std::function<void()> rejected) override;
    void askCommand(const QString &, const QString &, QWidget *, QObject *, std::function<void()>,
                    std::function<void()> rejected) override;
    void showCommandError(EServerCommandError, QObject *) override { }

    bool offers(EShareWindow) const override { return false; }
    bool askShare(const QString &, const QString &, QWidget *) override { return false; }
    void customize(const QList<KSharedItem *> &, QWidget *) override { }
    void startDownloads(const QList<KSharedItem *> &, QWidget *) override { }
    void editFolder(KSharedFolderMe *, QWidget *) override { }
    void shareNewFolder(QWidget *) override { }
    void shareFolder(const QString &) override { }
    void uploadFiles(KSharedItem *, QWidget *) override { }
    void requestPushPassword(const QList<TRequestPasswordFile> &, const QString &) override { }

    bool confirmTraffic(const QString &, const QString &, QWidget *) override { return false; }
    KPasswordRequest *requestPassword(const QString &, qint32, QWidget *) override { return nullptr; }
    bool runBulk(qint32, const QList<KTrafficItem *> &, QWidget *) override { return false; }

    void editGroup(KGroup *, QWidget *) override { }
    void inviteIntoGroup(KGroup *, QWidget *) override { }
    void inviteUserByName(const QString &, KGroup *, const QString &, QWidget *) override { }

    bool askInstallVideoPlayer() override { return false; }
    void tellPlayerNotStarted(const QString &) override { }
    void askPairBrowser(const QString &, QObject *, std::function<void(bool)> answered) override { answered(false); }

protected:
    void acceptInvitations(const QList<KUser *> &, KGroup *, QWidget *) override { }
    void refuseInvitations(const QList<KUser *> &, QWidget *) override { }
};
