#pragma once
#include <QVariant>
#include <QWidget>

class KNavHistory;
class KNetwork;
class QAction;
class QMenu;
class QSplitter;
class WDialog;
class WNav;
class WNetworkUsers;
class WObjectPage;
class WShortcutBar;
class WStatusBar;
class WTitleButton;
class WWindowTitle;

// The program's window while a user is signed in: shortcut bar, My Network pane beside
// the navigation bar and the object page, status bar. The one receiver of navigation:
// it records each path in the history and shows it, falling back to an earlier place
// when a path no longer names anything. Made by the network once my shared folders are
// read, deleted at sign-out; closing it only hides it.
class WNetworkWindow : public QWidget
{
    Q_OBJECT
public:
    WNetworkWindow(KNetwork *network, QWidget *parent = nullptr);
    ~WNetworkWindow() override;

    static constexpr const char *GeometryKey = "NetworkWindowGeometry";
    // The free area of the screen the geometry was kept on.
    static constexpr const char *ScreenKey = "NetworkWindowScreen";
    static constexpr const char *SplitterKey = "WNetworkWindowQSplitter";

    // Out of the minimized state, in front and active.
    void bringToFront();
    void focusObjectPage(Qt::FocusReason reason);

    KNavHistory *history() const { return mHistory; }
    WNav *nav() const { return mNav; }
    WNetworkUsers *networkUsers() const { return mNetworkUsers; }
    WObjectPage *objectPage() const { return mObjectPage; }
    WShortcutBar *shortcutBar() const { return mShortcutBar; }
    WStatusBar *statusBar() const { return mStatusBar; }
    QSplitter *splitter() const { return mSplitter; }
    WWindowTitle *titleBar() const { return mTitle; }
    QMenu *toolsMenu() const { return mToolsMenu; }
    QMenu *quitMenu() const { return mQuitMenu; }
    QAction *profileAction() const { return mProfileAction; }
    QAction *inviteAction() const { return mInviteAction; }
    // The path shown last, empty before any.
    QString shownPath() const { return mShownPath; }
    QVariant shownArgument() const { return mShownArgument; }

    // "profile" or another page, then "://?/?/", my id, ":" and my title.
    QString myPath(const QString &page) const;

    // The information dialogs, made and shown; they delete themselves when closed.
    WDialog *about();
    WDialog *aboutLicense();

public slots:
    void goToMySharedFolder();
    void inviteUser();
    void contactUs();
    void goToMyProfile();
    void goToPublicChat();
    void goToTransfers();
    void searchFiles();
    void cdPath(const QString &path, const QVariant &argument = QVariant());
    void launchOptions();
    void launchToolsMenu();
    void launchQuitMenu();
    void updateGenderMe();
    void cdForward();
    void cdBack();
    void saveSplitter();

signals:
    // A path was shown, with the argument it came with.
    void pathShown(const QString &path, const QVariant &argument);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void goToPath(const QString &path, const QVariant &argument);
    bool showPath(const QString &path, const QVariant &argument);
    QString allUsersPath(const QString &page) const;
    WDialog *informationDialog(const QString &text, bool licenceLink);
    static bool keptScreenIsHere(const QVariant &kept);

    KNetwork *mNetwork;
    WNetworkUsers *mNetworkUsers = nullptr;
    WNav *mNav = nullptr;
    KNavHistory *mHistory = nullptr;
    WObjectPage *mObjectPage = nullptr;
    WStatusBar *mStatusBar = nullptr;
    QAction *mProfileAction = nullptr;
    QAction *mInviteAction = nullptr;
    WTitleButton *mToolsButton = nullptr;
    WTitleButton *mQuitButton = nullptr;
    QMenu *mToolsMenu = nullptr;
    QMenu *mQuitMenu = nullptr;
    QSplitter *mSplitter = nullptr;
    WWindowTitle *mTitle = nullptr;
    WShortcutBar *mShortcutBar = nullptr;
    QWidget *mRightPane = nullptr;
    QString mShownPath;
    QVariant mShownArgument;
    bool mWasShown = false;
};
