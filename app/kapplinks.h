#pragma once
#include "core/kprompts.h"

class KMain;
class KNetwork;
class WOpenNetwork;

// Everything the logic asks of the windows, answered by the windows: message boxes, the
// sign-in and disconnection dialogs, the main window, the item views, the dialogs of
// the commands, shares, transfers and invitations. Tests that need one answer of their
// own derive from it.
class KAppPrompts : public KPrompts
{
public:
    void raiseWindows() override;
    bool askLink(const QString &title, const QString &text) override;
    void informLink(const QString &title, const QString &text) override;
    void signInForLink() override;
    void inviteFromLink(const QString &user, const QString &message) override;
    void acceptInvitationFromLink(KUser *user) override;
    void downloadFromLink(const QString &sharePath) override;

    WNetworkWindow *createMainWindow(KNetwork *network) override;
    void cdMainWindow(WNetworkWindow *window, const QString &path) override;
    void destroyMainWindow(WNetworkWindow *window) override;
    QWidget *mainWindowWidget(WNetworkWindow *window) override;

    void showSignIn() override;
    void raiseMainWindow() override;
    QObject *closeNetworkWindow() override;
    void editMyProfile(QWidget *parent, QObject *context, std::function<void()> accepted) override;

    QObject *viewObject(QWidget *view) override;
    void editInPlace(QWidget *view, const QModelIndex &index) override;
    void clearSelection(QWidget *view) override;

    TDeleteAnswer confirmDelete(const TDeleteQuestion &question, QWidget *parent) override;
    void editText(const TTextEdit &edit, QWidget *parent, QObject *context,
                  std::function<void(const QString &)> validated, std::function<void()> rejected) override;
    void askCommand(const QString &title, const QString &text, QWidget *parent, QObject *context,
                    std::function<void()> accepted, std::function<void()> rejected) override;
    void showCommandError(EServerCommandError status, QObject *view) override;

    bool offers(EShareWindow window) const override;
    bool askShare(const QString &title, const QString &text, QWidget *parent) override;
    void customize(const QList<KSharedItem *> &items, QWidget *parent) override;
    void startDownloads(const QList<KSharedItem *> &items, QWidget *parent) override;
    void editFolder(KSharedFolderMe *folder, QWidget *parent) override;
    void shareNewFolder(QWidget *parent) override;
    void shareFolder(const QString &path) override;
    void uploadFiles(KSharedItem *destination, QWidget *parent) override;
    void requestPushPassword(const QList<TRequestPasswordFile> &files, const QString &destination) override;

    bool confirmTraffic(const QString &title, const QString &text, QWidget *parent) override;
    KPasswordRequest *requestPassword(const QString &path, qint32 code, QWidget *parent) override;
    bool runBulk(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent) override;

    bool askInstallVideoPlayer() override;
    void tellPlayerNotStarted(const QString &text) override;
    void askPairBrowser(const QString &code, QObject *context, std::function<void(bool)> answered) override;

    void editGroup(KGroup *group, QWidget *parent) override;
    void inviteIntoGroup(KGroup *group, QWidget *parent) override;
    void inviteUserByName(const QString &name, KGroup *group, const QString &message, QWidget *parent) override;

protected:
    void acceptInvitations(const QList<KUser *> &users, KGroup *group, QWidget *parent) override;
    void refuseInvitations(const QList<KUser *> &users, QWidget *parent) override;
};

// Where the logic meets the windows: the logic tells through signals and asks through
// KPrompts, and these links answer with the windows that show it. The client installs
// them once at start; tests that need the windows' answers install them too.
namespace KAppLinks {
// The windows' prompts (KAppPrompts), and the links of the application object's network.
void install(KMain *app);
// A link or folder that no program opened is shown in a dialog, to be copied (once per opener).
void linkOpener();
// The one KAppPrompts the client installs.
KAppPrompts &windowPrompts();
// The windows that answer one network's signals.
void linkNetwork(KNetwork *network);
// The sign-in dialog (WOpenNetwork::showDialog). Without a tray to come back from,
// closing it while signed out ends the program: no invisible process is left.
WOpenNetwork *showSignIn(bool autoSignIn, bool show);
}
